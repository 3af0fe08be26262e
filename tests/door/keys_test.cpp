#include "door/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

using std::string_literals::operator""s;

constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF7 = 0x41, kF8 = 0x42, kF10 = 0x44;

int CountInterrupts(const FakeMachine& machine, std::uint8_t number) {
  int n = 0;
  for (const auto& call : machine.interrupts()) n += call.number == number ? 1 : 0;
  return n;
}

// The status refresh hides the cursor first: one INT 10h AH=01h CX=2000h per refresh.
int CountCursorHides(const FakeMachine& machine) {
  int n = 0;
  for (const auto& call : machine.interrupts()) {
    n += (call.number == 0x10 && call.in.ah() == 0x01 && call.in.cx == 0x2000) ? 1 : 0;
  }
  return n;
}

std::uint8_t Wait(DoorFixture& f) {
  std::uint8_t key = 0xEE;
  WaitForKey(f.run, key);
  return key;
}

std::uint8_t Get(DoorFixture& f) {
  std::uint8_t key = 0xEE;
  GetKey(f.run, key);
  return key;
}

std::string Read(DoorFixture& f, std::size_t capacity = 255) {
  Text255 text("stale");
  ReadLine(f.run, text, capacity);
  return text.str();
}

// --- The key wait ---------------------------------------------------------

TEST(WaitForKey, TellsWhichSideTheKeyCameFrom) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("r");
  EXPECT_EQ(Wait(f), 'r');
  EXPECT_TRUE(f.run.session.lastKeyRemote);
  f.machine.PushKeys("l");
  EXPECT_EQ(Wait(f), 'l');
  EXPECT_FALSE(f.run.session.lastKeyRemote);
}

TEST(WaitForKey, LocalKeyWinsInTheSamePassAndTheCallersIsLost) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("r");
  f.machine.PushKeys("l");
  EXPECT_EQ(Wait(f), 'l');
  EXPECT_TRUE(f.run.session.lastKeyRemote);  // stays on
  EXPECT_FALSE(KeyWaiting(f.run));
}

