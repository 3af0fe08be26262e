/*
 * Runs the multitasker detection, the query for a RIP terminal and the start-up report against a
 * fake machine and port. The machine logs each interrupt with its input registers, so the tests
 * can compare the order and number of calls as well as the result left in the run's surroundings.
 * DetectRip is judged by the bytes sent, the delays asked for and the characters left unread;
 * ReportMultitasker by the screen rows and by the interrupts that give up the processor. Time is
 * virtual, which makes the waits exact.
 */
#include "door/detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fakes/door_fixture.h"
#include "platform/pc/pc_services.h"
#include "serial/port_switch.h"

namespace quorvix::testing {
namespace {

// What the fake machine answers to the detection calls.
struct Host {
  const char* name;
  std::uint8_t dosMajor;
  std::uint8_t dosMinor;
  bool desqview;
  std::uint8_t windowsAnswer;  // AL of INT 2Fh, AX = 1600h
  std::uint16_t trueVersion;   // BX of INT 21h, AX = 3306h
};

// Replaces the handlers of INT 21h and 2Fh, so it must run before the detection. Each handler
// keeps its own copy of host, and a call it does not know returns with the registers unchanged.
// The DESQview question is DOS's set-date call with the letters DESQ as an impossible date: plain
// DOS refuses it with AL = FFh.
void Install(FakeMachine& machine, const Host& host) {
  machine.SetIntVec(0x21, [host](Registers& r) {
    if (r.ax == 0x3000) {
      r.set_al(host.dosMajor);
      r.set_ah(host.dosMinor);
    } else if (r.ax == 0x3306) {
      r.bx = host.trueVersion;
    } else if (r.ax == 0x2B01 && r.cx == 0x4445 && r.dx == 0x5351) {
      r.set_al(host.desqview ? 0x00 : 0xFF);
    }
  });
  machine.SetIntVec(0x2F, [host](Registers& r) {
    if (r.ax == 0x1600) r.set_al(host.windowsAnswer);
  });
}

using Calls = std::vector<std::pair<int, int>>;  // interrupt number, AX

// Takes AX as it was on entry, before the handler put its answer there. Comparing the whole list
// also catches a call that should not have been made.
Calls CallsMade(const FakeMachine& machine) {
  Calls calls;
  for (const FakeMachine::InterruptCall& call : machine.interrupts()) {
    calls.emplace_back(call.number, call.in.ax);
  }
  return calls;
}

// The order of the questions: DOS version, DESQview, Windows, true DOS version. An early answer
// ends the list sooner.
const Calls kAllFour = {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}, {0x21, 0x3306}};
// The true version is not asked when Windows has answered, or when the DOS major version is one
// such as 4 or 30.
const Calls kUpToWindows = {{0x21, 0x3000}, {0x21, 0x2B01}, {0x2F, 0x1600}};

TEST(DetectMultitasker, TheEmulatedDosIsDos5OrLater) {
  DoorFixture f;
  SupportInit(f.run);
  const Surroundings& s = f.run.surroundings;
  EXPECT_EQ(s.multitasker, kDos5Network);  // the start-up makes it 6 without /W
  EXPECT_EQ(s.dosMajor, 6);
  EXPECT_EQ(s.dosMinor, 22);
  EXPECT_EQ(s.os2Code, 0);
  EXPECT_FALSE(s.onDesqview || s.onOs2 || s.onWindows || s.onWindowsNt);
  EXPECT_EQ(CallsMade(f.machine), kAllFour);
  // Entry 1 is the DESQview question. CallsMade keeps AX alone, so CX and DX are checked here.
  const Registers& desqview = f.machine.interrupts()[1].in;
  EXPECT_EQ(desqview.cx, 0x4445);
  EXPECT_EQ(desqview.dx, 0x5351);
}

TEST(DetectMultitasker, EachKindOfSurroundings) {
  struct Case {
    Host host;
    MultitaskerKind kind;
    std::uint16_t os2Code;
    bool desqview, os2, windows, windowsNt;
    Calls calls;
  };
  // The rows fix which answer wins. DOS major 10 or 20 means OS/2, and os2Code is a tenth of it;
  // the DESQview and Windows answers in those rows must go unasked. DESQview in turn ends the
  // search before Windows. The Windows answers 00h, 01h, 80h and FFh count as no Windows. A true
  // version of 0x3205 is 5.50, with the minor number in the high byte, and marks Windows NT, but
  // DOS 4.01 is not asked for it and stays without a multitasker.
  const Case cases[] = {
      {{"DESQview", 6, 22, true, 0x00, 0x1606},
       kDesqview,
       0,
       true,
       false,
       false,
       false,
       {{0x21, 0x3000}, {0x21, 0x2B01}}},
      {{"Windows 3.1", 6, 22, false, 0x03, 0x1606},
       kWindows,
       0,
       false,
       false,
       true,
       false,
       kUpToWindows},
      {{"Windows/386 2.x (01h)", 6, 22, false, 0x01, 0x1606},
       kDos5Network,
       0,
       false,
       false,
       false,
       false,
       kAllFour},
      {{"Windows/386 2.x (FFh)", 6, 22, false, 0xFF, 0x1606},
       kDos5Network,
       0,
       false,
       false,
       false,
       false,
       kAllFour},
      {{"no enhanced Windows (80h)", 6, 22, false, 0x80, 0x1606},
       kDos5Network,
       0,
       false,
       false,
       false,
       false,
       kAllFour},
      {{"OS/2 1.x", 10, 30, true, 0x03, 0x1606},
       kOs2,
       1,
       false,
       true,
       false,
       false,
       {{0x21, 0x3000}}},
      {{"OS/2 2.x", 20, 30, true, 0x03, 0x1606},
       kOs2,
       2,
       false,
       true,
       false,
       false,
       {{0x21, 0x3000}}},
      {{"Windows NT", 5, 0, false, 0x00, 0x3205},
       kWindowsNt,
       0,
       false,
       false,
       false,
       true,
       kAllFour},
      {{"DOS 5.0", 5, 0, false, 0x00, 0x0005},
       kDos5Network,
       0,
       false,
       false,
       false,
       false,
       kAllFour},
      {{"DOS 4.01", 4, 1, false, 0x00, 0x3205},
       kNoMultitasker,
       0,
       false,
       false,
       false,
       false,
       kUpToWindows},
      {{"DOS 6.22", 6, 22, false, 0x00, 0x1606},
       kDos5Network,
       0,
       false,
       false,
       false,
       false,
       kAllFour},
      {{"DOS 30", 30, 0, false, 0x00, 0x0006},
       kNoMultitasker,
       0,
       false,
       false,
       false,
       false,
       kUpToWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.name);
    DoorFixture f;
    Install(f.machine, c.host);
    // Values a second detection must clear.
    f.run.surroundings.multitasker = kDos5;
    f.run.surroundings.onWindowsNt = true;
    DetectMultitasker(f.run);
    const Surroundings& s = f.run.surroundings;
    EXPECT_EQ(s.multitasker, c.kind);
    EXPECT_EQ(s.dosMajor, c.host.dosMajor);
    EXPECT_EQ(s.dosMinor, c.host.dosMinor);
    EXPECT_EQ(s.os2Code, c.os2Code);
    EXPECT_EQ(s.onDesqview, c.desqview);
    EXPECT_EQ(s.onOs2, c.os2);
    EXPECT_EQ(s.onWindows, c.windows);
    EXPECT_EQ(s.onWindowsNt, c.windowsNt);
    EXPECT_EQ(CallsMade(f.machine), c.calls);
  }
}

// The same two calls, 101Ah and 1025h, must enclose whatever function is asked for, be it 1000h
// for the pause or the 1234h passed in. Without the second one the program would stay on the
// DESQview stack.
TEST(DesqviewPause, GivesUpTheSliceBetweenTheStackSwitches) {
  DoorFixture f;
  DesqviewPause(f.run);
  EXPECT_EQ(CallsMade(f.machine), (Calls{{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}));
  DoorFixture g;
  DesqviewApiCall(g.run, 0x1234);
  EXPECT_EQ(CallsMade(g.machine), (Calls{{0x15, 0x101A}, {0x15, 0x1234}, {0x15, 0x1025}}));
}

// --- The RIP query ----------------------------------------------------------

const std::string kQuery = "\x1b[0;30m\r\n\x1b[!";

// The delays expected of one query: 222 ms once, then 2 ms for each poll that found nothing. The
// braces make a vector with the one element 222; parentheses would make 222 zeros.
std::vector<std::uint32_t> RipDelays(int polls) {
  std::vector<std::uint32_t> delays{222};
  delays.insert(delays.end(), static_cast<std::size_t>(polls), 2);
  return delays;
}

int IdleCalls(const FakeMachine& machine) {
  int count = 0;
  for (const FakeMachine::InterruptCall& call : machine.interrupts()) count += call.number == 0x28;
  return count;
}

// Reading uses the input up, so a second call would return an empty text.
std::string Remaining(Run& run) {
  std::string rest;
  while (run.serial.PortDataWaiting()) {
    std::uint8_t c = 0;
    run.serial.PortReceiveByte(c);
    rest.push_back(static_cast<char>(c));
  }
  return rest;
}

TEST(DetectRip, ALocalSessionAsksNothing) {
  DoorFixture f;
  // The fake port is put in place although the session is local, so a byte sent by mistake would
  // be seen.
  f.run.serial.StandIn(&f.port);
  EXPECT_FALSE(DetectRip(f.run));
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.port.carrierTests, 0);
  EXPECT_TRUE(f.machine.delays().empty());
  EXPECT_EQ(f.machine.Row(2), "");
  EXPECT_EQ(f.machine.screen().WhereY(), 1);
}

// A poll that takes a character is not followed by a pause: only a poll
// that finds nothing waits 2 ms for the next character.
TEST(DetectRip, AnswersAndTheirResults) {
  struct Case {
    const char* name;
    std::string input;
    bool rip;
    // Polls made in total, with or without a character: 667 when the wait runs out, 14 when enough
    // characters came.
    int polls;
    std::string left;  // still waiting in the input afterwards
  };
  // The hits here begin with RIP in capitals; lower case does not count. A carriage return right
  // behind the fourteenth character is taken too, which is why the third row leaves nothing and
  // the fourth leaves ABCDE.
  const Case cases[] = {
      {"RIP and version digits", "RIP1540", true, 667, ""},
      {"14 characters end the wait", "RIPSCRIP015400", true, 14, ""},
      {"a full answer and its end", "RIPSCRIP015400\r", true, 14, ""},
      {"more than 14 characters", "RIPSCRIP015400\rABCDE", true, 14, "ABCDE"},
      {"no answer", "", false, 667, ""},
      {"the query echoed", "\x1b[!", false, 667, ""},
      {"fewer than three characters", "RI", false, 667, ""},
      {"something else", "ANSI-BBS", false, 667, ""},
      {"lower case", "rip1", false, 667, ""},
      {"15 other characters", "XXXXXXXXXXXXXXYZ", false, 14, "YZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput(c.input);
    EXPECT_EQ(DetectRip(f.run), c.rip);
    EXPECT_EQ(f.port.sent, kQuery + "\r\n");
    // RIP1540 has 7 characters, so 7 of the 667 polls need no pause and 660 delays of 2 ms remain.
    // The cap of 14 leaves out the carriage return and what follows it, which belong to no counted
    // poll.
    const int taken = std::min(static_cast<int>(c.input.size()), 14);
    EXPECT_EQ(f.machine.delays(), RipDelays(c.polls - taken));
    EXPECT_EQ(Remaining(f.run), c.left);
    EXPECT_EQ(f.run.session.lastKeyRemote, !c.input.empty());
    EXPECT_EQ(f.machine.Row(1), "");
    EXPECT_EQ(f.machine.Row(2), "Checking for RIP");
    EXPECT_EQ(f.machine.Row(3), c.rip ? "Rip Detected" : "");
    EXPECT_EQ(f.machine.screen().WhereY(), c.rip ? 5 : 4);
    // The caller's terminal shows nothing of it.
    EXPECT_EQ(f.Caller().Row(1), "");
  }
}

TEST(DetectRip, AnUnansweredWaitGivesTimeBackEvery50Polls) {
  DoorFixture f;
  f.MakeRemote();
  f.run.surroundings.multitasker = kNoMultitasker;
  const std::uint64_t start = f.machine.nowMs();
  EXPECT_FALSE(DetectRip(f.run));
  EXPECT_EQ(IdleCalls(f.machine), 13);          // polls 50, 100, ... 650
  EXPECT_EQ(f.port.carrierTests, 2 + 667 + 1);  // query, polls, closing line end
  // 222 ms, 667 pauses of 2 ms, and the idle calls' own waits.
  EXPECT_EQ(f.machine.nowMs() - start, 222u + 667u * 2u + 13u * Machine::kIdleSliceMs);
}

TEST(DetectRip, AWaitingCharacterTakesThePlaceOfTheTimeSlice) {
  DoorFixture f;
  f.MakeRemote();
  // These characters are used up before poll 50, the first that gives time back, so the count is
  // the same 13 as without an answer.
  f.port.PushInput(std::string(13, 'x'));  // 13 do not end the wait
  EXPECT_FALSE(DetectRip(f.run));
  EXPECT_EQ(IdleCalls(f.machine), 13);
  DoorFixture g;
  g.MakeRemote();
  // Here the wait ends at the fourteenth character, before poll 50, so no slice falls due.
  g.port.PushInput(std::string(60, 'x'));
  EXPECT_FALSE(DetectRip(g.run));
  EXPECT_EQ(IdleCalls(g.machine), 0);
}

TEST(DetectRip, CarrierLostDuringTheWaitEndsTheDoor) {
  DoorFixture f;
  f.MakeRemote();
  f.port.DropCarrierAfter(5);  // the two texts and three polls still have it
  // RunToEnd returns the exit code when the door ends itself inside the call. The closing line end
  // is not reached, so the sent bytes stop after the query.
  EXPECT_EQ(f.machine.RunToEnd([&] { DetectRip(f.run); }), 0);
  EXPECT_EQ(f.port.sent, kQuery);
  EXPECT_EQ(f.machine.delays(), RipDelays(3));
  EXPECT_EQ(f.machine.Row(4), "Carrier Dropped, returning to BBS.");
}

// --- The report ---------------------------------------------------------------

TEST(ReportMultitasker, EachKindHasItsLine) {
  struct Case {
    // A plain byte, so that values such as 7 and 255 can be cast to the kind; they must be
    // reported like 0.
    std::uint8_t kind;
    const char* line;
    Calls release;
  };
  const Case cases[] = {
      {0, "No Multiplexer Detected", {{0x28, 0}}},
      {1, "DESQview Detected", {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
      {2, "Windows 3.xx Detected", {{0x2F, 0x1680}}},
      {3, "OS/2 Detected", {{0x2F, 0x1680}, {0x28, 0}}},
      {4, "Win/NT Detected", {{0x2F, 0x1680}}},
      {5, "Dos 5.0 with Network Detected", {{0x2F, 0x1680}}},
      {6, "Dos 5.0+ Detected", {{0x28, 0}}},
      {7, "No Multiplexer Detected", {{0x28, 0}}},
      {255, "No Multiplexer Detected", {{0x28, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DoorFixture f;
    f.run.surroundings.multitasker = static_cast<MultitaskerKind>(c.kind);
    ReportMultitasker(f.run, "ignored without a FOSSIL or DigiBoard");
    EXPECT_EQ(f.machine.Row(1), c.line);
    EXPECT_EQ(f.machine.screen().CellAt(1, 1).attribute.byte(), 0x02);  // green on black
    EXPECT_EQ(f.machine.Row(2), "");
    EXPECT_EQ(f.machine.screen().WhereY(), 2);
    EXPECT_EQ(f.run.session.currentFore, 7);
    EXPECT_EQ(f.run.session.currentBack, 0);
    Calls calls = CallsMade(f.machine);
    // The idle calls carry whatever AX held; only the number and the 2Fh/15h functions count.
    for (auto& call : calls) {
      if (call.first == 0x28) call.second = 0;
    }
    EXPECT_EQ(calls, c.release);
  }
}

// The release of the start-up gives the processor away without waiting:
// nothing else runs in the door's place (on the host a yield, not a sleep
// of the idle calls' slice); the limit of later idle calls stays.
TEST(ReportMultitasker, TheReleaseWaitsForNothing) {
  for (std::uint8_t kind : {kNoMultitasker, kWindows, kOs2, kDos5}) {
    SCOPED_TRACE(static_cast<int>(kind));
    DoorFixture f;
    f.run.surroundings.multitasker = static_cast<MultitaskerKind>(kind);
    std::vector<std::uint32_t> limits;
    for (std::uint8_t vector : {std::uint8_t{0x28}, std::uint8_t{0x2F}}) {
      // The old handler is fetched first and called from the new one, so the release still
      // happens; the new one just notes the idle limit in force at that moment.
      InterruptHandler release = f.machine.GetIntVec(vector);
      f.machine.SetIntVec(vector, [&, release](Registers& r) {
        limits.push_back(f.machine.idleLimitMs());
        release(r);
      });
    }
    const std::uint64_t start = f.machine.nowMs();
    ReportMultitasker(f.run, "");
    // Without this check the loop below would pass even if no release had been made.
    EXPECT_FALSE(limits.empty());
    for (std::uint32_t limit : limits) EXPECT_EQ(limit, 0u);
    EXPECT_EQ(f.machine.nowMs(), start);
    EXPECT_EQ(f.machine.idleLimitMs(), Machine::kIdleSliceMs);
  }
}

TEST(ReportMultitasker, TheDriverTextFollowsForFossilAndDigiBoard) {
  struct Case {
    const char* name;
    bool fossil, digi;
    std::string text;
    int row;  // where the cursor ends
  };
  // An empty text still takes up its line, so the cursor ends in row 3; without a FOSSIL or
  // DigiBoard the text is left out and the cursor ends in row 2.
  const Case cases[] = {
      {"FOSSIL", true, false, "FOSSIL driver rev 5", 3},
      {"DigiBoard", false, true, "DigiBoard ready", 3},
      {"an empty text", true, false, "", 3},
      {"neither", false, false, "not shown", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.run.surroundings.multitasker = kDos5;
    f.run.session.useFossil = c.fossil;
    f.run.session.useDigi = c.digi;
    ReportMultitasker(f.run, c.text);
    EXPECT_EQ(f.machine.Row(1), "Dos 5.0+ Detected");
    EXPECT_EQ(f.machine.Row(2), c.row == 3 ? c.text : "");
    if (c.row == 3 && !c.text.empty()) {
      EXPECT_EQ(f.machine.screen().CellAt(1, 2).attribute.byte(), 0x0A);  // light green
    }
    EXPECT_EQ(f.machine.screen().WhereY(), c.row);
  }
}

TEST(ReportMultitasker, TheCallerGetsOnlyTheColours) {
  DoorFixture f;
  f.MakeRemote();
  f.run.surroundings.multitasker = kDos5;
  f.run.session.useFossil = true;
  ReportMultitasker(f.run, "FOSSIL driver rev 5");
  // Green for the first line, light green for the driver text, then the reset to 7 on 0. The words
  // themselves stay on the local side.
  EXPECT_EQ(f.port.sent, "\x1b[32m\x1b[1;32m\x1b[0m");
  EXPECT_EQ(f.Caller().Row(1), "");
}

}  // namespace
}  // namespace quorvix::testing
