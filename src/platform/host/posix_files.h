// The host's files through POSIX calls. A handle is the descriptor of the
// open file, which the files own until Close (or their own end) closes it;
// a handle they did not give out is closed by nobody.
#pragma once

#include <functional>
#include <unordered_map>

#include "platform/host/descriptor.h"
#include "platform/host_files.h"

namespace quorvix {

class PosixFiles final : public HostFiles {
 public:
  // Called when a signal cuts a call short, before it is tried again; it may
  // end the program instead (host_signals.h).
  void SetInterrupted(std::function<void()> interrupted) { interrupted_ = std::move(interrupted); }

  int Open(const std::string& path, FileAccess access, std::uint16_t& error) override;
  long Read(int handle, void* buffer, std::size_t size) override;
  bool Seek(int handle, std::uint64_t position) override;
  std::int64_t Size(int handle) override;
  void Close(int handle) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> List(const std::string& directory) override;

 private:
  void Interrupted() {
    if (interrupted_) interrupted_();
  }

  std::function<void()> interrupted_;
  std::unordered_map<int, OwnedFd> open_;
};

}  // namespace quorvix
