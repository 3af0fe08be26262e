/*
 * Drives the door's key reads against a fake machine with a virtual clock: the sysop's keys are
 * pushed into the machine, the caller's bytes into a scripted port or line. A fixture starts as a
 * local session, and MakeRemote gives it a caller; from then on both sides feed the same reads.
 * Input has to be scripted before the read that needs it, because the read itself moves the clock
 * forward through its idle calls. Results are judged by the key or text returned, by the session's
 * fields, by the bytes sent to the caller, by the screen rows and by the machine's log of
 * interrupts. Where a wait ends the door instead of returning, RunToEnd catches that and yields
 * the exit code.
 */
#include "door/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.h"
#include "fakes/door_fixture.h"

namespace quorvix::testing {
namespace {

using std::string_literals::operator""s;

// Scan codes of function keys as the keyboard delivers them after a 0 byte. F1 to F10 run without
// a gap from 0x3B to 0x44, so F7 is 0x3B + 6 = 0x41.
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF7 = 0x41, kF8 = 0x42, kF10 = 0x44;

// Counts over the machine's whole log, with no reset, so a test that expects an exact number makes
// its own fixture and does nothing else with that interrupt.
int CountInterrupts(const FakeMachine& machine, std::uint8_t number) {
  int n = 0;
  for (const auto& call : machine.interrupts()) n += call.number == number ? 1 : 0;
  return n;
}

// The status refresh hides the cursor first: one INT 10h AH=01h CX=2000h per refresh.
int CountCursorHides(const FakeMachine& machine) {
  int n = 0;
  for (const auto& call : machine.interrupts()) {
    // AH and CX are both compared, since other INT 10h calls, and cursor calls that set a visible
    // shape, share the log. Bit 5 of CH, the 20h in 2000h, is what hides the cursor.
    n += (call.number == 0x10 && call.in.ah() == 0x01 && call.in.cx == 0x2000) ? 1 : 0;
  }
  return n;
}

// 0xEE is a value that no test expects back, so a wait that returned without storing a key would
// show up as a wrong key rather than pass by chance.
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

// The text starts as "stale" so that an empty answer proves ReadLine cleared it. The default
// capacity of 255 is all that a Text255 holds.
std::string Read(DoorFixture& f, std::size_t capacity = 255, LineEcho echo = LineEcho::kEveryKey) {
  Text255 text("stale");
  ReadLine(f.run, text, capacity, echo);
  return text.str();
}

// --- The key wait ---------------------------------------------------------

TEST(WaitForKey, TellsWhichSideTheKeyCameFrom) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("r");
  EXPECT_EQ(Wait(f), 'r');
  EXPECT_TRUE(f.run.session.lastKeyRemote);
  // Pushed only after the caller's key was read: with both waiting at once the local key would win
  // and the flag would stay on, as the next test shows.
  f.machine.PushKeys("l");
  EXPECT_EQ(Wait(f), 'l');
  EXPECT_FALSE(f.run.session.lastKeyRemote);
}

TEST(WaitForKey, LocalKeyWinsInTheSamePassAndTheCallersIsLost) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("r");
  // Both keys must be there before the wait starts, or the first to come would end it alone.
  // KeyWaiting then finds nothing, so the caller's "r" was taken off the line in that pass and is
  // not held for the next read.
  f.machine.PushKeys("l");
  EXPECT_EQ(Wait(f), 'l');
  EXPECT_TRUE(f.run.session.lastKeyRemote);  // stays on
  EXPECT_FALSE(KeyWaiting(f.run));
}

