#include "platform/host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvix {

int PosixFiles::Open(const std::string& path, bool readWrite, std::uint16_t& error) {
  int fd = -1;
  while ((fd = ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
    Interrupted();
  }
  if (fd >= 0) {
    error = kDosOk;
    return fd;
  }
  switch (errno) {
    case ENOENT:
      error = kDosFileNotFound;
      break;
    case ENOTDIR:
      error = kDosPathNotFound;
      break;
    default:
      error = kDosAccessDenied;
      break;
  }
  return -1;
}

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

void PosixFiles::Close(int handle) {
  ::close(handle);
}

bool PosixFiles::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool PosixFiles::IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> PosixFiles::List(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorvix
