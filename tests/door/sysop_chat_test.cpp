/*
 * Plays a chat between sysop and caller from scripted keys and compares rows 19 to 24 on the local
 * screen and on the caller's. Keys from both sides go through one key wait into the same area,
 * coloured by who typed. Most scripts stop without Escape, so the wait runs dry and the area can
 * be examined as the chat left it. The area is reused in two halves of three rows, and long lines
 * break after column 75 with the unfinished word carried down. Clearing lines and ejecting the
 * caller, which the chat also leads to, are tested directly at the end.
 */
#include "door/sysop_chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/colours.h"
#include "door/keys.h"
#include "door/output.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

// Kept as a string, not a char, so that + joins it with the expected text of a row.
const std::string kMark = "\xAF";
const std::string kBanner = " The SYSOP wants to chat with you.       [ESC] to exit.";

// A remote session in which a key wait gives up quickly once the script is used up.
struct ChatFixture : DoorFixture {
  // The caller's screen can be compared only when output goes to the port, so the session is made
  // remote first.
  ChatFixture() {
    MakeRemote();
    machine.set_idleLimitMs(1000);
  }

  // Runs the chat over the scripted keys; false when it still waits for a key.
  bool Chat() {
    // Escape makes SysopChat return. An ended session is not caught here, so a test that expects
    // one uses RunToEnd instead.
    try {
      SysopChat(run);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  // Rows 19 to 24, the same on both screens.
  void ExpectChatArea(const std::vector<std::string>& rows) {
    // The vector must hold six rows, since the index is not checked.
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(machine.Row(19 + i), rows[static_cast<std::size_t>(i)]) << "local row " << 19 + i;
      EXPECT_EQ(Caller().Row(19 + i), rows[static_cast<std::size_t>(i)]) << "caller row " << 19 + i;
    }
  }
};

TEST(SysopChat, OpensWithTheBrownBannerAndAPromptMark) {
  ChatFixture f;
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kBanner, kMark, "", "", "", ""});
  for (int column : {1, 40, 80}) {
    // 0x60 is black on background 6. The PC and ANSI colour numbers have the red and blue bits
    // swapped, so brown, 6 here, is 3 on the caller's side.
    EXPECT_EQ(f.machine.screen().CellAt(column, 19).attribute.byte(), 0x60) << column;
    EXPECT_EQ(f.Caller().Cell(column, 19).background, 3) << column;  // ANSI brown
  }
  EXPECT_EQ(f.machine.screen().WhereX(), 2);
  EXPECT_EQ(f.machine.screen().WhereY(), 20);
}

TEST(SysopChat, EscapeFromEitherSideEndsItAndClearsTheArea) {
  for (bool callerTypes : {false, true}) {
    ChatFixture f;
    PlaceCursor(f.run, 1, 5);
    WriteText(f.run, "keep me");
    if (callerTypes) {
      f.port.PushInput("hello\x1b");
    } else {
      f.machine.PushKeys("hello\x1b");
    }
    EXPECT_TRUE(f.Chat());
    // The banner goes too, while row 5 above the area keeps its text on both sides.
    f.ExpectChatArea({"", "", "", "", "", ""});
    EXPECT_EQ(f.machine.Row(5), "keep me");
    EXPECT_EQ(f.Caller().Row(5), "keep me");
    EXPECT_EQ(f.run.session.currentFore, 7);
    EXPECT_EQ(f.run.session.currentBack, 0);
  }
}

TEST(SysopChat, ColoursShowWhoTyped) {
  ChatFixture f;
  f.port.PushInput("c");
  // The delay fixes the order: the caller's letter is taken first and stands in column 2, the
  // sysop's in column 3.
  f.machine.PushKeysAt(f.machine.nowMs() + 100, "s");
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kBanner, kMark + "cs", "", "", "", ""});
  EXPECT_EQ(f.machine.screen().CellAt(2, 20).attribute.byte(), 0x0E);  // caller: yellow
  EXPECT_EQ(f.machine.screen().CellAt(3, 20).attribute.byte(), 0x0B);  // sysop: light cyan
  CallerCell caller = f.Caller().Cell(2, 20);
  CallerCell sysop = f.Caller().Cell(3, 20);
  // Colour 14 is 8 + 6, sent as bold with ANSI 3. Colour 11 is 8 + 3, sent as bold with ANSI 6.
  EXPECT_EQ(caller.foreground, 3);
  EXPECT_TRUE(caller.bold);
  EXPECT_EQ(sysop.foreground, 6);
  EXPECT_TRUE(sysop.bold);
}