TEST(WaitForKey, LocalKeysWorkInALocalSessionWithoutAnyPortUse) {
  DoorFixture f;
  // The port is put in place without making the session remote, so that a use of it would leave a
  // trace: a counted carrier test, or the "r" gone from the line. The key two seconds away makes
  // the wait go through many passes before it ends.
  f.run.serial.StandIn(&f.port);
  f.port.PushInput("r");  // a local session never looks at the line
  f.machine.PushKeysAt(f.machine.nowMs() + 2000, "k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(f.port.carrierTests, 0);
  EXPECT_TRUE(f.port.DataWaiting(2));
}

TEST(WaitForKey, GivesTheProcessorAwayEveryHundredEmptyPasses) {
  DoorFixture f;
  // Each idle call wakes after 10 ms of virtual time, so a key 50 ms away
  // comes after five idle calls, on the 500th pass.
  f.machine.set_idleWakeMs(10);
  f.machine.PushKeysAt(f.machine.nowMs() + 50, "k");
  EXPECT_EQ(Wait(f), 'k');
  EXPECT_EQ(CountInterrupts(f.machine, 0x28), 5);
  // The counter ends one above the number of passes: 500 passes leave 501.
  EXPECT_EQ(f.run.session.keyWaitTicks, 501);
}

TEST(WaitForKey, ItsIdleCallsSleepUntilInputUnlessTheStatusRowTicks) {
  struct Case {
    bool statusLineOn;
    std::uint32_t limit;
  };
  // With no status row to redraw, the wait may sleep until input comes. With the row ticking, each
  // sleep is held to 100 ms so that the row can be refreshed in time.
  for (const Case& c : {Case{false, Machine::kIdleUntilInput}, Case{true, 100}}) {
    DoorFixture f;
    f.run.session.startHour = 12;
    f.run.session.statusLineOn = c.statusLineOn;
    std::vector<std::uint32_t> limits;
    // The wrapper notes the limit in force at each idle call and then runs the handler it
    // replaced. Without that second step the clock would stand still and the key scripted for
    // later would not arrive.
    InterruptHandler idle = f.machine.GetIntVec(0x28);
    f.machine.SetIntVec(0x28, [&](Registers& r) {
      limits.push_back(f.machine.idleLimitMs());
      idle(r);
    });
    // F10 in the wait: the eject's own time slices keep the short limit.
    f.machine.PushKeysAt(f.machine.nowMs() + 5000, "\0\x44"s);
    f.machine.set_idleWakeMs(1000);
    EXPECT_EQ(f.machine.RunToEnd([&] { Wait(f); }), 0);
    // One idle call from the wait and two from the eject are the least that the next three checks
    // need. The first entry belongs to the wait, the last two to the eject, which must already be
    // back on the short slice.
    ASSERT_GE(limits.size(), 3u);
    EXPECT_EQ(limits.front(), c.limit);
    EXPECT_EQ(limits[limits.size() - 1], Machine::kIdleSliceMs);
    EXPECT_EQ(limits[limits.size() - 2], Machine::kIdleSliceMs);
    // The longer limit applies only inside the wait, so it has to be put back even when the wait
    // ends the door.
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
  // 6560 ms at 10 ms per idle call make 656 calls, the last on pass 65636. In 16 bits that is
  // 65636 - 65536 = 100, and the counter again ends one higher.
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
    // Refreshes fall on passes 1, 1002, 2003 and so on, idle calls on passes 100, 200 and so on. A
    // key at 100 ms is seen on pass 1000, before the second refresh; one at 101 ms needs the
    // eleventh idle call, on pass 1100, and so sees two. A key at 1000 ms comes on pass 10000,
    // after the tenth refresh on pass 9010 and before the next on pass 10011.
    EXPECT_EQ(CountCursorHides(f.machine), c.refreshes) << c.keyAfterMs;
  }
}

TEST(WaitForKey, LostCarrierEndsTheDoorWithCodeZero) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.set_idleWakeMs(10);
  // The carrier holds for 250 tests and is gone at the next, so the 251 counted below mean that
  // the wait stopped at the very first test that failed.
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
    // With the row ticking, 250 ms are slept in pieces of at most 100 ms, so the wait wakes more
    // often and the bound is higher.
    EXPECT_LE(line.receiveCalls, statusLineOn ? 6 : 3);  // one per wait at most

    // 1730 lies off the 100 ms steps on purpose: the exact time checked below can be met only if
    // the hang-up itself wakes the wait, not the end of a slice.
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
  // The pause matters. Pushed together with the 0, the "b" would be read as the scan code of an
  // extended key and not as a letter.
  f.machine.PushKeysAt(f.machine.nowMs() + 100, "b");
  EXPECT_EQ(Wait(f), 'b');
}

// --- Sysop keys -----------------------------------------------------------

