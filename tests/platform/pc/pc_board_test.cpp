/*
 * Checks two things about the fake machine's board: which INT 14h resident a DOOR_INT14 value
 * loads in place of the configured one, and that output gathered by the FOSSIL reaches the line
 * once the machine waits. Both tests walk a table, and each row builds its own FakeMachine, so no
 * state passes between rows. The line is wired to COM1 before the resident is loaded, because the
 * FOSSIL gives its init signature only for a port with a line.
 */
#include "platform/pc/pc_board.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/fake_machine.h"

namespace quorvix::testing {
namespace {

// Whether the FOSSIL answers its init on COM1.
bool FossilAnswers(FakeMachine& machine) {
  Registers r;
  r.ax = 0x0400;
  machine.Intr(0x14, r);
  // An unanswered call counts as false too, since AX then still holds 0400h.
  return r.ax == 0x1954;
}

TEST(PcBoard, DoorInt14ChoosesTheResident) {
  struct Case {
    std::string value;
    SerialResident configured;
    SerialResident loaded;
    bool problem;
  };
  // Unset and auto keep the configured resident, and a name overrides it in any letter case. An
  // unknown word, or one with a leading space, loads none instead of falling back.
  for (const Case& c : {
           Case{"", SerialResident::kFossil, SerialResident::kFossil, false},
           Case{"", SerialResident::kDigi, SerialResident::kDigi, false},
           Case{"auto", SerialResident::kFossil, SerialResident::kFossil, false},
           Case{"AUTO", SerialResident::kDigi, SerialResident::kDigi, false},
           Case{"fossil", SerialResident::kDigi, SerialResident::kFossil, false},
           Case{"Fossil", SerialResident::kFossil, SerialResident::kFossil, false},
           Case{"digi", SerialResident::kFossil, SerialResident::kDigi, false},
           Case{"none", SerialResident::kFossil, SerialResident::kNone, false},
           Case{"NONE", SerialResident::kDigi, SerialResident::kNone, false},
           Case{"x00", SerialResident::kFossil, SerialResident::kNone, true},
           Case{" fossil", SerialResident::kFossil, SerialResident::kNone, true},
       }) {
    SCOPED_TRACE("DOOR_INT14=" + c.value);
    FakeMachine machine;
    machine.WireLine(1);
    // An empty value leaves the variable unset, so those rows do not cover one set to empty text.
    if (!c.value.empty()) machine.SetEnv("DOOR_INT14", c.value);
    EXPECT_FALSE(FossilAnswers(machine));  // nothing before the start-up loads it
    const std::string problem = machine.LoadSerialResident(c.configured);
    EXPECT_EQ(machine.board().int14Resident(), c.loaded);
    // The DigiBoard resident is not built yet: it answers nothing.
    EXPECT_EQ(FossilAnswers(machine), c.loaded == SerialResident::kFossil);
    EXPECT_EQ(problem.empty(), !c.problem);
    if (c.problem) {
      EXPECT_EQ(problem, "DOOR_INT14=" + c.value + " is none of auto, fossil, digi and none");
    }
  }
}

// What the FOSSIL gathered leaves at the start of every wait of the machine.
TEST(PcBoard, GatheredOutputLeavesWhenTheMachineWaits) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&, Line&)> wait;
  };
  for (const Case& c : {
           Case{"delay", [](FakeMachine&m, Line&) { m.Delay(5); }},
           Case{"idle", [](FakeMachine&m, Line&) { m.WaitForInput(5); }},
           Case{"line room", [](FakeMachine&m, Line&l) { m.WaitForLineRoom(l, 5); }},
           Case{"local key",
                [](FakeMachine&m, Line&) {
                  // The key comes 5 ms later, so ReadKey has to wait for it.
                  m.PushKeysAt(m.nowMs() + 5, "k");
                  m.ReadKey();
                }},
       }) {
    SCOPED_TRACE(c.name);
    FakeMachine machine;
    ScriptedLine& line = machine.WireLine(1);
    machine.LoadSerialResident(SerialResident::kFossil);
    Registers r;
    r.ax = 0x0141;  // 'A'
    machine.Intr(0x14, r);
    // Still nothing on the line, so the wait below must be what sends the byte.
    EXPECT_EQ(line.sent, "");
    c.wait(machine, line);
    EXPECT_EQ(line.sent, "A");
  }
}

}  // namespace
}  // namespace quorvix::testing
