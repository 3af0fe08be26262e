// The narrow interface through which the platform reaches the host's files.
//
// Only src/platform/host implements it; everything above works with DOS-style
// names through dos_files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvix {

// DOS result codes an open reports.
inline constexpr std::uint16_t kDosOk = 0;
inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosInvalidDrive = 15;
inline constexpr std::uint16_t kDosReadFault = 100;  // the runtime's "disk read error"

// What a file is opened for. The door only ever reads its files.
enum class FileAccess : std::uint8_t { kRead, kReadWrite };

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Opens a regular file for the given access, and never waits: anything else (a FIFO, a device, a
  // socket) counts as missing, a folder as access denied. Gives a handle (0 or more) or -1 with a
  // DOS result code in error.
  virtual int Open(const std::string& path, FileAccess access, std::uint16_t& error) = 0;
  // Reads up to size bytes at the handle's position; -1 on a read error.
  virtual long Read(int handle, void* buffer, std::size_t size) = 0;
  virtual bool Seek(int handle, std::uint64_t position) = 0;
  virtual std::int64_t Size(int handle) = 0;
  virtual void Close(int handle) = 0;

  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // Names in a directory, without "." and "..", sorted; empty when it cannot be read.
  virtual std::vector<std::string> List(const std::string& directory) = 0;
};

}  // namespace quorvix