TEST(WaitForKey, LocalKeysWorkInALocalSessionWithoutAnyPortUse) {
  DoorFixture f;
  InstallPortDriver(f.run, kInternalDriver, &f.port);
  f.port.PushInput("r");  // a local session never looks at the line
  f.machine.PushKeysAt(f.machine.nowMs() + 2000, "k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(f.port.carrierTests, 0);
  EXPECT_TRUE(f.port.DataWaiting());
}

TEST(WaitForKey, GivesTheProcessorAwayEveryHundredEmptyPasses) {
  DoorFixture f;
  // Each idle call wakes after 10 ms of virtual time, so a key 50 ms away
  // comes after five idle calls, on the 500th pass.
  f.machine.set_idleWakeMs(10);
  f.machine.PushKeysAt(f.machine.nowMs() + 50, "k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(CountInterrupts(f.machine, 0x28), 5);
  EXPECT_EQ(f.run.session.keyWaitTicks, 501);
}

TEST(WaitForKey, ItsIdleCallsSleepUntilInputUnlessTheStatusRowTicks) {
  struct Case {
    bool statusLineOn;
    std::uint32_t limit;
  };
  for (const Case& c : {Case{false, Machine::kIdleUntilInput}, Case{true, 100}}) {
    DoorFixture f;
    f.run.session.startHour = 12;
    f.run.session.statusLineOn = c.statusLineOn;
    std::vector<std::uint32_t> limits;
    InterruptHandler idle = f.machine.GetIntVec(0x28);
    f.machine.SetIntVec(0x28, [&](Registers& r) {
      limits.push_back(f.machine.idleLimitMs());
      idle(r);
    });
    // F10 in the wait: the eject's own time slices keep the short limit.
    f.machine.PushKeysAt(f.machine.nowMs() + 5000, "\0\x44"s);
    f.machine.set_idleWakeMs(1000);
    EXPECT_EQ(f.machine.RunToEnd([&] { Wait(f); }), 0);
    ASSERT_GE(limits.size(), 3u);
    EXPECT_EQ(limits.front(), c.limit);
    EXPECT_EQ(limits[limits.size() - 1], Machine::kIdleSliceMs);
    EXPECT_EQ(limits[limits.size() - 2], Machine::kIdleSliceMs);
    EXPECT_EQ(f.machine.idleLimitMs(), Machine::kIdleSliceMs);
  }
}

TEST(WaitForKey, ThePassCountWrapsAt65536) {
  DoorFixture f;
  f.machine.set_idleWakeMs(10);
  // 655 idle calls fall before the count wraps (at 99, 199, ... 65499); the
  // 656th comes when the wrapped count reaches 99 again, on pass 65636.
  f.machine.PushKeysAt(f.machine.nowMs() + 6560, "k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(CountInterrupts(f.machine, 0x28), 656);
  EXPECT_EQ(f.run.session.keyWaitTicks, 101);
}

TEST(WaitForKey, RefreshesTheStatusOnTheFirstPassAndEvery1001Passes) {
  struct Case {
    bool statusLineOn;
    std::uint64_t keyAfterMs;
    int refreshes;
  };
  // Ten idle calls (100 ms) fall into every 1001 passes.
  for (const Case& c : {Case{true, 0, 1}, Case{true, 50, 1}, Case{true, 100, 1}, Case{true, 101, 2},
                        Case{true, 1000, 10}, Case{false, 1000, 0}}) {
    DoorFixture f;
    f.machine.set_idleWakeMs(10);
    f.run.session.startHour = 12;  // the fake clock starts at noon
    f.run.session.statusLineOn = c.statusLineOn;
    f.machine.PushKeysAt(f.machine.nowMs() + c.keyAfterMs, "k");
    EXPECT_EQ(Wait(f), 'k');
    EXPECT_EQ(CountCursorHides(f.machine), c.refreshes) << c.keyAfterMs;
  }
}

TEST(WaitForKey, LostCarrierEndsTheDoorWithCodeZero) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.set_idleWakeMs(10);
  f.port.DropCarrierAfter(250);
  int code = f.machine.RunToEnd([&] { Wait(f); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.port.carrierTests, 251);
  EXPECT_EQ(f.machine.Row(2), "Carrier Dropped, returning to BBS.");
  EXPECT_TRUE(f.port.sent.empty());  // the message is local only
}

// Through the FOSSIL: the key wait sleeps until the caller's key arrives and
// takes it in the same moment, with the status row ticking or not, and a
// hang-up ends the door the moment it happens.
TEST(WaitForKey, ACallersKeyOrHangUpIsSeenWhenTheWaitWakes) {
  for (bool statusLineOn : {false, true}) {
    SCOPED_TRACE(statusLineOn);
    DoorFixture f;
    ScriptedLine& line = f.MakeRemoteOnFossil();
    f.run.session.startHour = 12;
    f.run.session.statusLineOn = statusLineOn;
    const std::uint64_t start = f.machine.nowMs();
    line.PushInputAt(start + 250, "k");
    EXPECT_EQ(Wait(f), 'k');
    EXPECT_EQ(f.machine.nowMs(), start + 250);
    EXPECT_LE(line.receiveCalls, statusLineOn ? 6 : 3);  // one per wait at most

    line.DropCarrierAt(start + 1730);
    EXPECT_EQ(f.machine.RunToEnd([&] { Wait(f); }), 0);
    EXPECT_EQ(f.machine.nowMs(), start + 1730);
    bool told = false;
    for (int row = 1; row <= 25; ++row)
      told |= f.machine.Row(row) == "Carrier Dropped, returning to BBS.";
    EXPECT_TRUE(told);
  }
}

TEST(WaitForKey, NulIsNoKeyOnEitherSide) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\0\0a"s);
  EXPECT_EQ(Wait(f), 'a');
  // A lone 0 from the keyboard with nothing after it is dropped as well.
  f.machine.PushKeys("\0"s);
  f.machine.PushKeysAt(f.machine.nowMs() + 100, "b");
  EXPECT_EQ(Wait(f), 'b');
}

// --- Sysop keys -----------------------------------------------------------

TEST(SysopKeys, F7AndF8ChangeTheAddedMinutes) {
  DoorFixture f;
  f.machine.PushExtendedKey(kF7);
  f.machine.PushExtendedKey(kF7);
  f.machine.PushExtendedKey(kF8);
  f.machine.PushKeys("k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(f.run.session.addedMinutes, 5);
  f.machine.PushExtendedKey(kF8);
  f.machine.PushExtendedKey(kF8);
  f.machine.PushKeys("k");
  Wait(f);
  EXPECT_EQ(f.run.session.addedMinutes, -5);
}

TEST(SysopKeys, AddedMinutesStopAtTheEndsOfTheirRange) {
  DoorFixture f;
  std::uint8_t k = 0;
  f.run.session.addedMinutes = 32765;
  SysopKeyAction(f.run, k, 7);
  EXPECT_EQ(f.run.session.addedMinutes, 32767);
  f.run.session.addedMinutes = -32766;
  SysopKeyAction(f.run, k, 8);
  EXPECT_EQ(f.run.session.addedMinutes, -32768);
}

TEST(SysopKeys, F1DrawsTheHelpLineOnTheLocalStatusRowOnly) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushExtendedKey(kF1);
  f.machine.PushKeys("k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(f.machine.Row(25).substr(0, 16), " F1=Help Toggle ");
  EXPECT_TRUE(f.run.session.helpLineShown);
  EXPECT_TRUE(f.port.sent.empty());
}

TEST(SysopKeys, UnusedAndOtherExtendedKeysAreIgnored) {
  // F3 to F6, F9, the neighbours of the F1-F10 block, arrows and F11.
  for (std::uint8_t scan : {0x3D, 0x3E, 0x3F, 0x40, 0x43, 0x3A, 0x45, 0x48, 0x4B, 0x85}) {
    DoorFixture f;
    f.machine.PushExtendedKey(scan);
    f.machine.PushKeys("k");
    EXPECT_EQ(Wait(f), 'k') << int(scan);
    EXPECT_EQ(f.run.session.addedMinutes, 0);
    EXPECT_FALSE(f.run.session.helpLineShown);
    EXPECT_EQ(f.machine.Row(25), "");
    EXPECT_EQ(f.machine.Row(1), "");
  }
}

TEST(SysopKeys, ScanCodesFromTheCallerAreOrdinaryKeys) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\0\x44"s);  // NUL then "D": no F10
  EXPECT_EQ(Wait(f), 'D');
}

TEST(SysopKeys, F2RunsAChatAndTheWaitEndsWithCode3) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushExtendedKey(kF2);
  f.machine.PushKeys("hi\x1b");
  EXPECT_EQ(Wait(f), 3);
  EXPECT_FALSE(f.run.session.inChat);
  EXPECT_NE(f.port.sent.find("The SYSOP wants to chat with you."), std::string::npos);
  for (int row = 19; row <= 24; ++row) EXPECT_EQ(f.machine.Row(row), "") << row;
}

TEST(SysopKeys, F2WhileAChatRunsDoesNothing) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushExtendedKey(kF2);
  f.machine.PushKeys("a");
  f.machine.PushExtendedKey(kF2);
  f.machine.PushKeys("b\x1b");
  EXPECT_EQ(Get(f), 3);
  std::size_t first = f.port.sent.find("The SYSOP wants");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(f.port.sent.find("The SYSOP wants", first + 1), std::string::npos);
  EXPECT_NE(f.port.sent.find("ab\x1b"), std::string::npos);  // the chat went on
}