TEST(SysopChat, ReturnUsesTheAreaInTwoHalves) {
  ChatFixture f;
  f.machine.PushKeys("l1\r");
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kBanner, kMark + "l1", kMark, "", "", ""});

  ChatFixture g;
  // The lines l1 to l5 fill rows 20 to 24. The fifth Return clears rows 19 to 21 and sets a new
  // mark on row 19, leaving l3 to l5 readable below.
  g.machine.PushKeys("l1\rl2\rl3\rl4\rl5\r");
  EXPECT_FALSE(g.Chat());
  // Row 24 full: the upper half, banner included, starts again.
  g.ExpectChatArea({kMark, "", "", kMark + "l3", kMark + "l4", kMark + "l5"});

  ChatFixture h;
  // l6 to l8 take rows 19 to 21. The next Return enters row 22 and clears rows 22 to 24, so the
  // three newest lines stay above.
  h.machine.PushKeys("l1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\r");
  EXPECT_FALSE(h.Chat());
  // Reaching row 22 again clears the lower half.
  h.ExpectChatArea({kMark + "l6", kMark + "l7", kMark + "l8", kMark, "", ""});
  EXPECT_EQ(h.machine.screen().WhereY(), 22);
  EXPECT_EQ(h.machine.screen().WhereX(), 2);
}

TEST(SysopChat, ALineBreakOnTheLastRowStartsTheUpperHalfWithoutALineEnd) {
  ChatFixture f;
  // Four Returns bring the cursor to row 24. The mark and 74 letters fill it to column 75, and the
  // other 6 follow a new mark on row 19. A line end on row 24, the bottom of the window, would
  // scroll the area.
  f.machine.PushKeys("a\rb\rc\rd\r" + std::string(80, 'x'));
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kMark + std::string(6, 'x'), "", "", kMark + "c", kMark + "d",
                    kMark + std::string(74, 'x')});
  EXPECT_EQ(f.machine.screen().WhereY(), 19);
  EXPECT_EQ(f.machine.screen().WhereX(), 8);
}

TEST(SysopChat, BackspaceErasesAlsoThePromptMark) {
  ChatFixture f;
  f.machine.PushKeys("ab\b");
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kBanner, kMark + "a", "", "", "", ""});
  ChatFixture g;
  g.machine.PushKeys("\b");
  EXPECT_FALSE(g.Chat());
  // The prompt gives no lower limit: a backspace on an empty line takes the mark in column 1.
  g.ExpectChatArea({kBanner, "", "", "", "", ""});
}

TEST(SysopChat, ALineWithoutSpacesBreaksAfterColumn75) {
  ChatFixture f;
  f.machine.PushKeys(std::string(80, 'x'));
  EXPECT_FALSE(f.Chat());
  // The mark counts as a column, so 74 letters fit. The rest goes on in the next row without a
  // mark, unlike after Return.
  f.ExpectChatArea({kBanner, kMark + std::string(74, 'x'), std::string(6, 'x'), "", "", ""});
}

TEST(SysopChat, TheUnfinishedWordIsCarriedToTheNextLine) {
  std::string words;
  for (int i = 0; i < 12; ++i) words += "aaaa ";  // the cursor stands at column 62
  // A backspace takes its character out of the carried word as well.
  for (const char* typed : {"carriedwordxyz!", "carriedx\bwordxyz!"}) {
    ChatFixture f;
    f.machine.PushKeys(words + typed);
    EXPECT_FALSE(f.Chat());
    // The word fills columns 62 to 75 with 14 letters, is erased there and written again on row
    // 21, where the "!" follows. Its row has no trailing blank to compare, so the last one of the
    // words is cut off.
    f.ExpectChatArea(
        {kBanner, kMark + words.substr(0, words.size() - 1), "carriedwordxyz!", "", "", ""});
    EXPECT_EQ(f.machine.screen().WhereX(), 16) << typed;
  }
}

TEST(SysopChat, ACarriedWordThatPassesColumn75AgainBreaksWithoutErasing) {
  ChatFixture f;
  // The mark, "hello" and a blank take 7 columns, so 68 letters reach column 75 and are carried
  // down. Another 7 fill row 21. The word now covers the whole line, so it stays and "z" starts
  // row 22.
  f.machine.PushKeys("hello " + std::string(68 + 7, 'w') + "z");
  EXPECT_FALSE(f.Chat());
  f.ExpectChatArea({kBanner, kMark + "hello", std::string(75, 'w'), "z", "", ""});
}

