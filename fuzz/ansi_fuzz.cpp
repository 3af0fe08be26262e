// Feeds arbitrary bytes to the local ANSI interpreter twice: character by
// character on one machine, and as texts cut at a chosen length on another.
// Both must leave the same screen and interpreter state, and the cursor must
// never leave the window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ansi/ansi_interpreter.h"
#include "fakes/fake_machine.h"
#include "run.h"

namespace {

using quorvix::AnsiState;
using quorvix::Run;
using quorvix::TextScreen;
using quorvix::testing::FakeMachine;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckCursorInWindow(const TextScreen& screen) {
  Check(screen.cursorColumn() >= screen.windowLeft() &&
        screen.cursorColumn() <= screen.windowRight());
  Check(screen.cursorRow() >= screen.windowTop() && screen.cursorRow() <= screen.windowBottom());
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
  // Each fake machine makes a scratch folder, so both are built once.
  static FakeMachine byChar;
  static FakeMachine byText;
  if (size < 3) return 0;
  Prepare(byChar.screen(), data);
  Prepare(byText.screen(), data);
  const std::size_t piece = 1 + data[2] % 255;
  const std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);

  auto charRun = std::make_unique<Run>(byChar);
  auto textRun = std::make_unique<Run>(byText);
  for (char c : stream) {
    quorvix::AnsiWriteChar(*charRun, static_cast<std::uint8_t>(c));
    CheckCursorInWindow(byChar.screen());
  }
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    quorvix::AnsiWriteText(*textRun, stream.substr(at, piece));
    CheckCursorInWindow(byText.screen());
  }
  Check(SameState(charRun->ansi, textRun->ansi));
  Check(SameScreen(byChar.screen(), byText.screen()));
  return 0;
}