TEST(SysopKeys, F10EjectsTheCallerWithCodeZero) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushExtendedKey(kF10);
  f.machine.PushKeys("never");
  int code = f.machine.RunToEnd([&] { Wait(f); });
  EXPECT_EQ(code, 0);
  EXPECT_NE(f.port.sent.find("The SYSOP has terminated"), std::string::npos);
  EXPECT_EQ(f.machine.pendingKeys(), 5u);
}

// --- Keys for the application -------------------------------------------------

TEST(GetKey, ThrowsCtrlAAndCtrlNAway) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x01\x0e\x01x");
  EXPECT_EQ(Get(f), 'x');
  f.machine.PushKeys("\x0e\x02");
  EXPECT_EQ(Get(f), 2);
}

TEST(GetPrintableKey, UnprintableKeysBecomeDots) {
  struct Case {
    std::uint8_t key;
    std::uint8_t result;
  };
  for (const Case& c :
       {Case{2, '.'}, Case{7, '.'}, Case{8, 8}, Case{9, 9}, Case{10, '.'}, Case{12, '.'},
        Case{13, 13}, Case{15, '.'}, Case{27, '.'}, Case{31, '.'}, Case{32, 32}, Case{'a', 'a'},
        Case{126, 126}, Case{127, '.'}, Case{128, '.'}, Case{0xE9, '.'}, Case{255, '.'}}) {
    DoorFixture f;
    f.machine.PushKeys(std::string(1, static_cast<char>(c.key)));
    std::uint8_t key = 0;
    GetPrintableKey(f.run, key);
    EXPECT_EQ(key, c.result) << int(c.key);
  }
}

