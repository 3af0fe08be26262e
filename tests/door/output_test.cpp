/*
 * Drives the door's output calls and checks where their bytes and characters end up: in the
 * recording port that stands for the caller's line, and on the machine's local screen. A fixture
 * starts as a local session, and MakeRemote must come first where a test expects output on the
 * port. f.Caller() gives the caller's view of the screen, so both sides can be compared. Session
 * flags are set directly before the call under test, and fixtures are never shared between tests
 * or cases, so sent bytes, counts and cursor start afresh.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/colours.h"
#include "door/output.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

TEST(Output, LocalSessionSendsNothingAndTestsNoCarrier) {
  DoorFixture f;
  // The session stays local, but the recording port is put in place so that a stray send or
  // carrier test would show up in it.
  f.run.serial.StandIn(&f.port);
  WriteText(f.run, "hello");
  WriteLine(f.run, "world");
  WriteChar(f.run, 'x');
  ClearToLineEnd(f.run);
  ClearScreen(f.run);
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.port.carrierTests, 0);
}

TEST(Output, BothSidesGetTheText) {
  DoorFixture f;
  f.MakeRemote();
  WriteText(f.run, "Hello");
  WriteLine(f.run, ", caller");
  WriteText(f.run, "next");
  EXPECT_EQ(f.port.sent, "Hello, caller\r\nnext");
  EXPECT_EQ(f.machine.Row(1), "Hello, caller");
  EXPECT_EQ(f.machine.Row(2), "next");
  EXPECT_EQ(f.Caller().Row(1), "Hello, caller");
  EXPECT_EQ(f.Caller().Row(2), "next");
}

TEST(Output, CarrierIsTestedOncePerTextNotPerByte) {
  DoorFixture f;
  f.MakeRemote();
  WriteText(f.run, "a long text of many bytes");
  // The count runs on through the test, so the checks read 1, 2 and 2 rather than a fresh value
  // per call.
  EXPECT_EQ(f.port.carrierTests, 1);
  WriteText(f.run, "");
  EXPECT_EQ(f.port.carrierTests, 2);  // an empty text is tested too
  WriteChar(f.run, 'x');
  EXPECT_EQ(f.port.carrierTests, 2);  // a single character is not
  EXPECT_EQ(f.port.sent, "a long text of many bytesx");
}

TEST(Output, LostCarrierEndsTheDoorBeforeSending) {
  DoorFixture f;
  f.MakeRemote();
  f.port.carrier = false;
  // RunToEnd gives the exit code when the door halts, so the 0 shows that WriteText ended the run
  // instead of returning.
  int code = f.machine.RunToEnd([&] { WriteText(f.run, "never"); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.machine.Row(2), "Carrier Dropped, returning to BBS.");
  EXPECT_EQ(f.machine.Row(1), "");  // the message is local and follows a line end
}

TEST(Output, WriteLineCutsTheJoinedTextAt255) {
  struct Case {
    std::size_t length;
    std::string tail;
  };
  // The limit covers text and line end together: 253 + 2 = 255 fits, 254 + 2 loses the line feed,
  // and 255 leaves no room for either byte.
  for (const Case& c :
       {Case{0, "\r\n"}, Case{253, "\r\n"}, Case{254, "\r"}, Case{255, ""}, Case{300, ""}}) {
    DoorFixture f;
    f.MakeRemote();
    WriteLine(f.run, std::string(c.length, 'x'));
    std::size_t kept = c.length < 255 ? c.length : 255;
    EXPECT_EQ(f.port.sent, std::string(kept, 'x') + c.tail) << c.length;
  }
}

TEST(Output, LocalScreenOffMovesTheCursorAndDrawsNothing) {
  DoorFixture f;
  f.run.session.localScreenOff = true;
  f.machine.screen().GoToXY(10, 3);
  WriteText(f.run, "abc");
  EXPECT_EQ(f.machine.screen().WhereX(), 13);
  EXPECT_EQ(f.machine.screen().WhereY(), 3);
  EXPECT_EQ(f.machine.Row(3), "");
  WriteLine(f.run, "de");
  EXPECT_EQ(f.machine.screen().WhereX(), 1);
  EXPECT_EQ(f.machine.screen().WhereY(), 4);
  EXPECT_EQ(f.machine.Row(3), "");
  // Past the window's edge the cursor stays, also when the sum wraps at 256.
  f.machine.screen().GoToXY(70, 5);
  // 70 + 20 = 90 lies beyond column 80, so the cursor does not move and the next text counts from
  // 70 again.
  WriteText(f.run, std::string(20, 'z'));
  EXPECT_EQ(f.machine.screen().WhereX(), 70);
  WriteText(f.run, std::string(190, 'z'));  // (70 + 190) mod 256 = 4
  EXPECT_EQ(f.machine.screen().WhereX(), 4);
}

TEST(Output, LocalAnsiOnShowsSequencesThroughTheInterpreter) {
  DoorFixture f;
  f.MakeRemote();
  f.run.session.localAnsiOn = true;
  WriteText(f.run, "\x1b[1;31mA");
  WriteChar(f.run, 0x1b);
  WriteChar(f.run, '[');
  WriteChar(f.run, 'C');  // one column right, split over three calls
  WriteLine(f.run, "B");
  WriteText(f.run, "C");
  EXPECT_EQ(f.port.sent, "\x1b[1;31mA\x1b[CB\r\nC");
  // A leaves the cursor in column 2 and the sequence moves it to 3, where B lands; this works only
  // if the interpreter keeps its state between calls.
  EXPECT_EQ(f.machine.Row(1), "A B");
  EXPECT_EQ(f.machine.Row(2), "C");
  EXPECT_EQ(f.machine.screen().CellAt(1, 1).attribute.byte(), 0x0C);  // light red, no ESC glyph
}

TEST(Output, LocalAnsiLineEndIsCutWithTheText) {
  // The interpreter gets the text and its line end cut at 255, as the caller does;
  // the plain console always ends the line.
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi);
    DoorFixture f;
    f.run.session.localAnsiOn = ansi;
    WriteLine(f.run, std::string(255, 'x'));  // 3 rows of 80 and 15 on the fourth
    EXPECT_EQ(f.machine.screen().WhereX(), ansi ? 16 : 1);
    EXPECT_EQ(f.machine.screen().WhereY(), ansi ? 4 : 5);
  }
}

TEST(Output, ClearScreenKeepsTheRemoteColours) {
  DoorFixture f;
  f.MakeRemote();
  SetColours(f.run, 7, 4);
  // SetColours has already sent its own sequences, so only what follows this point belongs to the
  // clear.
  std::size_t before = f.port.sent.size();
  ClearScreen(f.run);
  EXPECT_EQ(f.port.sent.substr(before), "\x1b[2J");
  EXPECT_EQ(f.run.session.currentBack, 4);
  // The caller's cell counts colours in ANSI order, where red is 1; the door and the local
  // attribute use 4, hence 4 * 16 + 7 = 0x47 below.
  EXPECT_EQ(f.Caller().Cell(40, 12).background, 1);  // cleared in red
  EXPECT_EQ(f.machine.screen().CellAt(40, 12).attribute.byte(), 0x47);
}

TEST(Output, ClearScreenWithLocalScreenOffShowsTheNotice) {
  DoorFixture f;
  f.run.session.localScreenOff = true;
  ClearScreen(f.run);
  EXPECT_EQ(f.machine.Row(12), std::string(25, ' ') + "Local screen mode turned off.");
  EXPECT_EQ(f.machine.screen().CellAt(1, 1).attribute.byte(), 0x17);  // status colours
  EXPECT_EQ(f.machine.screen().WhereX(), 1);
  EXPECT_EQ(f.machine.screen().WhereY(), 1);
}

TEST(Output, TheLocalScreenOffNoticeCentresTheTitleOnRow10) {
  struct Case {
    std::size_t titleLength;
    std::size_t column;
  };
  // The columns follow (80 - length) / 2 rounded down: 10 gives 35, 7 gives 36 and 66 gives 7. The
  // column of the empty title is not used, as row 10 then stays blank.
  for (const Case& c : {Case{0, 0}, Case{10, 35}, Case{7, 36}, Case{66, 7}}) {
    DoorFixture f;
    f.run.session.localScreenOff = true;
    f.run.session.doorTitle = std::string(c.titleLength, 'T');
    ClearScreen(f.run);
    std::string row10 = c.titleLength == 0
                            ? std::string()
                            : std::string(c.column - 1, ' ') + std::string(c.titleLength, 'T');
    EXPECT_EQ(f.machine.Row(10), row10) << c.titleLength;
    EXPECT_EQ(f.machine.Row(12), std::string(25, ' ') + "Local screen mode turned off.");
    EXPECT_EQ(f.machine.screen().WhereX(), 1);
    EXPECT_EQ(f.machine.screen().WhereY(), 1);
  }
}

TEST(Output, ClearToLineEndOnBothSides) {
  DoorFixture f;
  f.MakeRemote();
  WriteText(f.run, "abcdef");
  // Column 3 of row 1 is the c, and the clear includes the cursor's own cell, so only "ab" is
  // left.
  PlaceCursor(f.run, 3, 1);
  ClearToLineEnd(f.run);
  EXPECT_EQ(f.machine.Row(1), "ab");
  EXPECT_EQ(f.Caller().Row(1), "ab");
}

TEST(Output, ShutDownPortDrainsAndCloses) {
  DoorFixture f;
  f.MakeRemote();
  ShutDownPort(f.run);
  // The order matters: output still waiting must go out before port 2 is closed.
  EXPECT_EQ(f.port.calls, (std::vector<std::string>{"Drain", "Close 2"}));
  EXPECT_FALSE(f.run.session.portInUse);

  DoorFixture x;
  x.MakeRemote();
  // With xFossil set the port is drained but left open, because the BBS set it up and goes on
  // using it.
  x.run.session.xFossil = true;
  ShutDownPort(x.run);
  EXPECT_EQ(x.port.calls, (std::vector<std::string>{"Drain"}));
}

}  // namespace
}  // namespace quorvix::testing
