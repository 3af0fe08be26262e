/*
 * Puts the clock, the session start and the allotted minutes of a simulated machine to chosen
 * values, calls the status code and reads row 25 back. The elapsed time since the start gives the
 * minutes left, and a refresh turns these into the time field or ends the session when too few
 * remain. Toggling the help line swaps the text of the row through flags in the session, which the
 * next refresh acts on. The last tests reach the same code through the key wait. Where a test runs
 * code to its end, 0 means that the session ended and -1 that the call came back.
 */
#include "door/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "door/colours.h"
#include "door/keys.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

// The blank after each \xB3 is part of the text and also ends the escape: F is a hexadecimal
// digit, so "\xB3F2" would be read as one longer escape.
const std::string kHelpLine =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

// A session that started at noon with the given minutes.
struct StatusFixture : DoorFixture {
  // Only the hour of the start is set. The expected times in the tests rely on the start minute
  // and second being zero.
  explicit StatusFixture(std::int16_t minutes = 30) {
    machine.SetTime(12, 0, 0);
    run.session.startHour = 12;
    run.session.minutesLeft = minutes;
  }
  // The time field of the status row, columns 74 to 80.
  std::string TimeShown() const {
    // Column 74 is index 73. A row comes back without its trailing blanks, so it can be shorter
    // than that, and substr would throw for a start beyond the end.
    std::string row = machine.Row(25);
    return row.size() > 73 ? row.substr(73) : std::string();
  }
};

// The first three numbers are the time now, the next three the start. From 23:50 to 0:05 there are
// 10 minutes before midnight and 5 after, so 15. A time of 10:20 against a start at 10:30 gives
// zero instead of almost a day.
TEST(ElapsedTime, CountsAcrossMidnightAndNeverBackwards) {
  struct Case {
    std::uint16_t h, m, s, sh, sm, ss;
    std::uint16_t eh, em, es;
  };
  for (const Case& c : {
           Case{0, 5, 0, 23, 50, 0, 0, 15, 0},     // passed midnight
           Case{0, 0, 0, 23, 59, 59, 0, 0, 1},     // one second over midnight
           Case{11, 30, 15, 10, 0, 0, 1, 30, 15},  // an hour and more
           Case{10, 0, 0, 10, 0, 0, 0, 0, 0},      // no time at all
           Case{10, 59, 59, 10, 0, 0, 0, 59, 59},  // just under an hour
           Case{10, 20, 0, 10, 30, 0, 0, 0, 0},    // clock set back within the hour
           Case{23, 59, 59, 0, 0, 0, 23, 59, 59},  // the whole day
       }) {
    Elapsed e = ElapsedTime(c.h, c.m, c.s, c.sh, c.sm, c.ss);
    EXPECT_EQ(e.hours, c.eh) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(e.minutes, c.em) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(e.seconds, c.es) << c.h << ":" << c.m << ":" << c.s;
  }
}

