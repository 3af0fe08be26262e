// The descriptor is the BBS's, shared with whoever else writes it, so its
// own flags stay as they are: a socket is written with MSG_DONTWAIT; a pipe
// or a terminal through a non-blocking descriptor of the door's own, opened
// anew through /proc/self/fd for the one write (or, without /proc, only as
// much as poll says fits); a regular file as it is, since a file never makes
// a write wait for a reader. Nothing is kept open between writes.
#include "platform/host/standard_error.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/descriptor.h"

namespace quorvix {

namespace {

// Writes until done, until the descriptor takes nothing more, or an error.
void WriteAll(int fd, std::string_view text, bool socket) {
  while (!text.empty()) {
    const ssize_t n = socket ? ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                             : ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool SameFile(const struct stat& a, int fd) {
  struct stat b {};
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

// Without a descriptor of its own: a piece of at most PIPE_BUF bytes goes
// whole or not at all into a pipe that poll says has room.
void WriteWhileRoom(std::string_view text) {
  while (!text.empty()) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&room, 1, 0) <= 0 || (room.revents & POLLOUT) == 0 ||
        (room.revents & (POLLERR | POLLHUP)) != 0) {
      return;
    }
    const std::size_t piece = std::min<std::size_t>(text.size(), PIPE_BUF);
    const ssize_t n = ::write(STDERR_FILENO, text.data(), piece);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void WriteStandardError(std::string_view text) {
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0) return;
  if (S_ISREG(status.st_mode)) {
    WriteAll(STDERR_FILENO, text, false);
    return;
  }
  if (S_ISSOCK(status.st_mode)) {
    WriteAll(STDERR_FILENO, text, true);
    return;
  }
  const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
    WriteAll(STDERR_FILENO, text, false);
    return;
  }
  const OwnedFd own(::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (own && SameFile(status, own.get())) {
    WriteAll(own.get(), text, false);
    return;
  }
  WriteWhileRoom(text);
}

}  // namespace quorvix