TEST(KeyWaiting, LooksAtTheLineOnlyInARemoteSession) {
  DoorFixture f;
  InstallPortDriver(f.run, kInternalDriver, &f.port);
  f.port.PushInput("r");
  EXPECT_FALSE(KeyWaiting(f.run));
  f.machine.PushKeys("l");
  EXPECT_TRUE(KeyWaiting(f.run));
  DoorFixture g;
  g.MakeRemote();
  EXPECT_FALSE(KeyWaiting(g.run));
  g.port.PushInput("r");
  EXPECT_TRUE(KeyWaiting(g.run));
}

TEST(KeyStream, TenThousandCallerKeysAtOnceComeOutInOrder) {
  DoorFixture f;
  f.MakeRemote();
  std::string burst;
  for (int i = 0; i < 10000; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  f.port.PushInput(burst);
  std::string got;
  while (KeyWaiting(f.run)) got.push_back(static_cast<char>(Get(f)));
  EXPECT_EQ(got, burst);
}

// --- Time slices ------------------------------------------------------------

TEST(GiveTimeSlice, ReleasesTheProcessorTheWayTheMultitaskerWants) {
  struct Call {
    std::uint8_t number;
    std::uint16_t ax;
    bool operator==(const Call&) const = default;
  };
  struct Case {
    MultitaskerKind kind;
    std::vector<Call> calls;
  };
  const Call dos{0x28, 0};
  const Call multiplex{0x2F, 0x1680};
  const std::vector<Call> desqview{{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}};
  for (const Case& c : {Case{kNoMultitasker, {dos}}, Case{kDesqview, desqview},
                        Case{kWindows, {multiplex}}, Case{kOs2, {multiplex, dos}},
                        Case{kWindowsNt, {multiplex}}, Case{kDos5Network, {multiplex}},
                        Case{kDos5, {dos}}, Case{static_cast<MultitaskerKind>(9), {dos}}}) {
    DoorFixture f;
    f.run.surroundings.multitasker = c.kind;
    GiveTimeSlice(f.run);
    std::vector<Call> got;
    for (const auto& call : f.machine.interrupts()) got.push_back(Call{call.number, call.in.ax});
    EXPECT_EQ(got, c.calls) << int(c.kind);
  }
}

// --- Type-ahead and line reads ------------------------------------------------

TEST(TakeTypeAhead, TakesTheFirstAnswerAndKeepsTheRest) {
  struct Case {
    const char* typeAhead;
    std::size_t capacity;
    const char* answer;
    const char* rest;
  };
  for (const Case& c :
       {Case{"", 255, "", ""}, Case{"one", 255, "one", ""},
        Case{"one;two;three", 255, "one", "two;three"}, Case{";two", 255, "", "two"},
        Case{"abcdef;x", 3, "abc", "x"}, Case{"a;", 255, "a", ""}, Case{";;", 255, "", ";"}}) {
    DoorFixture f;
    f.run.session.typeAhead = c.typeAhead;
    Text255 text("stale");
    TakeTypeAhead(f.run, text, c.capacity);
    EXPECT_EQ(text.view(), c.answer) << c.typeAhead;
    EXPECT_EQ(f.run.session.typeAhead.view(), c.rest) << c.typeAhead;
  }
}

TEST(ReadLine, EditsWithBackspaceAndEchoesOnBothSides) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("ab\bc\r");
  EXPECT_EQ(Read(f), "ac");
  EXPECT_EQ(f.port.sent, "ab\b \bc\r\n");
  EXPECT_EQ(f.machine.Row(1), "ac");
  EXPECT_EQ(f.Caller().Row(1), "ac");
  EXPECT_EQ(f.machine.screen().WhereY(), 2);
}

TEST(ReadLine, BackspaceOnAnEmptyLineEchoesNothing) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushKeys("\b\ba\b\bz\r");
  EXPECT_EQ(Read(f), "z");
  EXPECT_EQ(f.port.sent, "a\b \bz\r\n");
}

TEST(ReadLine, UnprintableKeysAreStoredAndEchoedAsDots) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushKeys("\x1b\xe9x\x01\r");
  EXPECT_EQ(Read(f), "..x");
  EXPECT_EQ(f.port.sent, "..x\r\n");
}

TEST(ReadLine, KeepsAtMostTheCapacityButEchoesEveryKey) {
  struct Case {
    std::size_t typed;
    std::size_t capacity;
  };
  for (const Case& c : {Case{10, 4}, Case{5000, 255}, Case{300, 0}}) {
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput(std::string(c.typed, 'x') + "\r");
    std::string text = Read(f, c.capacity);
    EXPECT_EQ(text, std::string(std::min(c.typed, c.capacity), 'x'));
    EXPECT_EQ(f.port.sent, std::string(c.typed, 'x') + "\r\n");
  }
}

