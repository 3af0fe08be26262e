// The sysop's terminal as the console holds it: descriptors of its own (one
// it reads and polls, and the two streams the terminal library writes and
// reads), the modes the terminal had before the library took it, and the
// rescue copy that a signal handler puts the terminal back from
// (host_signals.h).
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/descriptor.h"

namespace quorvix {

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() { Close(); }

  // Takes the terminal open on fd, which stays its owner's, and notes its
  // modes. False and a reason when fd is no terminal or the process is out
  // of descriptors.
  bool Open(int fd, std::string& error);
  bool open() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  FILE* output() const { return output_.get(); }
  FILE* input() const { return input_.get(); }

  // The library changes the terminal from here on: the modes noted at Open
  // are put back by RestoreModes, or when the session goes; until then a
  // signal's rescue puts them back, with these sequences written first.
  void HoldModes(std::string_view resetSequences);
  // The modes as noted at Open, and only then the rescue disarmed: a
  // signal's rescue must still be able to put them back while the library's
  // last writes never end.
  void RestoreModes();
  // The modes first, when they are still held; then the streams and the
  // descriptor.
  void Close();

  // A descriptor of the terminal that outlives Close.
  OwnedFd Duplicate() const { return DuplicateDescriptor(fd_.get()); }

 private:
  struct CloseStream {
    void operator()(FILE* stream) const { std::fclose(stream); }
  };

  OwnedFd fd_;
  std::unique_ptr<FILE, CloseStream> output_;
  std::unique_ptr<FILE, CloseStream> input_;
  termios found_{};
  SavedTerminalModes modes_;
};

}  // namespace quorvix
