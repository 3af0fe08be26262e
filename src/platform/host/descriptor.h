// Descriptors and terminal modes at the boundary with the OS, each with one
// owner.
//
// OwnedFd is a descriptor the door opened: it is closed once, when its owner
// closes it or lets it go, and never by hand. BorrowedFd is one the door was
// handed (the BBS's line, standard input, output and error): it is used and
// never closed. SavedTerminalModes holds a terminal's modes as they were
// found and puts them back when it is told to or when it goes.
//
// The end of the program unwinds nothing (docs/architecture.md), so the
// owners that must leave the terminal or a line as they found it also put
// it back at the end explicitly (HostLine::Finish, HostConsole::Restore);
// the guards see to every other way out, an early return above all.
#pragma once

#include <termios.h>

#include <utility>

namespace quorvix {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Close(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor to an owner outside (a stream that closes it).
  [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
  // Safe to call more than once.
  void Close();

 private:
  int fd_ = -1;
};

class BorrowedFd {
 public:
  BorrowedFd() = default;
  explicit BorrowedFd(int fd) : fd_(fd) {}

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A new descriptor of the same open file, above the standard three and
// closed on exec; none when the process is out of descriptors.
OwnedFd DuplicateDescriptor(int fd);

class SavedTerminalModes {
 public:
  SavedTerminalModes() = default;
  // Modes found before: put back on the terminal open on fd.
  SavedTerminalModes(int fd, const termios& modes) : fd_(fd), modes_(modes) {}
  ~SavedTerminalModes() { Restore(); }
  SavedTerminalModes(SavedTerminalModes&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), modes_(other.modes_) {}
  SavedTerminalModes& operator=(SavedTerminalModes&& other) noexcept {
    if (this != &other) {
      Restore();
      fd_ = std::exchange(other.fd_, -1);
      modes_ = other.modes_;
    }
    return *this;
  }
  SavedTerminalModes(const SavedTerminalModes&) = delete;
  SavedTerminalModes& operator=(const SavedTerminalModes&) = delete;

  // Keeps the modes the terminal on fd has now (after putting back what it
  // held); false, holding nothing, when fd is no terminal. The descriptor
  // stays its owner's, who keeps it open until the modes are back.
  bool Save(int fd);
  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const termios& modes() const { return modes_; }
  // Puts the modes back, once; later calls do nothing.
  void Restore();

 private:
  int fd_ = -1;
  termios modes_{};
};

}  // namespace quorvix
