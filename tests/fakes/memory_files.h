// Host files kept in memory, for the fake machines of fuzz targets and of
// tests that want no disk: no folder to make, no file to write, no system
// call per open or read.
//
// Paths are host paths; a relative one is taken from the current folder,
// which is "/". A folder exists when a file lies below it or it was made on
// its own. Every file is a regular file. A file written again while it is
// open shows its new bytes at the next read, as on the host.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace quorvix::testing {

class MemoryFiles final : public HostFiles {
 public:
  MemoryFiles();

  // Makes or replaces the file, and the folders above it.
  void Write(const std::string& path, std::string_view bytes);
  void MakeFolder(const std::string& path);
  // The bytes of a file; null when there is none.
  const std::string* Bytes(const std::string& path) const;

  int Open(const std::string& path, FileAccess access, std::uint16_t& error) override;
  long Read(int handle, void* buffer, std::size_t size) override;
  bool Seek(int handle, std::uint64_t position) override;
  std::int64_t Size(int handle) override;
  void Close(int handle) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> List(const std::string& directory) override;

 private:
  struct OpenFile {
    std::string path;  // empty once closed
    std::uint64_t position = 0;
  };
  OpenFile* Handle(int handle);

  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  std::vector<OpenFile> open_;  // the handle is the index
};

}  // namespace quorvix::testing
