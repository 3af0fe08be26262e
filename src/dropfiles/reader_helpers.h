// What the drop-file readers share besides the declarations of drop_file.h:
// the name of a file in the drop-file folder, reading the lines of a text drop
// file (or ending the door when it cannot be opened), the one-digit
// number of a port byte, the split of a full name at its blanks, and the
// line that tells the sysop which line of a file made the session local.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "dropfiles/drop_file.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "run.h"

namespace quorvix {

// dropFilePath followed by the file's own name (cut at 255, as every name is).
Text255 InDropFolder(const Run& run, std::string_view fileName);

// The first Count lines of an open text drop file, numbered from 1 as the
// format tables number them. Lines past the end of the file are empty, and
// the lines after the last one a format uses are never read.
template <int Count>
class DropFileLines {
 public:
  explicit DropFileLines(TextFile& file) {
    for (Text255& line : lines_) line = file.ReadLine();
  }
  const Text255& operator[](int n) const { return lines_.at(static_cast<std::size_t>(n - 1)); }

 private:
  std::array<Text255, Count> lines_{};
};

// Opens a text drop file, reads its first Count lines and closes it again;
// when it cannot be opened the door ends through DropFileFatal with the
// reader's own message. Of several names, the first that opens is read.
template <int Count>
DropFileLines<Count> ReadDropFileLines(Run& run, std::initializer_list<std::string_view> fileNames,
                                       std::string_view failMessage) {
  TextFile file(run.machine);
  for (std::string_view fileName : fileNames) {
    if (file.Reset(fileName) == kDosOk) return DropFileLines<Count>(file);
  }
  DropFileFatal(run, failMessage);
}
template <int Count>
DropFileLines<Count> ReadDropFileLines(Run& run, std::string_view fileName,
                                       std::string_view failMessage) {
  return ReadDropFileLines<Count>(run, {fileName}, failMessage);
}

// A one-character number: a digit gives its value, anything else 0.
std::uint8_t DigitNumber(std::uint8_t c);

// Which characters end the first name of a full name.
enum class NameBreak : std::uint8_t {
  kSpace,       // the space only
  kSpaceOrNul,  // the space and the NUL byte (fixed-width fields padded with either)
};

// The first name is everything before the first break character; the last
// name is everything after it with every break character dropped, so the
// later words run together ("ANN MARIE SMITH" gives "ANN" and "MARIESMITH").
// Each name keeps its first 30 characters; case is left as it is.
void SplitFullName(std::string_view fullName, NameBreak breaks, Text<30>& first, Text<30>& last);

// A drop file that names the caller's port but still makes the session
// local (no speed, a port that reads as none, a local flag): the sysop is
// told which line of which file did it, on the local screen and, without
// one, where someone reads it. `fileName` is the name without its folder.
void SayWhyLocal(Run& run, std::string_view fileName, int lineNumber, std::string_view line);

}  // namespace quorvix
