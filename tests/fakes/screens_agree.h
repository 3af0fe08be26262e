// Checks that the sysop's local screen and the caller's screen show the same
// characters in the same colours.
#pragma once

#include <gtest/gtest.h>

#include "fakes/door_fixture.h"
#include "platform/host/cp437_glyphs.h"

namespace quorvix::testing {

// PC colour 0-7 to ANSI colour index and back: the table is its own inverse.
inline constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The local cell as the caller's terminal would show it: a UTF-8 terminal
// shows the character the sysop's screen shows.
inline CallerCell AsCaller(const ScreenCell& local, CallerCharset charset) {
  CallerCell cell;
  cell.character =
      charset == CallerCharset::kUtf8 ? Cp437ToUnicode(local.character) : local.character;
  cell.foreground = kPcToAnsi[local.attribute.foreground() % kBright];
  cell.bold = local.attribute.foreground() >= kBright;
  cell.background = kPcToAnsi[local.attribute.background()];
  cell.blink = local.attribute.blink();
  return cell;
}

// Every cell of rows 1 to lastRow: the same character and colours on both sides.
inline void ExpectSidesAgree(const TextScreen& local, const CallerScreen& caller, int lastRow) {
  int mismatches = 0;
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= 80; ++column) {
      CallerCell want = AsCaller(local.CellAt(column, row), caller.charset());
      CallerCell got = caller.Cell(column, row);
      if (got.foreground == -1) got.foreground = 7;
      if (got.background == -1) got.background = 0;
      bool same = want.character == got.character && want.foreground == got.foreground &&
                  want.background == got.background && want.bold == got.bold &&
                  want.blink == got.blink;
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << column << "," << row << ": local char " << want.character
                      << " fg " << want.foreground << (want.bold ? "+bold" : "") << " bg "
                      << want.background << "; caller char " << got.character << " fg "
                      << got.foreground << (got.bold ? "+bold" : "") << " bg " << got.background;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

inline void ExpectSidesAgree(DoorFixture& f, int lastRow) {
  ExpectSidesAgree(f.machine.screen(), f.Caller(), lastRow);
}

}  // namespace quorvix::testing
