/*
 * Drives the DigiBoard port driver, directly and through the port switch, against a fake resident
 * that answers interrupt 14h. A test acts on the run's serial side, then compares the AX values of
 * the calls made, with the function in the high byte, and looks at what reached the simulated
 * line. TakeCalls hands over the calls since it was last used, so tests call it between steps to
 * keep their expectations apart. Time is the fake machine's clock, which lets waits of several
 * seconds be checked to the millisecond.
 */
#include "serial/digi_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.h"
#include "serial/digi_fixture.h"
#include "serial/port_switch.h"

namespace quorvix::testing {
namespace {

using Calls = std::vector<std::uint16_t>;

// Compares the high byte alone, since the low byte may carry data: 0x0141 and 0x0142 both count as
// function 0x01.
int Count(const Calls& calls, std::uint8_t function) {
  int n = 0;
  for (std::uint16_t ax : calls) n += (ax >> 8) == function ? 1 : 0;
  return n;
}

// A fixture with COM2 opened through the switch.
struct OpenDigi : DigiFixture {
  explicit OpenDigi(DigiResidentSettings settings = {}) : DigiFixture(std::move(settings)) {
    run.serial.PortOpen(2);
    EXPECT_TRUE(run.serial.portOpenOk);
    // Drops the calls made by opening, so a test's first TakeCalls starts with its own.
    TakeCalls();
  }
};

// The version answer decides two parts: without it the " Version[215] : " is missing and a space
// ends the text in place of the port count. A missing board answer takes away only the board type.
// A type without a name appears as its number directly before the count, so type 9 with 4 ports
// reads "94".
TEST(DigiInfoText, NameVersionBoardAndTheClosingPart) {
  struct Case {
    const char* what;
    DigiResidentSettings settings;
    const char* text;
  };
  const Case cases[] = {
      {"the resident as it comes", {}, "QVDIGI Version[215] : PC/Xi4"},
      {"a name of five letters", {.name = "XIDOS"}, "XIDOS Version[215] : PC/Xi4"},
      {"no zero byte among the first 7", {.name = "DIGIBOARD"}, "DIGIBOA Version[215] : PC/Xi4"},
      {"no name", {.name = ""}, " Version[215] : PC/Xi4"},
      {"no version", {.answersVersion = false}, "QVDIGIPC/Xi "},
      {"no board", {.answersBoard = false}, "QVDIGI Version[215] : 4"},
      {"neither", {.answersVersion = false, .answersBoard = false}, "QVDIGI "},
      {"numbers unsigned, unpadded",
       {.version = 65535, .boardPorts = 0},
       "QVDIGI Version[65535] : PC/Xi0"},
      {"board 1", {.boardType = 1}, "QVDIGI Version[215] : COM/Xi4"},
      {"board 2", {.boardType = 2}, "QVDIGI Version[215] : MC/Xi4"},
      {"board 3", {.boardType = 3}, "QVDIGI Version[215] : PC/Xe4"},
      {"board 5", {.boardType = 5}, "QVDIGI Version[215] : PC/Xm4"},
      {"board 0", {.boardType = 0}, "QVDIGI Version[215] : 04"},
      {"board 9", {.boardType = 9}, "QVDIGI Version[215] : 94"},
      {"board 255", {.boardType = 255}, "QVDIGI Version[215] : 2554"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DigiFixture f(c.settings);
    // Starts filled, so a function that appended or left old bytes behind would fail the
    // comparison.
    Text255 text("left over");
    f.run.serial.digi().DigiInfoText(text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(DigiInfoText, AsksThreeTimesWithTheBoardPort) {
  DigiFixture f;
  // Set by hand, without opening a port, to show that DX comes from this field.
  f.run.serial.digi().digiPort = 3;
  Text255 text;
  f.run.serial.digi().DigiInfoText(text);
  const auto& log = f.machine.interrupts();
  ASSERT_EQ(log.size(), 3u);
  const std::uint16_t expected[] = {0x06FF, 0x0601, 0x0602};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Registers& in = log[i].in;
    EXPECT_EQ(log[i].number, 0x14);
    EXPECT_EQ(in.ax, expected[i]);
    EXPECT_EQ(in.dx, 3);
    EXPECT_EQ(in.bx, 0);  // the last call asks for board 0
    // The OR is 0 only if every one of these registers is 0.
    EXPECT_EQ(in.cx | in.si | in.di | in.bp | in.ds | in.es, 0);
  }
}

TEST(DigiInfoText, SelectingTheDriverHandsItBack) {
  DigiFixture f;
  // Moves off the DigiBoard driver first, so that finding kDigi afterwards proves the selection
  // took place.
  f.run.serial.UseDriver(PortDriverKind::kInternal);
  Text255 text;
  f.run.serial.SelectDigiDriver(text);  // the run's own DigiBoard driver answers
  EXPECT_EQ(f.run.serial.portDriver(), PortDriverKind::kDigi);
  EXPECT_EQ(text, "QVDIGI Version[215] : PC/Xi4");
}

TEST(DigiOpen, OpensThenSetsOptionsThenReadsTheModemControl) {
  DigiFixture f;
  // Set beforehand so that the check below shows opening clears it; the first send relies on that
  // to ask for the status.
  f.run.serial.digi().digiReadyToSend = true;
  f.run.serial.PortOpen(2);
  EXPECT_TRUE(f.run.serial.portOpenOk);
  EXPECT_EQ(f.run.serial.digi().digiPort, 1);
  EXPECT_FALSE(f.run.serial.digi().digiReadyToSend);
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0C00, 0xF400, 0x0500}));
  for (const auto& call : f.machine.interrupts()) EXPECT_EQ(call.in.dx, 1);
}

TEST(DigiOpen, FailsOnlyWhenTheDriverRefusesWithFFh) {
  struct Case {
    const char* what;
    std::uint8_t port;
    bool refuses;
  };
  // COM2 opens in the other tests, so its row isolates the refusal; in the other two rows the
  // resident is willing and the port number alone makes the open fail.
  for (const Case& c : {Case{"the driver refuses", 2, true}, Case{"nothing behind COM3", 3, false},
                        Case{"port 0", 0, false}}) {
    SCOPED_TRACE(c.what);
    DigiFixture f(DigiResidentSettings{.refusesOpen = c.refuses});
    f.run.serial.PortOpen(c.port);
    EXPECT_FALSE(f.run.serial.portOpenOk);
    EXPECT_EQ(f.TakeCalls(), (Calls{0x0C00, 0xF400, 0x0500}));  // all three all the same
  }
}

TEST(DigiSend, TheFirstByteAfterOpenPassesThroughAStatusCall) {
  OpenDigi f;
  f.run.serial.PortSendByte('A');
  // Function 0x01 carries the byte in AL, so 'A' (0x41) gives 0x0141. The 0x0300 before it is
  // there because ready-to-send is false after opening.
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0300, 0x0141}));
  EXPECT_TRUE(f.run.serial.digi().digiReadyToSend);  // from the send's answer
  f.run.serial.PortSendByte('B');
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0142}));
  for (const auto& call : f.machine.interrupts()) EXPECT_EQ(call.in.dx, 1);
  f.machine.WaitForInput(0);  // the line flush at the start of a wait
  EXPECT_EQ(f.line.sent, "AB");
}