TEST(SysopKeys, F7AndF8ChangeTheAddedMinutes) {
  DoorFixture f;
  f.machine.PushExtendedKey(kF7);
  f.machine.PushExtendedKey(kF7);
  f.machine.PushExtendedKey(kF8);
  // Function keys act inside the wait and do not end it, so an ordinary key has to follow or the
  // wait would go on.
  f.machine.PushKeys("k");
  EXPECT_EQ(Wait(f), 'k');
  // Each F7 adds five minutes and each F8 takes five away: 5 + 5 - 5 = 5. The two F8 that follow
  // go below zero, 5 - 5 - 5 = -5, which is allowed.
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
  // The last argument of SysopKeyAction is the number of the function key, not its scan code.
  // 32765 + 5 would be 32770 and stops at 32767; -32766 - 5 would be -32771 and stops at -32768.
  // The value must not wrap to the other sign.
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
  // From the keyboard the same two bytes are F10 and eject the caller. From the line the 0 is
  // dropped and 0x44 is simply the letter.
  EXPECT_EQ(Wait(f), 'D');
}

TEST(SysopKeys, F2RunsAChatAndTheWaitEndsWithCode3) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushExtendedKey(kF2);
  f.machine.PushKeys("hi\x1b");
  // The ESC closes the chat, and the wait then returns 3 without a further key. The application
  // thus gets a key after the chat and can redraw what the chat wrote over; rows 19 to 24 are left
  // blank.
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
  // A second announcement would mean that F2 had opened a chat inside the chat.
  EXPECT_EQ(f.port.sent.find("The SYSOP wants", first + 1), std::string::npos);
  // The "a" and "b" stand side by side although F2 was pressed between them, so that key sent
  // nothing to the caller.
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
  // The five letters of "never" are still in the keyboard buffer: the eject ended the door before
  // another key was read.
  EXPECT_EQ(f.machine.pendingKeys(), 5u);
}

// --- Keys for the application -------------------------------------------------

TEST(GetKey, ThrowsCtrlAAndCtrlNAway) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x01\x0e\x01x");
  EXPECT_EQ(Get(f), 'x');
  // The 2 gets through, so the filter picks out single codes and does not drop control keys as a
  // class.
  f.machine.PushKeys("\x0e\x02");
  EXPECT_EQ(Get(f), 2);
}

