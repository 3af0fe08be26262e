// The files a program has open, kept over the host files of a fake machine
// as the process's table of descriptors would show them: every open that
// succeeded, until its close. Every other call is told to `use` first, so
// that the machine can tell when one comes after the end of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace quorvix::testing {

class OpenFiles final : public HostFiles {
 public:
  // Told of each call but a close: "a file opened", "a file read" and so on.
  using Use = std::function<void(const char* what)>;

  OpenFiles(HostFiles& files, Use use) : files_(files), use_(std::move(use)) {}

  // The host paths of the files open now, in the order of their handles.
  std::vector<std::string> Paths() const;

  int Open(const std::string& path, FileAccess access, std::uint16_t& error) override;
  long Read(int handle, void* buffer, std::size_t size) override;
  bool Seek(int handle, std::uint64_t position) override;
  std::int64_t Size(int handle) override;
  void Close(int handle) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> List(const std::string& directory) override;

 private:
  HostFiles& files_;
  Use use_;
  std::map<int, std::string> open_;  // path by handle
};

}  // namespace quorvix::testing
