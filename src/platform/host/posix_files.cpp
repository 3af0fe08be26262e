/*
 * Serves host files by descriptor and turns failed opens into DOS error codes. Read, Seek and Size
 * pass the handle straight to the kernel without checking it against open_, which exists to own
 * descriptors and is consulted by Close. Open and Read share one retry rule: a call cut by a
 * signal runs Interrupted first, then starts again.
 */
#include "platform/host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace quorvix {

namespace {

// ENOENT also covers a missing directory in the middle of a path, so that gives file not found;
// path not found means a component is there but is no directory.
std::uint16_t DosErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    default:
      return kDosAccessDenied;
  }
}

struct Closedir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

int PosixFiles::Open(const std::string& path, FileAccess access, std::uint16_t& error) {
  // Without O_NONBLOCK a FIFO with no writer would hold the door in open()
  // for ever; O_NOCTTY keeps a terminal from becoming ours.
  const int mode = access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY;
  int fd = -1;
  while ((fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
    Interrupted();
  }
  if (fd < 0) {
    error = DosErrorOf(errno);
    return -1;
  }
  // Owned from here on, so the refusal below closes the descriptor on return.
  OwnedFd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Only regular files never block on a read; the rest is no file to the door.
    error = S_ISDIR(st.st_mode) ? kDosAccessDenied : kDosFileNotFound;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  open_[fd] = std::move(file);
  error = kDosOk;
  return fd;
}

// May give fewer bytes than asked; 0 is the end of the file.
long PosixFiles::Read(int handle, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(handle, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
    Interrupted();
  }
}

bool PosixFiles::Seek(int handle, std::uint64_t position) {
  return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::int64_t PosixFiles::Size(int handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Erasing the entry destroys its OwnedFd; an unknown handle erases nothing.
void PosixFiles::Close(int handle) {
  open_.erase(handle);
}

bool PosixFiles::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool PosixFiles::IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory that cannot be opened gives an empty list, just as an empty one does.
std::vector<std::string> PosixFiles::List(const std::string& directory) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, Closedir> dir(::opendir(directory.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // readdir promises no order; sorting by byte value makes the list repeatable, with "B" before
  // "a".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorvix
