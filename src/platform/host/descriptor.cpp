#include "platform/host/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvix {

void OwnedFd::Close() {
  // No retry on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

OwnedFd DuplicateDescriptor(int fd) {
  return OwnedFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

bool SavedTerminalModes::Save(int fd) {
  Restore();
  if (::tcgetattr(fd, &modes_) != 0) return false;
  fd_ = fd;
  return true;
}

void SavedTerminalModes::Restore() {
  if (fd_ < 0) return;
  ::tcsetattr(std::exchange(fd_, -1), TCSANOW, &modes_);
}

}  // namespace quorvix