TEST(SysopChat, WordCarryWorksWithTheLocalScreenOff) {
  // The local cursor only moves right then, whatever the keys; the erase
  // still stops, and the caller sees the same chat.
  ChatFixture f;
  f.run.session.localScreenOff = true;
  f.machine.PushKeys("hello " + std::string(100, 'w'));
  EXPECT_FALSE(f.Chat());
  std::vector<std::string> rows = {
      kBanner, kMark + "hello", std::string(75, 'w'), std::string(25, 'w'), "", ""};
  // Only the caller's rows are compared, because the local cursor does not follow the chat in this
  // mode. Of the 100 letters, 75 fill row 21 and 25 remain.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f.Caller().Row(19 + i), rows[static_cast<std::size_t>(i)]) << 19 + i;
  }
}

TEST(SysopChat, OtherSysopKeysWorkInsideTheChat) {
  ChatFixture f;
  f.machine.PushKeys("a");
  f.machine.PushExtendedKey(0x3B);  // F1
  f.machine.PushExtendedKey(0x41);  // F7
  f.machine.PushKeys("b");
  EXPECT_FALSE(f.Chat());
  // The function keys are used up inside the key wait and leave no character between the two
  // letters.
  f.ExpectChatArea({kBanner, kMark + "ab", "", "", "", ""});
  EXPECT_EQ(f.machine.Row(25).substr(0, 16), " F1=Help Toggle ");
  EXPECT_EQ(f.run.session.addedMinutes, 5);

  ChatFixture g;
  g.machine.PushKeys("a");
  g.machine.PushExtendedKey(0x44);  // F10
  // F10 ends the session instead of leaving the chat, so the exit code is checked rather than the
  // return from Chat.
  EXPECT_EQ(g.machine.RunToEnd([&] { SysopChat(g.run); }), 0);
  EXPECT_NE(g.port.sent.find("The SYSOP has terminated"), std::string::npos);
}

TEST(ClearLines, ClearsFromTheColumnOnBothSides) {
  ChatFixture f;
  for (int row = 2; row <= 4; ++row) {
    PlaceCursor(f.run, 1, static_cast<std::uint8_t>(row));
    WriteText(f.run, "0123456789");
  }
  // The order is column, first row, last row. Clearing runs from column 5 to the end of the line,
  // so four characters stay.
  ClearLines(f.run, 5, 2, 3);
  for (int row = 2; row <= 3; ++row) {
    EXPECT_EQ(f.machine.Row(row), "0123") << row;
    EXPECT_EQ(f.Caller().Row(row), "0123") << row;
  }
  EXPECT_EQ(f.machine.Row(4), "0123456789");
  std::size_t sent = f.port.sent.size();
  ClearLines(f.run, 1, 4, 3);  // first after last: nothing
  EXPECT_EQ(f.port.sent.size(), sent);
  EXPECT_EQ(f.machine.Row(4), "0123456789");
}

TEST(EjectCaller, WritesTheMessageThenPausesBetweenTwoTimeSlices) {
  DoorFixture f;
  f.MakeRemote();
  std::vector<std::size_t> delaysAtSlice;
  // Interrupt 28h is the DOS idle call. The handler notes how many delays have run at each call,
  // so {0, 1} proves one call before the pause and one after it.
  f.machine.SetIntVec(0x28,
                      [&](Registers&) { delaysAtSlice.push_back(f.machine.delays().size()); });
  EjectCaller(f.run);
  const std::string text = "The SYSOP has terminated this Proggi and is returning you to the BBS!";
  // Two line ends from the top row put the message on row 3; bold with 37 is bright white, 0x0F
  // locally.
  EXPECT_EQ(f.port.sent, "\r\n\r\n\x1b[1;37m" + text);
  EXPECT_EQ(f.machine.Row(3), text);
  EXPECT_EQ(f.Caller().Row(3), text);
  EXPECT_EQ(f.machine.screen().CellAt(1, 3).attribute.byte(), 0x0F);
  EXPECT_EQ(f.machine.delays(), std::vector<std::uint32_t>{500});
  EXPECT_EQ(delaysAtSlice, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace quorvix::testing
