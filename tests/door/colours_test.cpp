/*
 * Checks the ANSI sequences that colour and cursor calls send to the caller, together with the
 * colours the session remembers and the attribute of the local screen. The step tables run on one
 * fixture from start to end, so the bytes a row expects depend on the colours left by the rows
 * before it. Other tests set session switches by hand to show which side each one holds back. The
 * last test reads the caller's terminal cells, to show that the sequences produce the intended
 * colours.
 */
#include <gtest/gtest.h>

#include "door/colours.h"
#include "door/output.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

struct ColourStep {
  const char* call;
  int a;
  int b;
  const char* sent;  // after the ESC byte; empty for nothing sent
  int fore;
  int back;
};

// The name in call picks the function. A name that matches none of the four runs nothing, so a
// misspelt row fails only if it expected a change.
void Apply(Run& run, const ColourStep& step) {
  std::string call = step.call;
  if (call == "fore") SetForeground(run, static_cast<std::uint8_t>(step.a));
  if (call == "back") SetBackground(run, static_cast<std::uint8_t>(step.a));
  if (call == "both") {
    SetColours(run, static_cast<std::uint8_t>(step.a), static_cast<std::uint8_t>(step.b));
  }
  if (call == "cursor") {
    PlaceCursor(run, static_cast<std::uint8_t>(step.a), static_cast<std::uint8_t>(step.b));
  }
}

void RunSteps(const std::vector<ColourStep>& steps) {
  DoorFixture f;
  f.MakeRemote();
  for (const ColourStep& step : steps) {
    // Emptied before each step so that the comparison sees this step's bytes alone; the session's
    // colours carry over.
    f.port.sent.clear();
    Apply(f.run, step);
    std::string expected = *step.sent ? "\x1b" + std::string(step.sent) : "";
    EXPECT_EQ(f.port.sent, expected) << step.call << "(" << step.a << ", " << step.b << ")";
    EXPECT_EQ(f.run.session.currentFore, step.fore) << step.call << "(" << step.a << ")";
    EXPECT_EQ(f.run.session.currentBack, step.back) << step.call << "(" << step.a << ")";
  }
}

// Bold is taken away with a reset, which also drops the background. So 13 to 3 on background 1
// sends 0;36;44, while 5 to 13 just adds 1;35. Blue is 1 in PC colours but 4 in ANSI, hence 44.
// The cursor call takes the column first but sends the row first.
TEST(Colours, WorkedSequencesFromSevenOnZero) {
  RunSteps({
      {"fore", 14, 0, "[1;33m", 14, 0},
      {"fore", 5, 0, "[0;35m", 5, 0},
      {"back", 1, 0, "[44m", 5, 1},
      {"fore", 13, 0, "[1;35m", 13, 1},
      {"fore", 3, 0, "[0;36;44m", 3, 1},
      {"both", 7, 0, "[0m", 7, 0},
      {"both", 28, 4, "[1;5;31;41m", 28, 4},
      {"both", 2, 0, "[0;32m", 2, 0},
      {"cursor", 57, 12, "[12;57f", 2, 0},
  });
}

// In a foreground number 8 stands for bright and 16 for blinking, so 28 is 16 + 8 + 4, bright
// blinking red. An attribute that is added needs no reset, as in 12 to 28; one that is lost, as in
// 20 to 12, does.
TEST(Colours, PrefixTableAndResets) {
  RunSteps({
      {"fore", 7, 0, "", 7, 0},          // already current: nothing
      {"fore", 40, 0, "", 7, 0},         // out of range: ignored
      {"back", 8, 0, "", 7, 0},          // out of range: ignored
      {"both", 7, 9, "", 7, 0},          // either out of range: ignored
      {"fore", 20, 0, "[5;31m", 20, 0},  // normal to blinking
      {"fore", 12, 0, "[0;1;31m", 12, 0},
      {"fore", 28, 0, "[5;31m", 28, 0},  // bright to bright blinking
      {"fore", 7, 0, "[0m", 7, 0},       // 7 on 0 is always the reset
      {"fore", 16, 0, "[5;30m", 16, 0},
      {"fore", 24, 0, "[1;30m", 24, 0},  // blinking to bright blinking
      {"back", 2, 0, "[42m", 24, 2},
      {"fore", 8, 0, "[0;1;30;42m", 8, 2},  // a reset brings the background back
      {"back", 0, 0, "[40m", 8, 0},         // 0 with another foreground
      {"both", 7, 3, "[0;37;46m", 7, 3},
      {"back", 0, 0, "[0m", 7, 0},  // 0 under foreground 7
      {"both", 1, 5, "[34;45m", 1, 5},
      {"both", 1, 6, "[43m", 1, 6},    // same foreground: only the background
      {"both", 9, 6, "[1;34m", 9, 6},  // same background: only the foreground
  });
}

