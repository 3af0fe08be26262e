/*
 * Runs the FOSSIL driver against a fake machine and judges it by the INT 14h calls in that
 * machine's interrupt log, and in some tests by what the scripted line behind the resident sees. A
 * test acts, cuts the log down to calls of number 14h, and compares function numbers or whole
 * register sets; where earlier calls would be in the way it first notes the log's size and reads
 * on from there. The first tests call the driver's routines directly on fossilPort, the later ones
 * go through the port switch once a driver kind is selected. The log, the port and the BNU mark
 * all last as long as the run, so the table tests build a new fixture for each case.
 */
#include "serial/fossil_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/door_fixture.h"
#include "platform/pc/pc_board.h"

namespace quorvix::testing {
namespace {

constexpr std::uint16_t kHigh = 0x69DC;  // BNU's mark of a high speed

// The INT 14h calls logged since `from`.
std::vector<Registers> SerialCalls(const FakeMachine& machine, std::size_t from = 0) {
  // The registers kept are those on entry to the interrupt; what the resident answered does not
  // show here.
  std::vector<Registers> calls;
  for (std::size_t i = from; i < machine.interrupts().size(); ++i) {
    if (machine.interrupts()[i].number == 0x14) calls.push_back(machine.interrupts()[i].in);
  }
  return calls;
}

// The function numbers (AH) of the INT 14h calls since `from`.
std::vector<int> Functions(const FakeMachine& machine, std::size_t from = 0) {
  std::vector<int> functions;
  for (const Registers& r : SerialCalls(machine, from)) functions.push_back(r.ah());
  return functions;
}

// A run on FOSSIL port 2 (DX = 2) over the PC's resident FOSSIL, COM3 wired.
struct FossilFixture : DoorFixture {
  FossilFixture() {
    // COM ports count from 1 and FOSSIL ports from 0, so COM3 is the line behind DX = 2.
    comLine = &machine.WireLine(3);
    machine.LoadSerialResident(SerialResident::kFossil);
    // Set by hand because no PortOpen runs here; opening port 3 through the switch gives the same
    // value.
    run.serial.fossil().fossilPort = 2;
  }
  ScriptedLine* comLine;
};

// Every routine loads only the registers it names, with DX = fossilPort.
TEST(FossilDriver, EachRoutineIssuesItsRegisters) {
  // Fields a case leaves out are zero, so a case naming AX alone also demands that BX, CX, ES and
  // DI stay zero. AX holds the function in AH and, for a send, the byte in AL: 'Q' is 51h, hence
  // 0151h.
  struct Case {
    const char* name;
    std::function<void(quorvix::Run&)> call;
    std::uint16_t ax, bx, cx, es, di;
  };
  Text255 ident;
  std::uint16_t a = 0, b = 0, c = 0, d = 0;
  std::uint8_t byte = 0;
  const std::vector<Case> cases = {
      {"send", [](quorvix::Run& run) { run.serial.fossil().FossilSend('Q'); }, 0x0151},
      {"receive, nothing there",
       [&](quorvix::Run& run) { run.serial.fossil().FossilReceive(byte); }, 0x0300},
      {"carrier", [](quorvix::Run& run) { run.serial.fossil().FossilCarrier(); }, 0x0300},
      {"data waiting", [](quorvix::Run& run) { run.serial.fossil().FossilDataWaiting(); }, 0x0300},
      {"init", [](quorvix::Run& run) { run.serial.fossil().FossilInit(); }, 0x0400},
      {"deinit", [](quorvix::Run& run) { run.serial.fossil().FossilDeinit(); }, 0x0500},
      {"flush", [](quorvix::Run& run) { run.serial.fossil().FossilFlushOutput(); }, 0x0800},
      {"purge output", [](quorvix::Run& run) { run.serial.fossil().FossilPurgeOutput(); }, 0x0900},
      {"purge input", [](quorvix::Run& run) { run.serial.fossil().FossilPurgeInput(); }, 0x0A00},
      {"driver information",
       [&](quorvix::Run& run) { run.serial.fossil().FossilDriverInfo(a, b, c, d, ident); }, 0x1B00,
       0, 19, kFossilInfoAddress.segment, kFossilInfoAddress.offset},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new machine for each case keeps the log to the one call under test. Its line has no input,
    // so the receive ends after its status call instead of adding a second one.
    FossilFixture f;
    k.call(f.run);
    std::vector<Registers> calls = SerialCalls(f.machine);
    // An assertion that stops the test, since calls[0] is read next and the log could be empty.
    ASSERT_EQ(calls.size(), 1u);
    const Registers& r = calls[0];
    EXPECT_EQ(r.ax, k.ax);
    EXPECT_EQ(r.bx, k.bx);
    EXPECT_EQ(r.cx, k.cx);
    EXPECT_EQ(r.dx, 2);
    EXPECT_EQ(r.es, k.es);
    EXPECT_EQ(r.di, k.di);
    EXPECT_EQ(r.si, 0);
    EXPECT_EQ(r.bp, 0);
    EXPECT_EQ(r.ds, 0);
  }
}

// Both columns at the edges of their ranges, as AL, BX and CX reach the FOSSIL,
// and the speed the resident gives the line for each.
TEST(FossilDriver, SpeedCodesOfBothColumns) {
  // The top three bits of AL pick the speed and the low five, 03h, mean 8N1. For 57600 the plain
  // column sends 43h, the code of 300, and the line really drops to 300; the BNU column sends 63h
  // with the mark in BX and CX and the line gets 57600.
  struct Case {
    std::int32_t speed;
    std::uint8_t plain;
    std::uint32_t plainLine;
    std::uint8_t bnu;
    bool marked;
    std::uint32_t bnuLine;
  };
  // From 9601 up a speed between two steps takes the higher one: 14400 becomes 19200 and 28800
  // becomes 38400. Up to 9600 only exact values match, so 110, 2000, 299, 0 and -9600 all fall to
  // 03h, which is 19200.
  const std::vector<Case> cases = {
      {300, 0x43, 300, 0x43, false, 300},       {600, 0x63, 600, 0x63, false, 600},
      {1200, 0x83, 1200, 0x83, false, 1200},    {2400, 0xA3, 2400, 0xA3, false, 2400},
      {4800, 0xC3, 4800, 0xC3, false, 4800},    {9600, 0xE3, 9600, 0xE3, false, 9600},
      {9601, 0x03, 19200, 0x03, false, 19200},  {14400, 0x03, 19200, 0x03, false, 19200},
      {19200, 0x03, 19200, 0x03, false, 19200}, {19201, 0x23, 38400, 0x23, false, 38400},
      {28800, 0x23, 38400, 0x23, false, 38400}, {38400, 0x23, 38400, 0x23, false, 38400},
      {38401, 0x43, 300, 0x63, true, 57600},    {57600, 0x43, 300, 0x63, true, 57600},
      {57601, 0x63, 600, 0x83, true, 115200},   {76800, 0x63, 600, 0x83, true, 115200},
      {76801, 0x83, 1200, 0x83, true, 115200},  {115200, 0x83, 1200, 0x83, true, 115200},
      {110, 0x03, 19200, 0x03, false, 19200},   {2000, 0x03, 19200, 0x03, false, 19200},
      {299, 0x03, 19200, 0x03, false, 19200},   {0, 0x03, 19200, 0x03, false, 19200},
      {-9600, 0x03, 19200, 0x03, false, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    FossilFixture f;
    // Both calls go to one fixture, plain first; the indexes 0 and 1 below and the order of the
    // line's two speeds depend on that.
    f.run.serial.fossil().FossilSetSpeed(c.speed);
    f.run.serial.fossil().FossilSetSpeedBnu(c.speed);
    std::vector<Registers> calls = SerialCalls(f.machine);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, c.plain);  // AH = 00h
    EXPECT_EQ(calls[0].bx, 0);
    EXPECT_EQ(calls[0].cx, 0);
    EXPECT_EQ(calls[1].ax, c.bnu);
    EXPECT_EQ(calls[1].bx, c.marked ? kHigh : 0);
    EXPECT_EQ(calls[1].cx, c.marked ? kHigh : 0);
    EXPECT_EQ(f.comLine->speeds, (std::vector<std::uint32_t>{c.plainLine, c.bnuLine}));
  }
}

// FOSSIL function 02h waits until a byte comes, so the driver has to look at the status (03h)
// first or a poll on a quiet line would block. With nothing there the output byte is set to 0,
// which is why it starts at 99.
TEST(FossilDriver, ReceiveAsksForTheByteOnlyWhenTheStatusShowsOne) {
  FossilFixture f;
  std::uint8_t b = 99;
  EXPECT_FALSE(f.run.serial.fossil().FossilReceive(b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Functions(f.machine), (std::vector<int>{0x03}));

  f.comLine->PushInput("Kx");
  // Marks the log after the empty receive, so its status call is not counted with the next one's.
  const std::size_t from = f.machine.interrupts().size();
  EXPECT_TRUE(f.run.serial.fossil().FossilReceive(b));
  EXPECT_EQ(b, 'K');
  EXPECT_EQ(Functions(f.machine, from), (std::vector<int>{0x03, 0x02}));
  // The byte 'x' is still waiting, so taking 'K' removed just one.
  EXPECT_TRUE(f.run.serial.fossil().FossilDataWaiting());
  EXPECT_TRUE(f.run.serial.fossil().FossilReceive(b));
  EXPECT_EQ(b, 'x');
  EXPECT_FALSE(f.run.serial.fossil().FossilDataWaiting());
}

TEST(FossilDriver, CarrierIsBitSevenOfTheStatus) {
  FossilFixture f;
  EXPECT_TRUE(f.run.serial.fossil().FossilCarrier());
  f.comLine->DropCarrierAt(f.machine.nowMs() + 100);
  // Moves the clock exactly to the drop time: the carrier is already gone at that moment, not one
  // tick later.
  f.machine.AdvanceMs(100);
  EXPECT_FALSE(f.run.serial.fossil().FossilCarrier());
  f.run.serial.fossil().fossilPort = 0;  // COM1: nothing wired
  EXPECT_FALSE(f.run.serial.fossil().FossilCarrier());
}

// Only the signature counts: a port without a line, a machine without a
// resident and a FOSSIL answering something else all fail.
TEST(FossilDriver, InitIsTrueOnlyOnTheSignature) {
  {
    FossilFixture f;
    EXPECT_TRUE(f.run.serial.fossil().FossilInit());
    f.run.serial.fossil().fossilPort = 1;  // COM2: nothing wired
    EXPECT_FALSE(f.run.serial.fossil().FossilInit());
    f.run.serial.fossil().fossilPort = 0xFFFF;  // the port of a session on port 0
    EXPECT_FALSE(f.run.serial.fossil().FossilInit());
  }
  {
    FossilFixture f;
    // The fixture has already loaded the resident, so the variable must be set before this second
    // load, which then leaves no signature on INT 14h.
    f.machine.SetEnv("DOOR_INT14", "none");
    f.machine.LoadSerialResident(SerialResident::kFossil);
    EXPECT_FALSE(f.run.serial.fossil().FossilInit());
  }
  // The signature is 1954h. These answers are one off in the low byte, the same bytes swapped, and
  // zero, so a test of one byte or of "not zero" would let some of them through.
  for (std::uint16_t answer : {0x1953, 0x5419, 0x0000}) {
    FossilFixture f;
    f.machine.SetIntVec(0x14, [answer](Registers& r) { r.ax = answer; });
    EXPECT_FALSE(f.run.serial.fossil().FossilInit()) << answer;
  }
}

TEST(FossilDriver, DriverInformationFromTheRecord) {
  FossilFixture f;
  // With no wait in between, these eight bytes are still in the resident's transmit buffer, which
  // is why its room comes out 8 below its size.
  for (int i = 0; i < 8; ++i) f.run.serial.fossil().FossilSend('z');
  // The byte after the record stays as it was.
  const FarPointer after = ConventionalMemory::Advance(kFossilInfoAddress, 19);
  // The call asks for CX = 19 bytes, offsets 0 to 18. This mark sits at offset 19 and would show a
  // record written too long.
  f.machine.memory().WriteByte(after, 0xAA);
  std::uint16_t receiveSize = 0, receiveRoom = 0, transmitSize = 0, transmitRoom = 0;
  // Starts with text in it, so an ident that was appended or left alone would fail the comparison.
  Text255 ident("left over");
  f.run.serial.fossil().FossilDriverInfo(receiveSize, receiveRoom, transmitSize, transmitRoom,
                                         ident);
  EXPECT_EQ(receiveSize, FossilResident::kReceiveBufferSize);
  EXPECT_EQ(receiveRoom, FossilResident::kReceiveBufferSize);
  EXPECT_EQ(transmitSize, FossilResident::kTransmitBufferSize);
  EXPECT_EQ(transmitRoom, FossilResident::kTransmitBufferSize - 8);
  EXPECT_EQ(ident, FossilResident::kIdent);
  // The resident's own ident must not contain BNU, or selecting it would turn the BNU speed call
  // on.
  EXPECT_EQ(ident.view().find("BNU"), std::string_view::npos);
  EXPECT_EQ(f.machine.memory().ReadByte(after), 0xAA);
}

// The ident text ends at the first zero byte among at most 61.
TEST(FossilDriver, TheIdentTextIsLookedForInSixtyOneBytes) {
  // With 60 characters the zero byte is the 61st and is found; with 61 or 70 there is none in
  // reach and the text is cut at 61.
  struct Case {
    std::string ident;
    std::size_t length;
  };
  for (const Case& c : {Case{std::string(70, 'x'), 61}, Case{std::string(61, 'x'), 61},
                        Case{std::string(60, 'x'), 60}, Case{"", 0}, Case{"BNU 1.70", 8}}) {
    SCOPED_TRACE(c.ident.size());
    FossilFixture f;
    f.machine.board().fossil().SetIdent(c.ident);
    std::uint16_t a = 0, b = 0, d = 0, e = 0;
    Text255 ident;
    f.run.serial.fossil().FossilDriverInfo(a, b, d, e, ident);
    EXPECT_EQ(ident, c.ident.substr(0, c.length));
  }
}

// The switch's FOSSIL column: the open, the speed and the end.
TEST(FossilDriver, OpenReleasesAndInitsOrWithXfossilOnlyPurges) {
  // Without xFossil the open is release (05h), then init (04h), and its result is init's signature
  // check, so an unwired port fails. With xFossil it sends only the two purges (09h, 0Ah), which
  // give nothing to judge by, and the open counts as good even without a line.
  struct Case {
    bool xFossil;
    bool wired;
    std::vector<int> functions;
    bool opened;
  };
  for (const Case& c :
       {Case{false, true, {0x05, 0x04}, true}, Case{false, false, {0x05, 0x04}, false},
        Case{true, true, {0x09, 0x0A}, true}, Case{true, false, {0x09, 0x0A}, true}}) {
    // The trace reads as two digits, xFossil then wired: 10 is xFossil without a line.
    SCOPED_TRACE(c.xFossil * 10 + c.wired);
    // Not the FOSSIL fixture: here fossilPort has to come from PortOpen, and the wiring differs
    // from case to case.
    DoorFixture f;
    if (c.wired) f.machine.WireLine(3);
    f.machine.LoadSerialResident(SerialResident::kFossil);
    f.run.serial.settings().xFossil = c.xFossil;
    f.run.serial.UseDriver(PortDriverKind::kFossil);
    f.run.serial.PortOpen(3);
    EXPECT_EQ(f.run.serial.fossil().fossilPort, 2);
    EXPECT_EQ(Functions(f.machine), c.functions);
    for (const Registers& r : SerialCalls(f.machine)) EXPECT_EQ(r.dx, 2);
    EXPECT_EQ(f.run.serial.portOpenOk, c.opened);
  }
}

TEST(FossilDriver, SpeedGoesThroughBnusCallOnlyForABnuFossilAndNeverWithXfossil) {
  // The speed is 57600 because the two columns differ there: 43h without a mark, 63h with BX and
  // CX marked. With xFossil the expected list is empty, so the speed call must not reach INT 14h
  // at all.
  struct Case {
    bool xFossil;
    bool bnu;
    std::vector<Registers> calls;
  };
  Registers plain;
  plain.ax = 0x0043;
  plain.dx = 2;
  Registers marked = plain;
  marked.ax = 0x0063;
  marked.bx = marked.cx = kHigh;
  for (const Case& c : {Case{false, false, {plain}}, Case{false, true, {marked}},
                        Case{true, false, {}}, Case{true, true, {}}}) {
    SCOPED_TRACE(c.xFossil * 10 + c.bnu);
    FossilFixture f;
    f.run.serial.settings().xFossil = c.xFossil;
    // Set directly rather than by selecting the driver, which would add an ident call to the log.
    f.run.serial.fossil().fossilIsBnu = c.bnu;
    f.run.serial.UseDriver(PortDriverKind::kFossil);
    f.run.serial.PortSetSpeed(57600);
    std::vector<Registers> calls = SerialCalls(f.machine);
    // The loop below indexes both lists together, so their lengths must agree first.
    ASSERT_EQ(calls.size(), c.calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].ax, c.calls[i].ax);
      EXPECT_EQ(calls[i].bx, c.calls[i].bx);
      EXPECT_EQ(calls[i].cx, c.calls[i].cx);
      EXPECT_EQ(calls[i].dx, c.calls[i].dx);
    }
  }
}

TEST(FossilDriver, TheSwitchReachesEachRoutine) {
  FossilFixture f;
  f.run.serial.UseDriver(PortDriverKind::kFossil);
  f.comLine->PushInput("a");
  std::uint8_t b = 0;
  f.run.serial.PortSendByte('o');
  EXPECT_TRUE(f.run.serial.PortCarrier());
  EXPECT_TRUE(f.run.serial.PortDataWaiting());
  f.run.serial.PortReceiveByte(b);
  f.run.serial.PortPurgeOutput();
  f.run.serial.PortDrainOutput();
  f.run.serial.PortClose(3);
  EXPECT_EQ(b, 'a');
  // Send is 01h; carrier and data waiting are one status call each; the receive is 03h then 02h;
  // purge is 09h, drain 08h and close 05h. A changed order of the calls above changes this list.
  EXPECT_EQ(Functions(f.machine),
            (std::vector<int>{0x01, 0x03, 0x03, 0x03, 0x02, 0x09, 0x08, 0x05}));
}

// The selection asks the FOSSIL's first port (fossilPort is still 0) for the
// ident text, and "BNU" in any case of letters makes it a BNU FOSSIL.
TEST(FossilDriver, SelectionAsksTheFirstPortForTheIdentText) {
  // The three letters must stand together: "B N U" with spaces does not count.
  struct Case {
    std::string ident;
    bool bnu;
  };
  for (const Case& c :
       {Case{std::string(FossilResident::kIdent), false}, Case{"BNU FOSSIL driver 1.70", true},
        Case{"a bnu fossil", true}, Case{"Bnu", true}, Case{"B N U", false}}) {
    SCOPED_TRACE(c.ident);
    DoorFixture f;
    f.machine.LoadSerialResident(SerialResident::kFossil);
    f.machine.board().fossil().SetIdent(c.ident);
    Text255 text;
    f.run.serial.SelectFossilDriver(text);
    EXPECT_EQ(text, c.ident);
    EXPECT_EQ(f.run.serial.fossil().fossilIsBnu, c.bnu);
    std::vector<Registers> calls = SerialCalls(f.machine);
    // Just one call: selecting the driver asks for the ident but neither opens nor releases a
    // port.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah(), 0x1B);
    EXPECT_EQ(calls[0].dx, 0);
  }
}

}  // namespace
}  // namespace quorvix::testing
