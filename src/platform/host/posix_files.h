// The host's files through POSIX calls.
#pragma once

#include "platform/host_files.h"

namespace quorvix {

class PosixFiles final : public HostFiles {
 public:
  int Open(const std::string& path, FileAccess access, std::uint16_t& error) override;
  long Read(int handle, void* buffer, std::size_t size) override;
  bool Seek(int handle, std::uint64_t position) override;
  std::int64_t Size(int handle) override;
  void Close(int handle) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> List(const std::string& directory) override;
};

}  // namespace quorvix
