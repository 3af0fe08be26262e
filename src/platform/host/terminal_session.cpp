/*
 * Gives the session three duplicates of a terminal's descriptor, and carries the modes Open read
 * through HoldModes to RestoreModes, which does nothing unless they are held.
 */
#include "platform/host/terminal_session.h"

#include <utility>

#include "platform/host/host_signals.h"

namespace quorvix {

namespace {

// A stream over a descriptor of its own, which it closes.
FILE* StreamOver(OwnedFd fd, const char* mode) {
  if (!fd) return nullptr;
  FILE* stream = ::fdopen(fd.get(), mode);
  // The stream's fclose closes the descriptor from now on, so fd must not close it too.
  if (stream != nullptr) static_cast<void>(fd.Release());
  return stream;
}

}  // namespace

bool TerminalSession::Open(int fd, std::string& error) {
  Close();
  if (::tcgetattr(fd, &found_) != 0) {
    error = "not a terminal";
    return false;
  }
  OwnedFd own = DuplicateDescriptor(fd);
  output_.reset(StreamOver(DuplicateDescriptor(fd), "w"));
  input_.reset(StreamOver(DuplicateDescriptor(fd), "r"));
  if (!own || !output_ || !input_) {
    Close();
    error = "out of file descriptors";
    return false;
  }
  // Set last, so open() is true only once both streams exist.
  fd_ = std::move(own);
  return true;
}

void TerminalSession::HoldModes(std::string_view resetSequences) {
  modes_ = SavedTerminalModes(fd_.get(), found_);
  ArmTerminalRescue(fd_.get(), found_, resetSequences);
}

void TerminalSession::RestoreModes() {
  if (!modes_.held()) return;
  modes_.Restore();
  DisarmTerminalRescue();
}

void TerminalSession::Close() {
  // HoldModes passed on fd_'s number, so fd_ must still be open here.
  RestoreModes();
  output_.reset();
  input_.reset();
  fd_.Close();
}

}  // namespace quorvix
