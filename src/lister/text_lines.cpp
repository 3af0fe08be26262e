// The text-line file: the lister's prompts, key help and closing text, read
// once at start-up, and the two routines that put a text line or blanks at a
// given place on both sides.
//
// Choices made here:
// - Only blanks (spaces) are dropped in front of the count; any other
//   character there makes the count 0, like any other non-number.
// - An announced count above 20 fills the 20 slots and leaves the rest of
//   the file unread; textLineCount still holds the announced count.
// - PrintTextLineAt of a line number outside 1 to 20 prints an empty line:
//   only the cursor moves.
#include "lister/text_lines.h"

#include "ansi/ansi_interpreter.h"
#include "config/number.h"
#include "door/colours.h"
#include "door/keys.h"
#include "door/output.h"
#include "platform/dos_files.h"
#include "run.h"

namespace quorvix {

namespace {

// Text line 1 starts with 14 characters that are not part of the text.
constexpr std::size_t kFirstLineSkip = 14;

std::string_view DropLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

const Text255& TextLine(const Run& run, TextLineNumber number) {
  static const Text255 kNoLine;
  const auto n = static_cast<std::uint8_t>(number);
  return (n >= 1 && n <= kTextLineSlots) ? run.textLines.lines[n] : kNoLine;
}

}  // namespace

void LoadTextLines(Run& run, std::string_view path) {
  TextLineTable& table = run.textLines;
  TextFile file(run.machine);
  if (file.Reset(path) != kDosOk) {
    WriteText(run, "Textdatei nicht gefunden");
    std::uint8_t key = 0;
    GetKey(run, key);  // any key goes on, with an empty table
    return;
  }
  const Text255 countLine = file.ReadLine();
  table.textLineCount = LowByte(ReadNumber(DropLeadingBlanks(countLine)));
  const std::uint8_t toRead =
      table.textLineCount < kTextLineSlots ? table.textLineCount : kTextLineSlots;
  for (std::uint8_t i = 1; i <= toRead; ++i) {
    table.lines[i] = file.ReadLine();  // past the end of the file: empty
    if (i == 1) table.lines[i].DropFront(kFirstLineSkip);
  }
  file.Close();
}

void PrintTextLineAt(Run& run, std::uint8_t x, std::uint8_t y, TextLineNumber n) {
  PlaceCursor(run, x, y);
  const Text255& line = TextLine(run, n);
  if (!run.session.localMode) SendRemote(run, line);
  // The local screen shows the line even when it is switched off.
  AnsiWriteText(run, line);
}

void BlankAt(Run& run, std::uint8_t x, std::uint8_t y, std::uint8_t blanks) {
  PlaceCursor(run, x, y);
  for (std::uint8_t i = 0; i < blanks; ++i) WriteText(run, " ");
}

}  // namespace quorvix