TEST(GetPrintableKey, UnprintableKeysBecomeDots) {
  struct Case {
    std::uint8_t key;
    std::uint8_t result;
  };
  // The values sit on both sides of each border: 7 and 8, 9 and 10, 12 and 13, 31 and 32, 126 and
  // 127. Backspace, TAB and Enter pass unchanged because line reading needs them, and everything
  // from 127 up becomes a dot.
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
  // A port with a byte ready, in a session that is still local: the byte must not count as a key
  // there.
  f.run.serial.StandIn(&f.port);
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
  // The running alphabet makes each key differ from its neighbours, so a lost, doubled or swapped
  // one changes the result. KeyWaiting is called before each read and must not use up the key it
  // reports.
  for (int i = 0; i < 10000; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  f.port.PushInput(burst);
  std::string got;
  while (KeyWaiting(f.run)) got.push_back(static_cast<char>(Get(f)));
  EXPECT_EQ(got, burst);
}

// --- Cursor keys for a screen that scrolls ----------------------------------------

struct ScrollKey {
  // A result takes one of two forms: a cursor key with key 0, or a plain key with kNone. The
  // starting 0xEE fits neither, so a key that was not stored shows.
  std::uint8_t key = 0xEE;
  CursorKey cursor = CursorKey::kNone;
};

ScrollKey Scroll(DoorFixture& f) {
  ScrollKey k;
  GetScrollKey(f.run, k.key, k.cursor);
  return k;
}

// Gives words so that a failed comparison can be read. There is no default case, which lets
// compilers warn when a new enumerator has no name here.
std::string Name(CursorKey cursor) {
  switch (cursor) {
    case CursorKey::kNone:
      return "none";
    case CursorKey::kUp:
      return "up";
    case CursorKey::kDown:
      return "down";
    case CursorKey::kPageUp:
      return "page up";
    case CursorKey::kPageDown:
      return "page down";
    case CursorKey::kOther:
      return "other";
  }
  return "?";
}

// Every caller byte still to come, held or on the line, as the key wait would take them.
std::string RestOfLine(DoorFixture& f) {
  // Polls the line instead of using the key reads: it stops at an empty line where they would
  // wait, and it hands over NUL and Ctrl-A, which they drop.
  std::string rest;
  std::uint8_t c = 0;
  while (PollRemoteKey(f.run, c)) rest.push_back(static_cast<char>(c));
  return rest;
}

TEST(GetScrollKey, CallersKeySequences) {
  const struct {
    // Sent with a "z" behind it. A final letter counts as an arrow only without parameters: ESC [
    // A is up, while ESC [ 1;5 A is kOther. A second "[" takes exactly one more byte. Sequences
    // with no use here must still be swallowed whole, or their tail would reach the application as
    // typed keys. The run of 14 digits is within the accepted length; the next test has one of 20
    // that is not.
    std::string bytes;
    CursorKey cursor;
  } cases[] = {
      {"\x1b[A", CursorKey::kUp},
      {"\x1bOA", CursorKey::kUp},
      {"\x1b[B", CursorKey::kDown},
      {"\x1bOB", CursorKey::kDown},
      {"\x1b[5~", CursorKey::kPageUp},
      {"\x1b[V", CursorKey::kPageUp},
      {"\x1b[6~", CursorKey::kPageDown},
      {"\x1b[U", CursorKey::kPageDown},
      {"\x1b[C", CursorKey::kOther},
      {"\x1b[D", CursorKey::kOther},
      {"\x1bOC", CursorKey::kOther},
      {"\x1b[H", CursorKey::kOther},
      {"\x1b[F", CursorKey::kOther},
      {"\x1bOH", CursorKey::kOther},
      {"\x1b[1~", CursorKey::kOther},
      {"\x1b[4~", CursorKey::kOther},
      {"\x1b[2~", CursorKey::kOther},
      {"\x1b[15~", CursorKey::kOther},
      {"\x1b[24~", CursorKey::kOther},
      {"\x1bOP", CursorKey::kOther},
      {"\x1b[1;5A", CursorKey::kOther},
      {"\x1b[1;2B", CursorKey::kOther},
      {"\x1b[5;5~", CursorKey::kOther},
      {"\x1b[[A", CursorKey::kOther},
      {"\x1b[[E", CursorKey::kOther},
      {"\x1b[?1;2c", CursorKey::kOther},
      {"\x1b[ A", CursorKey::kOther},
      {"\x1bO5A", CursorKey::kOther},
      {"\x1b[" + std::string(14, '1') + "A", CursorKey::kOther},
  };
  for (const auto& c : cases) {
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput(c.bytes + "z");
    const ScrollKey got = Scroll(f);
    EXPECT_EQ(Name(got.cursor), Name(c.cursor)) << c.bytes.substr(1);
    EXPECT_EQ(got.key, 0) << c.bytes.substr(1);
    EXPECT_EQ(RestOfLine(f), "z") << c.bytes.substr(1);  // the whole sequence and no more
  }
}

// An ESC that starts no complete sequence is the ESC it always was, and the
// bytes after it come next, unchanged.
TEST(GetScrollKey, ALoneEscStaysAnEscAndTheBytesAfterItFollow) {
  // Longer than a sequence may be. Reading gives up before the final letter, and all 22 bytes
  // after the ESC must come out again as ordinary keys.
  const std::string longInner = "[" + std::string(20, '1') + "A";
  for (const std::string& after :
       {std::string(), std::string("x"), std::string("\x1b"), std::string("\x1b[A"),
        std::string("["), std::string("O"), std::string("[1"), std::string("[1;"),
        std::string("[\r"), std::string("[\x1b"), std::string("O\x01"), std::string("[[", 2),
        std::string("\0[A", 3), std::string("[\x80"), longInner}) {
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput("\x1b" + after);
    const std::uint64_t before = f.machine.nowMs();
    const ScrollKey got = Scroll(f);
    EXPECT_EQ(got.key, 27) << after;
    EXPECT_EQ(Name(got.cursor), "none") << after;
    // Bytes read ahead in the search for a sequence have to be held and given out before whatever
    // is still on the line. If they were lost or put behind it, this comparison would fail.
    EXPECT_EQ(RestOfLine(f), after);
    // Each missing byte is waited for once, with the machine's idle wait.
    EXPECT_LE(f.machine.nowMs() - before, 60u) << after;
  }
  // An ESC that stood alone, then a whole sequence.
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x1b\x1b[A");
  EXPECT_EQ(Scroll(f).key, 27);
  EXPECT_EQ(Name(Scroll(f).cursor), "up");
}

TEST(GetScrollKey, WaitingForTheNextByteCostsOnlyVirtualTime) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x1b");
  const std::uint64_t before = f.machine.nowMs();
  EXPECT_EQ(Scroll(f).key, 27);
  const std::uint64_t waited = f.machine.nowMs() - before;
  // The two bounds allow for the length of an idle sleep. The tests below narrow the gap: a byte
  // 45 ms after the one before still belongs to the sequence, one 51 ms after does not.
  EXPECT_GE(waited, 40u);
  EXPECT_LE(waited, 60u);
}

using Piece = DoorFixture::TimedBytes;

TEST(GetScrollKey, ASequenceSplitAcrossReadsWithinTheGap) {
  // Times count from the start, but the limit applies between neighbouring pieces and not to the
  // whole. The fifth case takes 100 ms in all, with gaps of 20, 20, 20 and 40 ms, and is still one
  // sequence.
  const struct {
    std::vector<Piece> pieces;
    CursorKey cursor;
  } cases[] = {
      {{{0, "\x1b"}, {30, "["}, {70, "A"}}, CursorKey::kUp},
      {{{0, "\x1b"}, {45, "O"}, {90, "B"}}, CursorKey::kDown},
      {{{0, "\x1b["}, {40, "6"}, {80, "~"}}, CursorKey::kPageDown},
      {{{0, "\x1b"}, {10, "[5"}, {55, "~"}}, CursorKey::kPageUp},
      {{{0, "\x1b["}, {20, "1"}, {40, ";"}, {60, "5"}, {100, "A"}}, CursorKey::kOther},
      {{{0, "\x1b"}, {5, "["}, {10, "["}, {50, "B"}}, CursorKey::kOther},
  };
  for (const auto& c : cases) {
    DoorFixture f;
    f.MakeRemote();
    f.PushCallerBytes(c.pieces);
    const ScrollKey got = Scroll(f);
    EXPECT_EQ(Name(got.cursor), Name(c.cursor)) << c.pieces.back().bytes;
    EXPECT_FALSE(KeyWaiting(f.run));
    // The fake clock starts at noon, 43,200,000 ms. The read must return at the moment the last
    // piece arrives, 43,200,070 in the first case, without waiting on to see whether more follows.
    EXPECT_EQ(f.machine.nowMs(), 12ull * 3600 * 1000 + c.pieces.back().afterMs);
  }
}

// A person who types ESC and then "[" is slower than any terminal: the ESC
// leaves as it always did and "[" is the next key.
TEST(GetScrollKey, EscThenBracketTypedSlowlyIsAnEscAndABracket) {
  // Each list has one gap over the limit. In the fourth the "[" arrives in time and the "A" 60 ms
  // later, so a "[" that was already taken has to be given back too.
  const std::vector<Piece> cases[] = {
      {{0, "\x1b"}, {60, "["}},     {{0, "\x1b"}, {300, "[A"}},
      {{0, "\x1b"}, {51, "[A"}},    {{0, "\x1b"}, {20, "["}, {80, "A"}},
      {{0, "\x1b[1"}, {70, ";5A"}},
  };
  for (const auto& pieces : cases) {
    DoorFixture f;
    f.MakeRemote();
    f.PushCallerBytes(pieces);
    const ScrollKey got = Scroll(f);
    EXPECT_EQ(got.key, 27) << pieces.back().afterMs;
    EXPECT_EQ(Name(got.cursor), "none") << pieces.back().afterMs;
    std::string following;
    for (const Piece& piece : pieces) following += piece.bytes;
    following.erase(0, 1);
    // Get is used here and not RestOfLine, because some pieces are still to come when the ESC is
    // returned and an empty line would end the poll too soon. The loop runs until as many keys
    // have come as were sent after the ESC.
    std::string keys;
    while (keys.size() < following.size()) keys.push_back(static_cast<char>(Get(f)));
    EXPECT_EQ(keys, following) << pieces.back().afterMs;
  }
}

TEST(GetScrollKey, SysopsCursorKeys) {
  // The sysop's cursor keys come as a scan code after a 0 byte, so no timing is involved, and they
  // must give the same result with and without a caller.
  const struct {
    std::uint8_t scan;
    CursorKey cursor;
  } cases[] = {{0x48, CursorKey::kUp},
               {0x50, CursorKey::kDown},
               {0x49, CursorKey::kPageUp},
               {0x51, CursorKey::kPageDown}};
  for (bool remote : {false, true}) {
    for (const auto& c : cases) {
      DoorFixture f;
      if (remote) f.MakeRemote();
      f.machine.PushExtendedKey(c.scan);
      f.machine.PushKeys("k");
      const ScrollKey got = Scroll(f);
      EXPECT_EQ(Name(got.cursor), Name(c.cursor)) << int(c.scan);
      EXPECT_EQ(got.key, 0) << int(c.scan);
      EXPECT_FALSE(f.run.session.lastKeyRemote);
      EXPECT_EQ(Scroll(f).key, 'k');  // the next key waits its turn
    }
  }
  // Left, Right, Home, End, Insert, Delete, F11 and the keypad 5 stay ignored.
  for (std::uint8_t scan : {0x4B, 0x4D, 0x47, 0x4F, 0x52, 0x53, 0x85, 0x4C}) {
    DoorFixture f;
    f.machine.PushExtendedKey(scan);
    f.machine.PushKeys("k");
    const ScrollKey got = Scroll(f);
    EXPECT_EQ(got.key, 'k') << int(scan);
    EXPECT_EQ(Name(got.cursor), "none") << int(scan);
  }
}

// Cursor keys are recognised for the sysop only while GetScrollKey itself waits. A chat opened
// from that wait must ignore them, and they must be off again once it has returned, or later reads
// would stumble over an arrow.
TEST(GetScrollKey, TheSysopsCursorKeysCountOnlyInItsOwnWait) {
  DoorFixture f;
  f.MakeRemote();
  // In a chat started from that wait, an arrow is ignored as everywhere else.
  f.machine.PushExtendedKey(kF2);
  f.machine.PushExtendedKey(0x48);
  f.machine.PushKeys("\x1b");
  const ScrollKey chat = Scroll(f);
  EXPECT_EQ(chat.key, 3);
  EXPECT_EQ(Name(chat.cursor), "none");
  // Afterwards the other key reads ignore it.
  f.machine.PushExtendedKey(0x50);
  f.machine.PushKeys("k");
  EXPECT_EQ(Get(f), 'k');
  f.machine.PushExtendedKey(0x51);
  f.machine.PushKeys("\r");
  EXPECT_EQ(Read(f), "");
}

// The sysop's own ESC is no start of a caller's sequence: no wait, and the
// caller's bytes stay on the line.
TEST(GetScrollKey, ASysopsEscWaitsForNothing) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.PushKeys("\x1b");
  // Ten ms is well inside the gap, so after an ESC from the caller these bytes would have made an
  // up arrow.
  f.port.PushInputAt(f.machine.nowMs() + 10, "[A");
  const std::uint64_t before = f.machine.nowMs();
  EXPECT_EQ(Scroll(f).key, 27);
  EXPECT_EQ(f.machine.nowMs(), before);
  EXPECT_EQ(Get(f), '[');
  EXPECT_EQ(Get(f), 'A');
}