TEST(Colours, LocalSideFollowsAndMonoKeepsTheScreen) {
  DoorFixture f;
  f.MakeRemote();
  SetColours(f.run, 14, 1);
  EXPECT_EQ(f.machine.screen().attribute().byte(), 0x1E);
  // The current colour is not sent again, even when the local colour was changed meanwhile.
  SetLocalForeground(f.run, 2);
  f.port.sent.clear();
  SetForeground(f.run, 14);
  EXPECT_EQ(f.port.sent, "");
  EXPECT_EQ(f.machine.screen().attribute().byte(), 0x12);

  DoorFixture mono;
  mono.MakeRemote();
  // Without local colour the attribute stays 0x07, but the wanted pair is still recorded and still
  // sent.
  mono.run.session.localColour = false;
  SetColours(mono.run, 28, 4);
  EXPECT_EQ(mono.machine.screen().attribute().byte(), 0x07);
  EXPECT_EQ(mono.run.session.localFore, 28);
  EXPECT_EQ(mono.run.session.localBack, 4);
  EXPECT_EQ(mono.port.sent, "\x1b[1;5;31;41m");
}

TEST(Colours, BlinkingForegroundShowsBlinkingLocally) {
  DoorFixture f;
  SetForeground(f.run, 28);
  // 28 is 16 + 12: the 16 becomes bit 7 of the attribute, 0x80, and 12 stays as 0x0C.
  EXPECT_EQ(f.machine.screen().attribute().byte(), 0x8C);
}

TEST(Colours, LocalScreenOffLeavesLocalColoursButMovesCursor) {
  DoorFixture f;
  f.MakeRemote();
  f.run.session.localScreenOff = true;
  SetColours(f.run, 14, 1);
  EXPECT_EQ(f.machine.screen().attribute().byte(), 0x07);
  EXPECT_EQ(f.port.sent, "\x1b[1;33;44m");
  PlaceCursor(f.run, 10, 5);
  EXPECT_EQ(f.machine.screen().WhereX(), 10);
  EXPECT_EQ(f.machine.screen().WhereY(), 5);
}

TEST(Colours, LocalSessionSendsNothingButKeepsState) {
  DoorFixture f;
  SetColours(f.run, 13, 2);
  PlaceCursor(f.run, 3, 4);
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.port.carrierTests, 0);
  EXPECT_EQ(f.run.session.currentFore, 13);
  EXPECT_EQ(f.run.session.currentBack, 2);
}

TEST(Colours, NumberText) {
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-32768), "-32768");
  EXPECT_EQ(NumberText(32767), "32767");
}

TEST(Colours, CallerSeesTheColoursOnARealTerminal) {
  DoorFixture f;
  f.MakeRemote();
  PlaceCursor(f.run, 5, 3);
  SetColours(f.run, 14, 1);
  SendRemote(f.run, "A");
  SetForeground(f.run, 5);
  SendRemote(f.run, "B");
  SetForeground(f.run, 28);
  SendRemote(f.run, "C");
  CallerScreen& caller = f.Caller();
  // Each character moves the cursor on by one, so A, B and C stand in columns 5, 6 and 7. The
  // cells hold ANSI colour numbers, not PC ones.
  CallerCell a = caller.Cell(5, 3), b = caller.Cell(6, 3), c = caller.Cell(7, 3);
  EXPECT_EQ(a.character, 'A');
  EXPECT_EQ(a.foreground, 3);  // yellow is bold brown
  EXPECT_TRUE(a.bold);
  EXPECT_EQ(a.background, 4);  // blue
  EXPECT_EQ(b.foreground, 5);
  EXPECT_FALSE(b.bold);
  EXPECT_EQ(b.background, 4);  // the reset put the background back
  EXPECT_EQ(c.foreground, 1);
  EXPECT_TRUE(c.bold);
  EXPECT_TRUE(c.blink);
}

}  // namespace
}  // namespace quorvix::testing