TEST(ReadLine, EveryByteValueFromTheCallerHasADefinedResult) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 13) all.push_back(static_cast<char>(b));
  }
  // NUL, Ctrl-A and Ctrl-N vanish, BS takes one dot back, TAB stays.
  std::string expected = std::string(5, '.') + "\t" + std::string(3, '.') + std::string(17, '.');
  for (int b = 32; b <= 126; ++b) expected.push_back(static_cast<char>(b));
  expected += std::string(129, '.');

  DoorFixture f;
  f.MakeRemote();
  f.run.session.typeAheadOn = false;
  f.port.PushInput(all + "\r");
  EXPECT_EQ(Read(f), expected);

  // With type-ahead on, the ";" among them splits the line.
  DoorFixture g;
  g.MakeRemote();
  g.port.PushInput(all + "\r");
  std::size_t semicolon = expected.find(';');
  EXPECT_EQ(Read(g), expected.substr(0, semicolon));
  EXPECT_EQ(g.run.session.typeAhead.view(), expected.substr(semicolon + 1));
}

TEST(ReadLine, AnswersAfterASemicolonWaitForTheNextReads) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("one;two;three\r");
  EXPECT_EQ(Read(f), "one");
  EXPECT_EQ(f.run.session.typeAhead.view(), "two;three");
  EXPECT_EQ(Read(f), "two");  // without waiting: nothing more is scripted
  EXPECT_EQ(Read(f), "three");
  EXPECT_EQ(f.port.sent, "one;two;three\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(f.machine.Row(2), "two");
  EXPECT_EQ(f.Caller().Row(3), "three");
  f.port.PushInput("four\r");
  EXPECT_EQ(Read(f), "four");
}

TEST(ReadLine, AnEmptyFirstAnswerWaitsForKeysAndKeepsTheRest) {
  DoorFixture f;
  f.run.session.typeAhead = ";later";
  f.machine.PushKeys("now\r");
  EXPECT_EQ(Read(f), "now");
  EXPECT_EQ(f.run.session.typeAhead.view(), "later");
  EXPECT_EQ(Read(f), "later");
}

TEST(ReadLine, WithTypeAheadOffTheSemicolonIsPartOfTheLine) {
  DoorFixture f;
  f.run.session.typeAheadOn = false;
  f.machine.PushKeys("a;b\r");
  EXPECT_EQ(Read(f), "a;b");
  EXPECT_TRUE(f.run.session.typeAhead.empty());
}

// --- Exit handler ---------------------------------------------------------------

TEST(DoorExitHandler, ReleasesThePortRestoresTheScreenThenRunsThePreviousHandler) {
  DoorFixture f;
  f.MakeRemote();
  std::vector<std::string> seen;
  f.machine.exitProc() = [&] {
    seen.push_back("previous");
    seen.insert(seen.end(), f.port.calls.begin(), f.port.calls.end());
    seen.push_back("mode " + std::to_string(f.machine.screen().textMode()));
    seen.push_back(f.machine.screen().cursorHidden() ? "hidden" : "shown");
  };
  f.run.session.savedExitProc = f.machine.exitProc();
  f.machine.exitProc() = [&] { DoorExitHandler(f.run); };
  f.machine.screen().SetTextMode(7);
  f.machine.screen().SetCursorShape(0x20, 0);
  int code = f.machine.RunToEnd([&] { f.machine.Halt(0); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"previous", "Drain", "Close 2", "mode 3", "shown"}));
  EXPECT_FALSE(f.run.session.portInUse);
  EXPECT_EQ(f.machine.screen().cursorStart(), 14);
  EXPECT_EQ(f.machine.screen().cursorEnd(), 15);
}

TEST(DoorExitHandler, LocalSessionTouchesNoPortAndKeepsAnUnchangedMode) {
  DoorFixture f;
  InstallPortDriver(f.run, kInternalDriver, &f.port);
  WriteText(f.run, "kept");
  f.machine.exitProc() = [&] { DoorExitHandler(f.run); };
  EXPECT_EQ(f.machine.RunToEnd([&] { f.machine.Halt(0); }), 0);
  EXPECT_TRUE(f.port.calls.empty());
  for (const auto& call : f.machine.interrupts()) {
    EXPECT_FALSE(call.number == 0x10 && call.in.ah() == 0x00) << "mode set again";
  }
  EXPECT_EQ(f.machine.Row(1), "kept");  // a mode set would have cleared the screen
  EXPECT_FALSE(f.machine.exitProc());
}

}  // namespace
}  // namespace quorvix::testing