// The wait for a sequence's next byte ends early for a sysop's key (the ESC
// was alone, and the sysop's key comes next) and for a lost carrier (the
// next key wait ends the door).
TEST(GetScrollKey, TheWaitForASequenceEndsEarly) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x1b");
  f.machine.PushKeysAt(f.machine.nowMs() + 20, "k");
  EXPECT_EQ(Scroll(f).key, 27);
  // Returned at 20 ms, when the sysop's key came, and not at the end of the gap. The "k" must stay
  // in the keyboard buffer for the next read.
  EXPECT_EQ(f.machine.nowMs(), 12ull * 3600 * 1000 + 20);
  EXPECT_EQ(Get(f), 'k');

  DoorFixture g;
  g.MakeRemote();
  g.port.PushInput("\x1b");
  // One carrier test succeeds, which lets the key wait take the ESC; the next finds the carrier
  // gone and ends the search for a sequence. The clock has not moved by then, and the ESC is still
  // delivered before the following read ends the door.
  g.port.DropCarrierAfter(1);
  EXPECT_EQ(Scroll(g).key, 27);
  EXPECT_EQ(g.machine.nowMs(), 12ull * 3600 * 1000);
  EXPECT_EQ(g.machine.RunToEnd([&] { Get(g); }), 0);
}

