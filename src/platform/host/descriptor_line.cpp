// Lines over descriptors the BBS handed over: fd:N, fd:IN:OUT and stdio.
//
// Each end must be open the right way (readable for input, writable for
// output) and be a connected socket, a terminal or a pipe. A socket is used
// as it is (MSG_DONTWAIT leaves its flags alone). A terminal or a pipe gets a
// descriptor of the line's own, opened anew through /proc/self/fd with
// O_NONBLOCK, so the BBS's descriptor keeps its flags; where that cannot be
// done (no /proc, a pty's master side, whose path would open a new pty), the
// given descriptor is made non-blocking and its flags are put back at the end.
// A terminal is put in raw mode (no echo, no line editing, no signal keys,
// 8 bits, no output processing) and put back at the end, and by the crash
// handler if the door crashes.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/host/host_line.h"

namespace quorvix {

namespace {

enum class Kind { kSocket, kTerminal, kPipe };

struct Checked {
  Kind kind = Kind::kPipe;
  int access = O_RDONLY;
};

bool Check(int fd, bool input, bool output, const std::string& name, Checked& checked,
           std::string& problem) {
  int flags = ::fcntl(fd, F_GETFL);
  struct stat status {};
  if (flags < 0 || ::fstat(fd, &status) != 0) {
    problem = name + " is not open";
    return false;
  }
  if (S_ISSOCK(status.st_mode)) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
      problem = name + " is a socket that is not connected";
      return false;
    }
    checked.kind = Kind::kSocket;
  } else if (S_ISFIFO(status.st_mode)) {
    checked.kind = Kind::kPipe;
  } else if (S_ISCHR(status.st_mode) && ::isatty(fd)) {
    checked.kind = Kind::kTerminal;
  } else {
    problem = name + " is not a socket, terminal or pipe";
    return false;
  }
  checked.access = flags & O_ACCMODE;
  if (input && checked.access == O_WRONLY) {
    problem = name + " is open for writing only";
    return false;
  }
  if (output && checked.access == O_RDONLY) {
    problem = name + " is open for reading only";
    if (input && checked.kind == Kind::kPipe) problem += "; a pipe pair is fd:IN:OUT";
    return false;
  }
  return true;
}

bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino && first.st_rdev == second.st_rdev;
}

// A non-blocking descriptor of the line's own on the same pipe or terminal; none if none.
OwnedFd Reopen(int fd, const Checked& checked) {
  int ptyNumber = 0;
  if (checked.kind == Kind::kTerminal && ::ioctl(fd, TIOCGPTN, &ptyNumber) == 0) return {};
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  OwnedFd own(::open(path, checked.access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!own || !SameFile(fd, own.get())) return {};
  return own;
}

LineEnd EndFor(int fd, const Checked& checked) {
  if (checked.kind == Kind::kSocket) return LineEnd::Borrow(BorrowedFd(fd), true);
  if (OwnedFd own = Reopen(fd, checked)) return LineEnd::Own(std::move(own), false);
  int flags = ::fcntl(fd, F_GETFL);
  if ((flags & O_NONBLOCK) != 0) return LineEnd::Borrow(BorrowedFd(fd), false);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return LineEnd::Borrow(BorrowedFd(fd), false, flags);
}

void MakeRaw(HostLine& line, int fd) {
  SavedTerminalModes saved;
  if (!saved.Save(fd)) return;
  termios raw = saved.modes();
  cfmakeraw(&raw);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  // At least one byte per read, so that a read of 0 means a hang-up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  line.KeepTerminalModes(std::move(saved));
  ::tcsetattr(fd, TCSANOW, &raw);
}

std::unique_ptr<HostLine> Open(int in, int out, const std::string& inName,
                               const std::string& outName, LineCoding coding,
                               std::string& problem) {
  Checked input, output;
  if (in == out) {
    if (!Check(in, true, true, inName, input, problem)) return nullptr;
    output = input;
  } else if (!Check(in, true, false, inName, input, problem) ||
             !Check(out, false, true, outName, output, problem)) {
    return nullptr;
  }
  // Both ends on one socket or terminal that can be read and written: one descriptor does.
  bool oneFile = in != out && input.kind == output.kind && input.kind != Kind::kPipe &&
                 input.access == O_RDWR && SameFile(in, out);
  LineEnd inEnd = EndFor(in, input);
  const int inFd = inEnd.fd();
  std::unique_ptr<HostLine> line;
  int outFd = inFd;
  if (in == out || oneFile) {
    line = std::make_unique<HostLine>(std::move(inEnd), coding);
  } else {
    LineEnd outEnd = EndFor(out, output);
    outFd = outEnd.fd();
    line = std::make_unique<HostLine>(std::move(inEnd), std::move(outEnd), coding);
  }
  if (input.kind == Kind::kTerminal) {
    MakeRaw(*line, inFd);
  } else if (output.kind == Kind::kTerminal) {
    MakeRaw(*line, outFd);
  }
  return line;
}

}  // namespace

bool IsOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) >= 0;
}

bool IsConnectedSocket(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

std::unique_ptr<HostLine> OpenDescriptorLine(int in, int out, LineCoding coding,
                                             std::string& problem) {
  problem.clear();
  return Open(in, out, "descriptor " + std::to_string(in), "descriptor " + std::to_string(out),
              coding, problem);
}

std::unique_ptr<HostLine> OpenStdioLine(LineCoding coding, std::string& problem) {
  problem.clear();
  return Open(STDIN_FILENO, STDOUT_FILENO, "standard input", "standard output", coding, problem);
}

}  // namespace quorvix
