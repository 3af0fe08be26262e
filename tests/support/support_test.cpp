/*
 * Checks the text, file and cursor helpers through a run bound to a fake machine. The cursor tests
 * swap the machine's video interrupt handlers before the run is made, then read the resulting
 * shape from its screen. The last test reads the machine's interrupt log instead, so it pins the
 * order of the calls as well as their result.
 */
#include "support/support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/scratch_fifo.h"
#include "run.h"

namespace quorvix::testing {
namespace {

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase(""), "");
  EXPECT_EQ(UpperCase("abc"), "ABC");
  EXPECT_EQ(UpperCase("z9 ;{}\x84\x81\xA4"), "Z9 ;{}\x84\x81\xA4");
}

TEST(FileExists, TrueForAFileAndLeavesNothingOpen) {
  FakeMachine machine;
  quorvix::Run run(machine);
  machine.WriteFile("screen.ans", "x");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileExists(run, "C:\\SCREEN.ANS"));
  EXPECT_FALSE(FileExists(run, "C:\\NONE.ANS"));
  EXPECT_FALSE(FileExists(run, "C:\\NOFOLDER\\NONE.ANS"));
  EXPECT_FALSE(FileExists(run, "C:\\"));
  // A pipe has a directory entry but is no regular file, and opening one to read can block until a
  // writer comes.
  ScratchFifo fifo(machine.root() / "pipe.ans");
  EXPECT_FALSE(FileExists(run, "C:\\PIPE.ANS"));
}

// Makes the fake machine's video BIOS answer as an older adapter.
void AnswerAs(FakeMachine& machine, bool ega, std::uint8_t egaMono, std::uint16_t equipment,
              std::uint16_t fontHeight) {
  // The old handler is captured by value, so it outlives this function and still serves the calls
  // not answered below, such as setting the cursor shape.
  InterruptHandler vga = machine.GetIntVec(0x10);
  machine.SetIntVec(0x10, [=](Registers& r) {
    if (r.ah() == 0x12 && r.bl() == 0x10) {
      // Without an EGA the registers go back untouched: BL still holds 0x10, which tells the
      // caller that nobody answered.
      if (ega) r.set_bh(egaMono);
      if (ega) r.set_bl(3);
      return;
    }
    if (r.ax == 0x1130) {
      r.cx = fontHeight;
      return;
    }
    vga(r);
  });
  machine.SetIntVec(0x11, [=](Registers& r) { r.ax = equipment; });
}

TEST(Cursor, NormalCursorCoversTheTwoLowestScanLines) {
  struct Case {
    const char* adapter;
    bool ega;
    std::uint8_t egaMono;
    std::uint16_t equipment;
    std::uint16_t font;
    std::uint8_t start, end;
  };
  // The shape is font height minus 2 to height minus 1: 16 lines give 14 and 15, 14 give 12 and
  // 13, 8 give 6 and 7.
  for (const Case& c : {
           Case{"VGA (built in)", true, 0, 0, 0, 14, 15},
           Case{"EGA colour", true, 0, 0x20, 14, 12, 13},
           Case{"EGA mono", true, 1, 0x30, 14, 12, 13},
           Case{"CGA 80x25", false, 0, 0x20, 0, 6, 7},
           Case{"CGA 40x25", false, 0, 0x10, 0, 6, 7},
           Case{"no start-up mode", false, 0, 0x00, 0, 6, 7},
           Case{"monochrome", false, 0, 0x30, 0, 12, 13},
       }) {
    FakeMachine machine;
    if (std::string(c.adapter) != "VGA (built in)") {
      AnswerAs(machine, c.ega, c.egaMono, c.equipment, c.font);
    }
    quorvix::Run run(machine);
    HideCursor(run);
    EXPECT_TRUE(machine.screen().cursorHidden()) << c.adapter;
    ShowNormalCursor(run);
    EXPECT_FALSE(machine.screen().cursorHidden()) << c.adapter;
    EXPECT_EQ(machine.screen().cursorStart(), c.start) << c.adapter;
    EXPECT_EQ(machine.screen().cursorEnd(), c.end) << c.adapter;
  }
}

TEST(Cursor, TheVideoBiosCallsOnAVga) {
  FakeMachine machine;
  quorvix::Run run(machine);
  HideCursor(run);
  ShowNormalCursor(run);
  std::vector<std::pair<int, int>> calls;  // interrupt number, AX
  for (const FakeMachine::InterruptCall& call : machine.interrupts()) {
    calls.emplace_back(call.number, call.in.ax);
  }
  // Hide; then the height twice, each time the EGA test, its repeat and the font call.
  const std::vector<std::pair<int, int>> expected = {{0x10, 0x0100}, {0x10, 0x1200}, {0x10, 0x1200},
                                                     {0x10, 0x1130}, {0x10, 0x1200}, {0x10, 0x1200},
                                                     {0x10, 0x1130}, {0x10, 0x0100}};
  // Stops the test on a mismatch, because the indexes up to 7 below need all eight calls.
  ASSERT_EQ(calls, expected);
  const auto& log = machine.interrupts();
  // Bit 5 of CH, the start line, switches the cursor off.
  EXPECT_EQ(log[0].in.cx, 0x2000);
  EXPECT_EQ(log[1].in.bx, 0x0010);
  EXPECT_EQ(log[3].in.bx >> 8, 0);  // BH = 0: the font in use
  EXPECT_EQ(log[7].in.cx, 0x0E0F);
}

}  // namespace
}  // namespace quorvix::testing
