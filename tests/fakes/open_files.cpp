#include "fakes/open_files.h"

namespace quorvix::testing {

std::vector<std::string> OpenFiles::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [handle, path] : open_) paths.push_back(path);
  return paths;
}

int OpenFiles::Open(const std::string& path, FileAccess access, std::uint16_t& error) {
  use_("a file opened");
  const int handle = files_.Open(path, access, error);
  if (handle >= 0) open_[handle] = path;
  return handle;
}

long OpenFiles::Read(int handle, void* buffer, std::size_t size) {
  use_("a file read");
  return files_.Read(handle, buffer, size);
}

bool OpenFiles::Seek(int handle, std::uint64_t position) {
  use_("a file position set");
  return files_.Seek(handle, position);
}

std::int64_t OpenFiles::Size(int handle) {
  use_("a file size asked for");
  return files_.Size(handle);
}

// A close is what the end of a process does to every file, so it may come at
// any time; the machine keeps what was open at the end before it unwinds.
void OpenFiles::Close(int handle) {
  open_.erase(handle);
  files_.Close(handle);
}

bool OpenFiles::Exists(const std::string& path) {
  use_("a file looked for");
  return files_.Exists(path);
}

bool OpenFiles::IsDirectory(const std::string& path) {
  use_("a folder looked for");
  return files_.IsDirectory(path);
}

std::vector<std::string> OpenFiles::List(const std::string& directory) {
  use_("a folder listed");
  return files_.List(directory);
}

}  // namespace quorvix::testing