TEST(DigiSend, WaitsWithoutSpinningWhileTheCallerStopsReading) {
  OpenDigi f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.readsFromMs = start + 5000;
  std::string page;
  for (int i = 0; i < 10000; ++i) page.push_back(static_cast<char>('a' + i % 26));
  for (char c : page) f.run.serial.PortSendByte(static_cast<std::uint8_t>(c));
  // The last bytes may still be in the transmit buffer when the loop ends, so they are drained
  // before the comparison.
  f.run.serial.digi().DigiDrain();
  EXPECT_EQ(f.line.sent, page);
  // The byte after the first full buffer waited five seconds, one status call
  // and one wait for room a tenth of a second.
  EXPECT_EQ(f.machine.nowMs() - start, 5000u);
  const Calls calls = f.TakeCalls();
  // One status call precedes the first byte after opening; the other 50 are 5000 ms of waiting in
  // steps of 100 ms.
  EXPECT_EQ(Count(calls, 0x03), 1 + 50);
  EXPECT_EQ(f.machine.roomWaits, 50);
  EXPECT_EQ(Count(calls, 0x01), 10000);
  // Fewer than 200 hand-overs for 10000 bytes means blocks of more than 50 bytes on average, not
  // one hand-over a byte.
  EXPECT_LT(f.line.handedOver.size(), 200u);
}

TEST(DigiSend, AHangUpEndsTheWaitAndTheDoor) {
  OpenDigi f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.readsFromMs = DigiTestLine::kNever;
  f.line.hangsUpAtMs = start + 2000;
  int texts = 0;
  // The loop has no exit of its own: the door's end, reached inside SendRemote, is what brings
  // RunToEnd back.
  const int code = f.machine.RunToEnd([&] {
    for (;;) {
      SendRemote(f.run, "0123456789");
      ++texts;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.machine.nowMs() - start, 2000u);
  // 2000 ms until the hang-up, in waits of 100 ms.
  EXPECT_EQ(f.machine.roomWaits, 20);
  // The texts up to the full buffer, and the one whose byte waited.
  EXPECT_EQ(texts, static_cast<int>(DigiResident::kTransmitSize / 10 + 1));
  EXPECT_TRUE(f.line.sent.empty());
  bool told = false;
  for (int row = 1; row <= 25; ++row)
    told = told || f.machine.Row(row) == "Carrier Dropped, returning to BBS.";
  EXPECT_TRUE(told);
}

TEST(DigiReceive, TakesAByteOnlyAfterTheStatusShowsOne) {
  OpenDigi f;
  // A value no branch produces, so the 0 below shows that a failed receive overwrites the caller's
  // byte.
  std::uint8_t b = 99;
  EXPECT_FALSE(f.run.serial.digi().DigiReceive(b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0300}));
  f.line.PushInput("k");
  EXPECT_TRUE(f.run.serial.PortDataWaiting());
  EXPECT_TRUE(f.run.serial.digi().DigiReceive(b));
  EXPECT_EQ(b, 'k');
  // The first status call is PortDataWaiting's. DigiReceive makes its own before fetching with
  // 0x0200 and does not rely on the earlier answer.
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0300, 0x0300, 0x0200}));
}

