// Feeds arbitrary bytes to the local ANSI interpreter twice, on bare screens
// in memory: character by character on one, and as texts cut at a chosen
// length on the other. Both must leave the same screen and interpreter
// state, and the cursor must never leave the window.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi/ansi_interpreter.h"
#include "fuzz_checks.h"
#include "platform/text_screen.h"

namespace {

using quorvix::AnsiState;
using quorvix::TextScreen;
using quorvix::fuzz::Require;

void RequireCursorInWindow(const TextScreen& screen) {
  Require(screen.cursorColumn() >= screen.windowLeft() &&
          screen.cursorColumn() <= screen.windowRight());
  Require(screen.cursorRow() >= screen.windowTop() && screen.cursorRow() <= screen.windowBottom());
}

bool SameState(const AnsiState& a, const AnsiState& b) {
  return a.ansiInSequence == b.ansiInSequence && a.ansiAfterEsc == b.ansiAfterEsc &&
         a.ansiBuffer.view() == b.ansiBuffer.view() && a.ansiBold == b.ansiBold &&
         a.ansiBlink == b.ansiBlink && a.ansiLastFore == b.ansiLastFore &&
         a.ansiSavedColumn == b.ansiSavedColumn && a.ansiSavedRow == b.ansiSavedRow;
}

bool SameScreen(const TextScreen& a, const TextScreen& b) {
  if (a.cursorColumn() != b.cursorColumn() || a.cursorRow() != b.cursorRow()) return false;
  if (a.attribute() != b.attribute()) return false;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (!(a.CellAt(column, row) == b.CellAt(column, row))) return false;
    }
  }
  return true;
}

// The first three bytes choose the window and the text length.
void Prepare(TextScreen& screen, const std::uint8_t* data) {
  screen.SetTextMode(TextScreen::kColourTextMode);  // full window, cleared, grey on black
  const int left = 1 + data[1] % 8;
  const int top = 1 + data[1] / 32;
  screen.SetWindow(left, top, left + data[0] % 80, top + data[2] % 25);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  TextScreen byChar;
  TextScreen byText;
  AnsiState charState;
  AnsiState textState;
  Prepare(byChar, data);
  Prepare(byText, data);
  const std::size_t piece = 1 + data[2] % 255;
  const std::string_view stream = quorvix::fuzz::Bytes(data + 3, size - 3);

  for (char c : stream) {
    quorvix::AnsiInterpret(charState, byChar, static_cast<std::uint8_t>(c));
    RequireCursorInWindow(byChar);
  }
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    quorvix::AnsiInterpret(textState, byText, stream.substr(at, piece));
    RequireCursorInWindow(byText);
  }
  Require(SameState(charState, textState));
  Require(SameScreen(byChar, byText));
  return 0;
}
