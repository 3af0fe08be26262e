// What the drop-file readers share besides the declarations of drop_file.h:
// the name of a file in the drop-file folder, opening a text drop file or
// ending the door, the numbered lines of a text drop file, the one-digit
// number of a port byte and the split of a full name at its blanks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/text.h"

namespace quorvix {

struct Run;

// dropFilePath followed by the file's own name (cut at 255, as every name is).
Text255 InDropFolder(const Run& run, std::string_view fileName);

// Opens a text drop file for reading; when it cannot be opened the door ends
// through DropFileFatal with the reader's own message.
void OpenDropFile(Run& run, TextFile& file, std::string_view fileName,
                  std::string_view failMessage);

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

}  // namespace quorvix
