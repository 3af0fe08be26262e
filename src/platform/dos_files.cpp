/*
 * Turns DOS names into host paths and reads the files behind them, as text or as raw bytes. Both
 * readers go through DosFiles::Open, which resolves the name first, and then use the host handle
 * it gives. TextFile takes its data from one buffer that is refilled on demand, with ended_ as a
 * latch that stops further reading until the next Reset. RecordFile has no buffer; it keeps its
 * own position and moves the host's offset only when the two may differ.
 */
#include "platform/dos_files.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace quorvix {

namespace {

// Empty components are dropped, so leading, trailing and doubled separators vanish: "\BBS//X"
// gives "BBS" and "X". Whether the name was rooted must be worked out before the call.
std::vector<std::string> SplitComponents(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// An empty base keeps the result relative, and a base of "/" gets no second slash.
std::string Join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  if (base.back() == '/') return base + part;
  return base + "/" + part;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// C: is the host's root until it is mapped. Picking the folder here, rather than
// overwriting a copied one with "/", keeps GCC 12 at -O3 from a false -Wrestrict.
std::string DriveFolder(const std::array<std::string, 26>& drives, char letter) {
  // The letter must already be upper case and within A-Z; nothing here checks the index.
  const std::string& folder = drives[letter - 'A'];
  return folder.empty() && letter == 'C' ? std::string("/") : folder;
}

}  // namespace

void DosFiles::MapDrive(char letter, std::string hostFolder) {
  char upper = UpperAscii(letter);
  if (upper < 'A' || upper > 'Z') return;
  drives_[upper - 'A'] = std::move(hostFolder);
}

// Depth first: the exact name, then every name that differs only in case, so
// that folders "BBS" and "bbs" side by side still lead to the file.
bool DosFiles::ResolveFrom(const std::string& base, const std::vector<std::string>& parts,
                           std::size_t index, std::string& path) const {
  if (index == parts.size()) {
    path = base;
    return true;
  }
  const std::string& part = parts[index];
  std::string exact = Join(base, part);
  // Dot components go to the host as written, without a lookup.
  if (part == "." || part == "..") return ResolveFrom(exact, parts, index + 1, path);
  // An exact match that leads nowhere falls through to the scan: if "bbs" exists but lacks the
  // file, "BBS" is tried next. The path is written only on success.
  if (host_.Exists(exact) && ResolveFrom(exact, parts, index + 1, path)) return true;
  for (const std::string& entry : host_.List(base.empty() ? "." : base)) {
    if (entry != part && EqualsIgnoringAsciiCase(entry, part) &&
        ResolveFrom(Join(base, entry), parts, index + 1, path)) {
      return true;
    }
  }
  return false;
}

std::string DosFiles::Resolve(std::string_view dosName, std::uint16_t& error) const {
  std::string base;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = rest[0];
    letter = UpperAscii(letter);
    if (letter < 'A' || letter > 'Z') {
      error = kDosInvalidDrive;
      return {};
    }
    // An unmapped C: passes, because DriveFolder gives "/" for it.
    if (drives_[letter - 'A'].empty() && letter != 'C') {
      error = kDosInvalidDrive;
      return {};
    }
    base = DriveFolder(drives_, letter);
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest[0] == '/') {
    base = "/";
  } else if (!rest.empty() && rest[0] == '\\') {
    base = DriveFolder(drives_, 'C');
  }
  std::vector<std::string> parts = SplitComponents(rest);
  // Only a drive or separators were given, as in "C:\": the base itself is the answer. An empty
  // name has no base and counts as not found.
  if (parts.empty()) {
    error = base.empty() ? kDosFileNotFound : kDosOk;
    return base.empty() ? std::string(".") : base;
  }
  std::string path;
  if (ResolveFrom(base, parts, 0, path)) {
    error = kDosOk;
    return path;
  }
  // Not there: the name as written, with the error an open would report.
  path = base;
  for (const std::string& part : parts) path = Join(path, part);
  // When the parent is a directory only the last component is missing; otherwise the path itself
  // is wrong.
  error = host_.IsDirectory(ParentOf(path)) ? kDosFileNotFound : kDosPathNotFound;
  return path;
}

std::uint16_t DosFiles::Open(std::string_view dosName, FileAccess access, int& handle) {
  handle = -1;
  std::uint16_t error = kDosOk;
  std::string path = Resolve(dosName, error);
  // Only an invalid drive stops here. A name that was not found still goes to the host, whose open
  // decides the result.
  if (error != kDosOk && error != kDosFileNotFound && error != kDosPathNotFound) return error;
  if (host_.IsDirectory(path)) return kDosAccessDenied;
  std::uint16_t openError = kDosOk;
  handle = host_.Open(path, access, openError);
  // A failed open never comes back as kDosOk, even if the host set no error.
  if (handle < 0) return openError != kDosOk ? openError : kDosFileNotFound;
  return kDosOk;
}