// Outside the screen that scrolls a caller's ESC is read as it always was.
TEST(GetScrollKey, OtherKeyReadsTakeTheCallersSequenceAsBytes) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("\x1b[A");
  EXPECT_EQ(Get(f), 27);
  EXPECT_EQ(Get(f), '[');
  EXPECT_EQ(Get(f), 'A');
  f.port.PushInput("\x1b[Ax\r");
  // ReadLine turns the ESC into a dot, as it does other unprintable keys, and keeps the rest of
  // the sequence as text.
  EXPECT_EQ(Read(f), ".[Ax");
}

// --- Time slices ------------------------------------------------------------

TEST(GiveTimeSlice, ReleasesTheProcessorTheWayTheMultitaskerWants) {
  struct Call {
    std::uint8_t number;
    std::uint16_t ax;
    // Needed to compare the two vectors of calls below; it makes their order count as well.
    bool operator==(const Call&) const = default;
  };
  struct Case {
    MultitaskerKind kind;
    std::vector<Call> calls;
  };
  const Call dos{0x28, 0};
  const Call multiplex{0x2F, 0x1680};
  // The order is part of the protocol: change to DESQview's stack, give up the slice, change back.
  // Leaving out the last call would leave the program on the wrong stack.
  const std::vector<Call> desqview{{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}};
  for (const Case& c : {Case{kNoMultitasker, {dos}}, Case{kDesqview, desqview},
                        Case{kWindows, {multiplex}}, Case{kOs2, {multiplex, dos}},
                        Case{kWindowsNt, {multiplex}}, Case{kDos5Network, {multiplex}},
                        Case{kDos5, {dos}}, Case{static_cast<MultitaskerKind>(9), {dos}}}) {
    // A kind outside the known ones, such as the 9 in the last case, must fall back to the plain
    // DOS idle call. OS/2 is the one case that gets both the multiplex call and the DOS call.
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
    // What is cut off an answer is lost and does not go back: "abcdef;x" with room for 3 gives
    // "abc", drops "def" and leaves "x". One semicolon is used up per call, so ";;" gives an empty
    // answer and leaves ";".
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
  // A backspace is sent as back, blank, back, because moving the cursor alone would leave the "b"
  // on the caller's screen.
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
  // The keys came from the sysop, yet the caller gets the echo. Of the four backspaces only the
  // one after "a" has something to remove; the other three send nothing that could eat into a
  // prompt on the left.
  EXPECT_EQ(f.port.sent, "a\b \bz\r\n");
}

TEST(ReadLine, UnprintableKeysAreStoredAndEchoedAsDots) {
  DoorFixture f;
  f.MakeRemote();
  // Four keys before Enter leave three characters: ESC and 0xE9 become dots, while Ctrl-A is
  // dropped and leaves none.
  f.machine.PushKeys("\x1b\xe9x\x01\r");
  EXPECT_EQ(Read(f), "..x");
  EXPECT_EQ(f.port.sent, "..x\r\n");
}

TEST(ReadLine, KeepsAtMostTheCapacityButEchoesEveryKey) {
  struct Case {
    std::size_t typed;
    std::size_t capacity;
  };
  // With the default echo the two limits differ: 10 keys with room for 4 store "xxxx" but send all
  // ten. A capacity of 0 stores nothing and still reads on to Enter.
  for (const Case& c : {Case{10, 4}, Case{5000, 255}, Case{300, 0}}) {
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput(std::string(c.typed, 'x') + "\r");
    std::string text = Read(f, c.capacity);
    EXPECT_EQ(text, std::string(std::min(c.typed, c.capacity), 'x'));
    EXPECT_EQ(f.port.sent, std::string(c.typed, 'x') + "\r\n");
  }
}

// An input field on one row: each kept key takes one column, nothing runs past it.
TEST(ReadLine, AFieldEchoesOnlyWhatItKeeps) {
  struct Case {
    std::string keys;
    std::size_t capacity;
    std::string text, sent, shown;
  };
  // In the second case "e" and "f" find the field full and are neither kept nor echoed, the
  // backspace takes back the "d", "g" fills its place and "h" is dropped. A tab is kept as a dot,
  // since a real one would move over several columns. In the last case the semicolon uses up one
  // of the four places, and the line is split only after Enter, so "ab;c" is shown and "ab"
  // returned.
  for (const Case& c : {
           Case{"xxxxxxxxxx\r", 4, "xxxx", "xxxx\r\n", "xxxx"},
           Case{"abcdef\bgh\r", 4, "abcg", "abcd\b \bg\r\n", "abcg"},
           Case{"\t\tab\x1b\r", 255, "..ab.", "..ab.\r\n", "..ab."},
           Case{std::string(20, '\t') + "\r", 4, "....", "....\r\n", "...."},
           Case{"ab;cdef\r", 4, "ab", "ab;c\r\n", "ab;c"},
       }) {
    SCOPED_TRACE(c.keys);
    DoorFixture f;
    f.MakeRemote();
    f.port.PushInput(c.keys);
    EXPECT_EQ(Read(f, c.capacity, LineEcho::kField), c.text);
    EXPECT_EQ(f.port.sent, c.sent);
    EXPECT_EQ(f.Caller().Row(1), c.shown);
    EXPECT_EQ(f.machine.Row(1), c.shown);
    // Row 2 on both screens shows that the field did not wrap and that one line end followed it.
    EXPECT_EQ(f.Caller().cursorRow(), 2);
    EXPECT_EQ(f.machine.screen().WhereY(), 2);
  }
  // An answer typed ahead is cut to the field, its tabs shown as dots.
  DoorFixture f;
  f.MakeRemote();
  f.run.session.typeAhead = "\tabcdef;x";
  EXPECT_EQ(Read(f, 4, LineEcho::kField), ".abc");
  EXPECT_EQ(f.port.sent, ".abc\r\n");
  EXPECT_EQ(f.run.session.typeAhead.view(), "x");
}

TEST(ReadLine, EveryByteValueFromTheCallerHasADefinedResult) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    // Enter is left out because it would end the line in the middle; it is added behind the rest
    // when the bytes are sent.
    if (b != 13) all.push_back(static_cast<char>(b));
  }
  // NUL, Ctrl-A and Ctrl-N vanish, BS takes one dot back, TAB stays.
  std::string expected = std::string(5, '.') + "\t" + std::string(3, '.') + std::string(17, '.');
  for (int b = 32; b <= 126; ++b) expected.push_back(static_cast<char>(b));
  expected += std::string(129, '.');

  DoorFixture f;
  f.MakeRemote();
  // Otherwise the ";" in the middle would split the line, which is what the second half checks.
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
  // Answers taken from the type-ahead are echoed as if they had just been typed, each with its own
  // line end, so both screens read the same as in a slow session.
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
  // The empty answer before the semicolon is used up, but the line typed in its place must not
  // overwrite what is still queued.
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
  // Notes the state that the previous handler finds. "previous" is merely pushed first; the port
  // calls copied after it had already been made, which is how the test knows that the port was
  // drained, then closed, and the screen restored before this handler ran.
  f.machine.exitProc() = [&] {
    seen.push_back("previous");
    seen.insert(seen.end(), f.port.calls.begin(), f.port.calls.end());
    seen.push_back("mode " + std::to_string(f.machine.screen().textMode()));
    seen.push_back(f.machine.screen().cursorHidden() ? "hidden" : "shown");
  };
  // Must be saved before the next line replaces it, or the door's handler would hand over to
  // itself.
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
  f.run.serial.StandIn(&f.port);
  WriteText(f.run, "kept");
  f.machine.exitProc() = [&] { DoorExitHandler(f.run); };
  EXPECT_EQ(f.machine.RunToEnd([&] { f.machine.Halt(0); }), 0);
  EXPECT_TRUE(f.port.calls.empty());
  for (const auto& call : f.machine.interrupts()) {
    // INT 10h with AH=00h sets the video mode and clears the screen, so it must be left out when
    // the mode has not changed, or the caller of the door would find his last text gone.
    EXPECT_FALSE(call.number == 0x10 && call.in.ah() == 0x00) << "mode set again";
  }
  EXPECT_EQ(f.machine.Row(1), "kept");  // a mode set would have cleared the screen
  // No earlier handler was saved in this session, so none may be left installed after the exit.
  EXPECT_FALSE(f.machine.exitProc());
}

}  // namespace
}  // namespace quorvix::testing