TEST(DigiReceive, AByteWithAnErrorBitIsThrownAway) {
  struct Case {
    std::uint8_t lineError;  // reported by the host line
    std::uint8_t timeOut;    // added to the driver's answer
    bool delivered;
  };
  for (const Case& c :
       {Case{0, 0, true}, Case{kLineOverrun, 0, false}, Case{kLineParity, 0, false},
        Case{kLineFraming, 0, false}, Case{kLineBreak, 0, true}, Case{0, 0x80, false}}) {
    SCOPED_TRACE(static_cast<int>(c.lineError | c.timeOut));
    OpenDigi f;
    f.machine.SetIntVec(0x14, [&f, &c](Registers& r) {
      // Noted before Answer runs, because the answer comes back in AH and replaces the function
      // number.
      const bool receive = r.ah() == 0x02;
      f.resident.Answer(r);
      if (receive) r.set_ah(static_cast<std::uint8_t>(r.ah() | c.timeOut));
    });
    f.line.PushInput("p", c.lineError);
    std::uint8_t b = 99;
    // Overrun, parity and framing errors discard the byte, while a break alone still delivers it.
    EXPECT_EQ(f.run.serial.digi().DigiReceive(b), c.delivered);
    EXPECT_EQ(b, c.delivered ? 'p' : 0);
    // Through the switch the thrown-away byte is a 0, and nothing is left.
    f.line.PushInput("q", c.lineError);
    f.run.serial.PortReceiveByte(b);
    EXPECT_EQ(b, c.delivered ? 'q' : 0);
    EXPECT_FALSE(f.run.serial.PortDataWaiting());
  }
}

TEST(DigiCarrier, RefreshesReadyToSendAndDataWaitingDoesNot) {
  OpenDigi f;
  EXPECT_FALSE(f.run.serial.digi().digiReadyToSend);
  EXPECT_FALSE(f.run.serial.digi().DigiDataWaiting());
  EXPECT_FALSE(f.run.serial.digi().digiReadyToSend);
  EXPECT_TRUE(f.run.serial.digi().DigiCarrier());
  EXPECT_TRUE(f.run.serial.digi().digiReadyToSend);
  // Both questions make the same status call; they differ in whether the answer is kept in
  // digiReadyToSend.
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0300, 0x0300}));
  f.line.hangsUpAtMs = f.machine.nowMs();
  EXPECT_FALSE(f.run.serial.PortCarrier());
}

TEST(DigiSetSpeed, PassesNoSpeed) {
  OpenDigi f;
  f.run.serial.PortSetSpeed(38400);
  EXPECT_EQ(f.TakeCalls(), (Calls{0x0900}));
  // The machine's own log still holds the call after TakeCalls, so its registers can be examined
  // here.
  const Registers& in = f.machine.interrupts().back().in;
  EXPECT_EQ(in.bx | in.cx, 0);
  EXPECT_EQ(in.dx, 1);
  EXPECT_TRUE(f.line.speeds.empty());
}

TEST(DigiDrain, ServesDrainAndPurgeAndCloseCallsNothing) {
  OpenDigi f;
  f.run.serial.PortSendByte('h');
  f.run.serial.PortSendByte('i');
  // Clears away the calls of the two sends, leaving the purge's call alone in the next check.
  f.TakeCalls();
  f.run.serial.PortPurgeOutput();
  // Purge and drain both come down to function 0x11, so output waiting at a purge still reaches
  // the caller.
  EXPECT_EQ(f.TakeCalls(), (Calls{0x1100}));
  EXPECT_EQ(f.line.sent, "hi");  // drained, not thrown away
  f.run.serial.PortDrainOutput();
  EXPECT_EQ(f.TakeCalls(), (Calls{0x1100}));
  EXPECT_TRUE(f.run.serial.digi().DigiClose());
  f.run.serial.PortClose(2);
  EXPECT_TRUE(f.TakeCalls().empty());
}

}  // namespace
}  // namespace quorvix::testing
