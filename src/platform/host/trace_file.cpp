#include "platform/host/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace quorvix {

namespace {

std::string Refused(const std::string& path, const std::string& why) {
  return "DOOR_TRACE: " + ShownValue(path) + " " + why + "; the door runs without a trace";
}

std::string CannotOpen(const std::string& path, int error) {
  return Refused(path, std::string("cannot be opened: ") + std::strerror(error));
}

}  // namespace

bool TraceFile::Append(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd_.get(), text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;  // the machine sees the signal at its next look
    if (written <= 0) {
      problem_ = "DOOR_TRACE: writing " + ShownValue(path_) + " failed (" +
                 std::strerror(written < 0 ? errno : ENOSPC) + "); the trace stops there";
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// What stands at the path is looked at before the open, so that a device is
// never opened (opening a serial port raises its modem lines); the open
// itself follows no link and does not wait, and what it opened is looked at
// again, since the path may have changed in between.
std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string& problem) {
  problem.clear();
  if (path.empty()) return nullptr;
  struct stat before {};
  if (::lstat(path.c_str(), &before) == 0) {
    if (S_ISLNK(before.st_mode)) {
      problem = Refused(path, "is a symbolic link");
      return nullptr;
    }
    if (!S_ISREG(before.st_mode)) {
      problem = Refused(path, "is not a regular file");
      return nullptr;
    }
  }
  constexpr int kFlags =
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  OwnedFd fd;
  while (!(fd = OwnedFd(::open(path.c_str(), kFlags, 0600))) && errno == EINTR) {
  }
  if (!fd) {
    const int error = errno;
    struct stat now {};
    problem = error == ELOOP && ::lstat(path.c_str(), &now) == 0 && S_ISLNK(now.st_mode)
                  ? Refused(path, "is a symbolic link")
              : error == ENXIO ? Refused(path, "is not a regular file")
                               : CannotOpen(path, error);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    problem = Refused(path, "is not a regular file");
    return nullptr;
  }
  return std::make_unique<TraceFile>(std::move(fd), path);
}

}  // namespace quorvix