// --- TextFile ---------------------------------------------------------------

std::uint16_t TextFile::Reset(std::string_view dosName) {
  // Closing first also sets ended_, so a failed open leaves the file reading as ended.
  Close();
  std::uint16_t error = machine_.files().Open(dosName, FileAccess::kRead, handle_);
  if (error != kDosOk) return error;
  ended_ = false;
  bufferPos_ = bufferLen_ = 0;
  return kDosOk;
}

bool TextFile::Fill() {
  if (ended_ || handle_ < 0) return false;
  long got = machine_.files().host().Read(handle_, buffer_.data(), buffer_.size());
  // Halt must not return: a negative count would become a huge bufferLen_ below.
  if (got < 0) machine_.Halt(static_cast<std::uint8_t>(kDosReadFault));
  bufferPos_ = 0;
  bufferLen_ = static_cast<std::size_t>(got);
  if (got == 0) ended_ = true;
  return got > 0;
}

int TextFile::Peek() {
  if (ended_) return -1;
  if (bufferPos_ == bufferLen_ && !Fill()) return -1;
  std::uint8_t c = buffer_[bufferPos_];
  // The position stays on the mark and ended_ latches, so bytes after it are never given.
  if (c == kEndOfText) {
    ended_ = true;
    return -1;
  }
  return c;
}

int TextFile::Get() {
  int c = Peek();
  if (c >= 0) ++bufferPos_;
  return c;
}

// May read from the host, since it has to peek at the next character.
bool TextFile::Eof() {
  return handle_ < 0 || Peek() < 0;
}

bool TextFile::ReadCharFromHost(std::uint8_t& c) {
  int got = Get();
  if (got < 0) return false;
  c = static_cast<std::uint8_t>(got);
  return true;
}

// Never refills, so an empty view does not prove the end; ReadChar does that. With "AB", Ctrl-Z,
// "C" held and most at 10, it gives "AB". The view points into buffer_ and is overwritten by the
// next fill.
std::string_view TextFile::Buffered(std::size_t most) const {
  if (ended_) return {};
  const std::size_t held = std::min(bufferLen_ - bufferPos_, most);
  const char* from = reinterpret_cast<const char*>(buffer_.data() + bufferPos_);
  const void* mark = std::memchr(from, kEndOfText, held);
  return {from,
          mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - from) : held};
}

Text255 TextFile::ReadLine() {
  Text255 line;
  for (;;) {
    int c = Get();
    if (c < 0) break;
    if (c == '\n') break;
    if (c == '\r') {
      // Peek refills if needed, so a CR LF split across two buffers still ends one line.
      if (Peek() == '\n') Get();
      break;
    }
    line.Append(static_cast<char>(c));  // bytes past 255 are skipped by the cut
  }
  return line;
}

void TextFile::Close() {
  if (handle_ >= 0) machine_.files().host().Close(handle_);
  handle_ = -1;
  ended_ = true;
}

// --- RecordFile ---------------------------------------------------------------

std::uint16_t RecordFile::Reset(std::string_view dosName) {
  Close();
  std::uint16_t error = machine_.files().Open(dosName, FileAccess::kRead, handle_);
  if (error != kDosOk) return error;
  position_ = 0;
  // Makes the first BlockRead seek to 0.
  hostAtPosition_ = false;
  return kDosOk;
}

std::size_t RecordFile::BlockRead(void* buffer, std::size_t size) {
  if (handle_ < 0) return 0;
  if (!hostAtPosition_ && !machine_.files().host().Seek(handle_, position_)) {
    machine_.Halt(static_cast<std::uint8_t>(kDosReadFault));
  }
  long got = machine_.files().host().Read(handle_, buffer, size);
  if (got < 0) machine_.Halt(static_cast<std::uint8_t>(kDosReadFault));
  // Advances by what was read, not by what was asked: at 100 with 28 bytes left, a request for 128
  // ends at 128.
  position_ += static_cast<std::uint64_t>(got);
  hostAtPosition_ = true;
  return static_cast<std::size_t>(got);
}

// Only notes the position; the host seeks at the next BlockRead, so a bad position shows up there.
void RecordFile::Seek(std::uint64_t position) {
  if (position != position_) hostAtPosition_ = false;
  position_ = position;
}

// Asks the host on each call. A closed file or a failed query counts as 0, which makes Eof true.
std::uint64_t RecordFile::FileSize() {
  if (handle_ < 0) return 0;
  std::int64_t size = machine_.files().host().Size(handle_);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void RecordFile::Close() {
  if (handle_ >= 0) machine_.files().host().Close(handle_);
  handle_ = -1;
}

}  // namespace quorvix