// The result is the allotment plus the added minutes less the whole minutes elapsed: at 13:00:59
// with 10 added it is 30 + 10 - 60 = -20. With 32767 added the sum of 32797 stops at 32767.
TEST(MinutesLeft, CountsOnlyWholeMinutesAndTheSysopsChange) {
  struct Case {
    int hour, minute, second;
    std::int16_t added;
    std::int16_t left;
  };
  // At the ends of the 16-bit range the count stops instead of wrapping, so
  // a sum past them reads neither as time used up nor as time to spare.
  for (const Case& c : {Case{12, 0, 59, 0, 30}, Case{12, 1, 0, 0, 29}, Case{13, 0, 59, 0, -30},
                        Case{13, 0, 59, 10, -20}, Case{12, 10, 0, -5, 15},
                        Case{12, 0, 0, 32767, 32767}, Case{13, 0, 0, -32768, -32768}}) {
    StatusFixture f;
    f.run.session.addedMinutes = c.added;
    f.machine.SetTime(c.hour, c.minute, c.second);
    EXPECT_EQ(MinutesLeft(f.run), c.left) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(UpdateStatusLine, DrawsNameTitleAndTimeOnRow25InTheStatusColours) {
  StatusFixture f;
  UpdateStatusLine(f.run);
  // Strings count from 0, so filling up to 35 characters puts the title at column 36, and filling
  // up to 73 puts the time at column 74.
  std::string expected = "JOHN SMITH";
  expected.resize(35, ' ');
  expected += " - Node 1";
  expected.resize(73, ' ');
  expected += "30:00";
  EXPECT_EQ(f.machine.Row(25), expected);
  // The starts of the three fields, then the last cell of the row. "30:00" ends at column 78, so
  // column 80 shows that the colour also covers cells without text.
  for (int column : {1, 36, 74, 80}) {
    EXPECT_EQ(f.machine.screen().CellAt(column, 25).attribute.byte(), 0x17) << column;
  }
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(f.machine.Row(row), "") << row;
  // A full draw uses up the redraw request and remembers the seconds it showed, which later decide
  // whether the time is drawn again.
  EXPECT_FALSE(f.run.session.statusRedraw);
  EXPECT_EQ(f.run.session.lastShownSeconds, 0);
}

TEST(UpdateStatusLine, PutsTheApplicationsScreenStateBack) {
  StatusFixture f;
  TextScreen& screen = f.machine.screen();
  SetLocalForeground(f.run, 14);
  SetLocalBackground(f.run, 4);
  screen.GoToXY(12, 7);
  UpdateStatusLine(f.run);
  EXPECT_EQ(screen.WhereX(), 12);
  EXPECT_EQ(screen.WhereY(), 7);
  // Row 25 lies outside the application's window. If the refresh left the window at 25 rows, the
  // application's own output could run over the status row.
  EXPECT_EQ(screen.windowTop(), 1);
  EXPECT_EQ(screen.windowBottom(), 24);
  // The background is the high half and the foreground the low half: 4 * 16 + 14 is 0x4E.
  EXPECT_EQ(screen.attribute().byte(), 0x4E);
  EXPECT_EQ(f.run.session.localFore, 14);
  EXPECT_EQ(f.run.session.localBack, 4);
  EXPECT_FALSE(screen.cursorHidden());
}

TEST(UpdateStatusLine, IsNeverSentToTheCaller) {
  StatusFixture f;
  f.MakeRemote();
  UpdateStatusLine(f.run);
  ToggleHelpLine(f.run);
  // A full second makes the next refresh draw a new time, so the check also covers a redraw of
  // that field alone.
  f.machine.AdvanceMs(1000);
  UpdateStatusLine(f.run);
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.port.carrierTests, 0);
}

// Once the seconds are not zero, the field shows one minute less than MinutesLeft and 60 minus the
// seconds. At 12:01:05 there are 29 minutes left, shown as 28:55; at 12:00:51 the 9 seconds are
// padded to 29:09.
TEST(UpdateStatusLine, ShowsTheRunningMinuteCountingDown) {
  struct Case {
    int minute, second;
    std::int16_t added;
    const char* shown;
  };
  for (const Case& c : {Case{0, 0, 0, "30:00"}, Case{0, 1, 0, "29:59"}, Case{0, 30, 0, "29:30"},
                        Case{0, 51, 0, "29:09"}, Case{1, 0, 0, "29:00"}, Case{1, 5, 0, "28:55"},
                        Case{0, 30, 5, "34:30"}, Case{0, 30, -10, "19:30"}}) {
    StatusFixture f;
    f.run.session.addedMinutes = c.added;
    f.machine.SetTime(12, c.minute, c.second);
    UpdateStatusLine(f.run);
    EXPECT_EQ(f.TimeShown(), c.shown) << c.minute << ":" << c.second;
  }
}

TEST(UpdateStatusLine, KeepsCountingOverMidnight) {
  StatusFixture f(30);
  f.run.session.startHour = 23;
  f.run.session.startMinute = 50;
  f.machine.SetTime(0, 5, 30);
  UpdateStatusLine(f.run);
  EXPECT_EQ(f.TimeShown(), "14:30");
  f.machine.SetTime(0, 20, 0);  // 30 whole minutes since 23:50
  // With no minutes left the refresh does not return: it ends the session with code 0.
  EXPECT_EQ(f.machine.RunToEnd([&] { UpdateStatusLine(f.run); }), 0);
}

TEST(UpdateStatusLine, RedrawsTheTimeOnlyWhenItsSecondsChange) {
  StatusFixture f;
  TextScreen& screen = f.machine.screen();
  // The first refresh draws the whole row, so what follows depends on the change of seconds alone.
  UpdateStatusLine(f.run);
  // Mark the row; a refresh that redraws would wipe the marks.
  screen.SetWindow(1, 1, 80, 25);
  screen.GoToXY(1, 25);
  screen.WriteText("#");
  screen.GoToXY(74, 25);
  screen.WriteText("#");
  screen.SetWindow(1, 1, 80, 24);
  f.machine.AdvanceMs(900);  // the same second
  UpdateStatusLine(f.run);
  // The mark replaced the 3 of "30:00". It is still there because 900 ms do not reach the next
  // second; the 100 ms below do.
  EXPECT_EQ(f.TimeShown(), "#0:00");
  f.machine.AdvanceMs(100);
  UpdateStatusLine(f.run);
  EXPECT_EQ(f.TimeShown(), "29:59");
  EXPECT_EQ(f.machine.Row(25)[0], '#');  // the user line stays as it is
}

TEST(UpdateStatusLine, PlacesTheTitleAroundColumn40) {
  struct Case {
    std::size_t titleLength;
    std::uint8_t node;
    int column;
  };
  // The column is 40 less half the length of the whole text, rounded down. " - Node 1" has 9
  // characters, so 40 - 4 = 36; 66 letters with " - Node 255" make 77, so 40 - 38 = 2.
  for (const Case& c : {Case{0, 1, 36}, Case{0, 10, 35}, Case{6, 1, 33}, Case{66, 255, 2}}) {
    StatusFixture f;
    // Without a name the cells to the left of the title stay blank, which the last check of the
    // loop needs.
    f.run.session.userFirstName = "";
    f.run.session.userLastName = "";
    f.run.session.doorTitle = std::string(c.titleLength, 'T');
    f.run.session.nodeNumber = c.node;
    UpdateStatusLine(f.run);
    std::string row = f.machine.Row(25);
    std::string title = std::string(c.titleLength, 'T') + " - Node " + std::to_string(c.node);
    // The time, drawn last, covers whatever of the title reaches column 74.
    std::size_t start = static_cast<std::size_t>(c.column - 1);
    std::size_t visible = std::min(title.size(), 73 - start);
    EXPECT_EQ(row.substr(start, visible), title.substr(0, visible)) << c.titleLength;
    EXPECT_EQ(row.substr(0, start), std::string(start, ' ')) << c.titleLength;
  }
}

TEST(UpdateStatusLine, TheTimeNeverWritesIntoTheLastCell) {
  // Writing into column 80 of row 25 would scroll the whole screen.
  StatusFixture f(999);
  // 999 + 20 gives "1019:00", seven characters from column 74 to 80. The last one is dropped, so
  // the text ends at column 79.
  f.run.session.addedMinutes = 20;
  // Text on row 1 reveals a scroll, since it would move off the screen.
  f.machine.screen().GoToXY(1, 1);
  f.machine.ConsoleWrite("top");
  UpdateStatusLine(f.run);
  EXPECT_EQ(f.TimeShown(), "1019:0");
  EXPECT_EQ(f.machine.Row(1), "top");
}

TEST(UpdateStatusLine, TheTimeLimitEndsTheDoor) {
  struct Case {
    std::int16_t minutes;
    std::uint8_t margin;
    std::int16_t added;
    int minute, second;
    bool ends;
  };
  // The session ends when the minutes left fall below the margin. With 10 minutes and a margin of
  // 5, 5 are left at 5:59 and it goes on; at 6:00 only 4 are left and it ends.
  for (const Case& c : {
           Case{1, 1, 0, 0, 59, false},  // the first minute is not complete yet
           Case{1, 1, 0, 1, 0, true},
           Case{0, 1, 0, 0, 0, true},  // nothing left: the first refresh ends it
           Case{-5, 1, 0, 0, 0, true},
           Case{30, 1, -30, 0, 0, true},  // F8 pressed six times
           Case{30, 1, -25, 0, 0, false},
           Case{10, 5, 0, 5, 59, false},
           Case{10, 5, 0, 6, 0, true},
       }) {
    StatusFixture f(c.minutes);
    f.MakeRemote();
    f.run.session.timeLimitMargin = c.margin;
    f.run.session.addedMinutes = c.added;
    f.machine.SetTime(12, c.minute, c.second);
    int code = f.machine.RunToEnd([&] { UpdateStatusLine(f.run); });
    EXPECT_EQ(code, c.ends ? 0 : -1) << c.minutes << " " << c.minute << ":" << c.second;
    // Only the empty line at the end reaches the caller.
    EXPECT_EQ(f.port.sent, c.ends ? "\r\n" : "") << c.minutes;
    // The session ends inside the refresh, before the application's colour is put back, yet with
    // the cursor visible.
    if (c.ends) {
      EXPECT_EQ(f.machine.screen().attribute().byte(), 0x17);  // still in the status colours
      EXPECT_FALSE(f.machine.screen().cursorHidden());
    }
  }
}

TEST(UpdateStatusLine, WithTheLimitOffTheTimeCountsBelowZero) {
  StatusFixture f(1);
  f.run.session.timeLimitOn = false;
  f.machine.SetTime(12, 3, 30);
  EXPECT_EQ(f.machine.RunToEnd([&] { UpdateStatusLine(f.run); }), -1);
  // After 3 whole minutes -2 are left. As the seconds are not zero, the field shows one less, -3,
  // and 60 - 30 seconds.
  EXPECT_EQ(f.TimeShown(), "-3:30");
}

TEST(UpdateStatusLine, KeepsTheCursorHiddenWhenTheLocalScreenIsOff) {
  StatusFixture f;
  f.run.session.localScreenOff = true;
  UpdateStatusLine(f.run);
  EXPECT_TRUE(f.machine.screen().cursorHidden());
  ToggleHelpLine(f.run);
  EXPECT_TRUE(f.machine.screen().cursorHidden());
}

TEST(ToggleHelpLine, EverySecondPressBringsTheUserLineBack) {
  StatusFixture f;
  UpdateStatusLine(f.run);
  ASSERT_EQ(kHelpLine.size(), 61u);

  ToggleHelpLine(f.run);
  EXPECT_EQ(f.machine.Row(25), kHelpLine);
  EXPECT_TRUE(f.run.session.helpLineShown);
  // Column 61 holds the last character of the help line, hence the check of its length above.
  EXPECT_EQ(f.machine.screen().CellAt(61, 25).attribute.byte(), 0x17);
  EXPECT_EQ(f.machine.screen().windowBottom(), 24);

  // The refresh keeps the help line and draws the time to its right.
  UpdateStatusLine(f.run);
  std::string expected = kHelpLine;
  expected.resize(73, ' ');
  EXPECT_EQ(f.machine.Row(25), expected + "30:00");

  // This press draws the help line afresh, wiping the time as well, and only asks for a redraw.
  // The user line returns with the next refresh.
  ToggleHelpLine(f.run);
  EXPECT_EQ(f.machine.Row(25), kHelpLine);  // drawn again, then replaced
  EXPECT_FALSE(f.run.session.helpLineShown);
  EXPECT_TRUE(f.run.session.statusRedraw);
  UpdateStatusLine(f.run);
  EXPECT_EQ(f.machine.Row(25).substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(f.TimeShown(), "30:00");
}

TEST(ToggleHelpLine, WithTheStatusLineOffNothingReplacesIt) {
  StatusFixture f;
  f.run.session.statusLineOn = false;
  f.machine.PushExtendedKey(0x3B);  // F1
  f.machine.PushExtendedKey(0x41);  // F7
  // The key comes five seconds late, so the wait runs long enough for a refresh to draw the time
  // if the status line were on.
  f.machine.PushKeysAt(f.machine.nowMs() + 5000, "k");
  std::uint8_t key = 0;
  WaitForKey(f.run, key);
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(f.machine.Row(25), kHelpLine);
  EXPECT_EQ(f.run.session.addedMinutes, 5);
}

TEST(StatusInKeyWait, F8AtTheEdgeEndsTheSessionAtTheNextRefresh) {
  StatusFixture f(5);
  f.run.session.statusLineOn = true;
  // An ordinary key lets the first wait return after the row has been drawn with all 5 minutes.
  f.machine.PushKeys("a");
  std::uint8_t key = 0;
  WaitForKey(f.run, key);
  EXPECT_EQ(f.TimeShown(), "5:00");
  f.machine.PushExtendedKey(0x42);  // F8: nothing left
  // These keys lie a minute ahead, so the wait has to end through the time limit: 5 - 5 leaves 0.
  f.machine.PushKeysAt(f.machine.nowMs() + 60'000, "never");
  EXPECT_EQ(f.machine.RunToEnd([&] { WaitForKey(f.run, key); }), 0);
}

}  // namespace
}  // namespace quorvix::testing
