// DOS-style files over the host's files.
//
// Names are DOS names: "\" and "/" both separate components, and "X:" names a
// drive. A drive maps to a host folder (DOOR_DRIVE_X on the host; C: is "/"
// unless set). A name that starts with "/" is taken as a host path as it
// stands (Linux sysops write those), one that starts with "\" from the root of
// drive C:, any other from the current folder. Each component is matched
// case-insensitively when the exact name does not exist, because BBS software
// on Linux writes both DOOR.SYS and door.sys. Only regular files open: a FIFO
// or a device where a file is expected counts as missing, so that no open or
// read ever waits.
//
// Text files read by lines accept CR LF, a lone LF and a lone CR, cut a line
// at 255 bytes (the rest of it is skipped), and take a Ctrl-Z as the end of
// the file. Reading past the end gives empty lines. A failing read ends the
// program with the runtime's read-fault code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/text.h"

namespace quorvix {

class Machine;

// A name that starts with "/" and holds no backslash is a host path, as Linux
// sysops write them: it may be as long as any text. Every other name is
// written the DOS way (a drive letter, backslashes, or a bare name) and keeps
// the DOS limits wherever the door cuts names.
constexpr bool IsHostPath(std::string_view name) {
  return !name.empty() && name.front() == '/' && name.find('\\') == std::string_view::npos;
}

class DosFiles {
 public:
  explicit DosFiles(HostFiles& host) : host_(host) {}

  // Maps drive letter A-Z to a host folder; an empty folder unmaps it.
  void MapDrive(char letter, std::string hostFolder);
  // The host path a DOS name resolves to, or the DOS error that stops it.
  std::string Resolve(std::string_view dosName, std::uint16_t& error) const;

  // Opens a DOS name on the host; gives the DOS result code and the handle (-1 on failure).
  std::uint16_t Open(std::string_view dosName, FileAccess access, int& handle);

  HostFiles& host() { return host_; }

 private:
  bool ResolveFrom(const std::string& base, const std::vector<std::string>& parts,
                   std::size_t index, std::string& path) const;
  HostFiles& host_;
  std::array<std::string, 26> drives_{};
};

// A text file opened for reading.
class TextFile {
 public:
  explicit TextFile(Machine& machine) : machine_(machine) {}
  ~TextFile() { Close(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens for reading; gives the DOS result code (0 = success).
  std::uint16_t Reset(std::string_view dosName);
  bool isOpen() const { return handle_ >= 0; }
  // The next line without its line end; an empty text past the end.
  Text255 ReadLine();
  // The next character; false at the end (the last byte or the first Ctrl-Z).
  // A displayed file reads every byte through it: the usual case is inline.
  bool ReadChar(std::uint8_t& c) {
    if (!ended_ && bufferPos_ < bufferLen_ && buffer_[bufferPos_] != kEndOfText) {
      c = buffer_[bufferPos_++];
      return true;
    }
    return ReadCharFromHost(c);
  }
  // The characters ReadChar would give next that the buffer holds already,
  // at most `most` of them; Skip then takes them as read.
  std::string_view Buffered(std::size_t most) const;
  void Skip(std::size_t count) { bufferPos_ += count; }
  bool Eof();
  void Close();

 private:
  static constexpr std::uint8_t kEndOfText = 0x1A;  // Ctrl-Z

  bool ReadCharFromHost(std::uint8_t& c);
  bool Fill();
  int Peek();
  int Get();

  Machine& machine_;
  int handle_ = -1;
  bool ended_ = false;
  // Only what a read put there is looked at: left as it comes, a short
  // file touches no more of it than it fills.
  std::array<std::uint8_t, 4096> buffer_;
  std::size_t bufferPos_ = 0;
  std::size_t bufferLen_ = 0;
};

// A file of records of one byte, opened for reading only: the door reads
// USERS.BBS and PCBOARD.SYS and writes nothing, so a file it may only read
// (another owner, a read-only mount) still opens.
class RecordFile {
 public:
  explicit RecordFile(Machine& machine) : machine_(machine) {}
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens for reading; DOS result code.
  std::uint16_t Reset(std::string_view dosName);
  bool isOpen() const { return handle_ >= 0; }
  // Reads up to size bytes; gives the number read. A read error ends the program.
  std::size_t BlockRead(void* buffer, std::size_t size);
  void Seek(std::uint64_t position);
  std::uint64_t FilePos() const { return position_; }
  std::uint64_t FileSize();
  bool Eof() { return position_ >= FileSize(); }
  void Close();

 private:
  Machine& machine_;
  int handle_ = -1;
  std::uint64_t position_ = 0;
  // Whether the host's file offset already stands at position_ (after this
  // file's last read), so that reads one after another need no seek between.
  bool hostAtPosition_ = false;
};

}  // namespace quorvix
