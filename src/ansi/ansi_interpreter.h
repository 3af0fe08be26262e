// The local ANSI interpreter: shows text meant for an ANSI terminal on the
// sysop's local screen. It never sends anything to the caller.
//
// The interpreter itself works on its state and a screen only, so that it
// can be driven in memory; the door calls it through the run, which also
// tells the machine when the screen changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "platform/text_screen.h"

namespace quorvix {

struct Run;

// Kept for the whole run, so that a sequence may be split across calls.
struct AnsiState {
  bool ansiInSequence = false;
  bool ansiAfterEsc = false;
  Text255 ansiBuffer;
  bool ansiBold = false;
  bool ansiBlink = false;
  std::uint16_t ansiLastFore = 0;
  std::uint16_t ansiSavedColumn = 0;
  std::uint16_t ansiSavedRow = 0;
  bool ansiResetSeen = false;
  bool ansiAttrTouched = false;
  bool ansiForeGiven = false;
  bool ansiBackGiven = false;
};

// Drops a half-read sequence and turns bold and blink off; the last
// foreground and the saved cursor position stay.
void AnsiReset(AnsiState& state);
// Interprets one character on the screen's window.
void AnsiInterpret(AnsiState& state, TextScreen& screen, std::uint8_t ch);
// Interprets the first 255 characters of the text, exactly as one by one.
void AnsiInterpret(AnsiState& state, TextScreen& screen, std::string_view text);

// The door's calls: run.ansi on the local screen. The writes tell the machine
// once that the screen changed, when it did.
void AnsiReset(Run& run);
void AnsiWriteChar(Run& run, std::uint8_t ch);
void AnsiWriteText(Run& run, std::string_view text);
void AnsiWriteRun(Run& run, std::string_view bytes);

}  // namespace quorvix
