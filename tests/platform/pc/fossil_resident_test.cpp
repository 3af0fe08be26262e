#include "platform/pc/fossil_resident.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "platform/pc/pc_board.h"

namespace quorvix::testing {
namespace {

using Resident = FossilResident;

// The resident answering INT 14h, COM1 wired to a scripted line.
struct ResidentFixture {
  ResidentFixture() : line(machine.WireLine(1)) {
    machine.LoadSerialResident(SerialResident::kFossil);
  }
  Registers Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t dx = 0) {
    Registers r;
    r.set_ah(function);
    r.set_al(al);
    r.dx = dx;
    machine.Intr(0x14, r);
    return r;
  }
  std::uint16_t Status() { return Call(0x03).ax; }
  void Send(const std::string& bytes) {
    for (char c : bytes) Call(0x01, static_cast<std::uint8_t>(c));
  }
  std::string Receive(std::size_t count) {
    std::string got;
    for (std::size_t i = 0; i < count; ++i) got.push_back(static_cast<char>(Call(0x02).al()));
    return got;
  }
  // Room in the buffers from function 1Bh: receive, then transmit.
  std::pair<std::uint16_t, std::uint16_t> Room() {
    Registers r;
    r.ax = 0x1B00;
    r.cx = 19;
    r.es = 0x3000;
    machine.Intr(0x14, r);
    const FarPointer record{0x3000, 0};
    return {machine.memory().ReadWord(ConventionalMemory::Advance(record, 10)),
            machine.memory().ReadWord(ConventionalMemory::Advance(record, 14))};
  }
  FakeMachine machine;
  ScriptedLine& line;
};

TEST(FossilResident, StatusBitsFollowTheBuffersAndTheCarrier) {
  ResidentFixture f;
  EXPECT_EQ(f.Status(), 0x6088);  // room, empty; bit 3, carrier
  f.Send("a");
  EXPECT_EQ(f.Status(), 0x2088);  // no longer empty
  f.Send(std::string(Resident::kTransmitBufferSize - 1, 'b'));
  EXPECT_EQ(f.Status(), 0x0088);  // full
  f.line.PushInput("k");
  f.machine.Delay(1);  // the machine waits: the output goes, the input comes
  EXPECT_EQ(f.Status(), 0x6188);
  f.line.AddErrors(kLineOverrun | kLineParity);
  f.Receive(1);
  f.machine.Delay(1);
  EXPECT_EQ(f.Status(), 0x6288);  // overrun, once; other errors are not shown
  EXPECT_EQ(f.Status(), 0x6088);
  f.line.DropCarrier();
  EXPECT_EQ(f.Status(), 0x6008);
  // A port with nothing behind it: no carrier, and room.
  EXPECT_EQ(f.Call(0x03, 0, 1).ax, 0x6008);
}

TEST(FossilResident, RoomFiguresAreWhatTheBuffersHold) {
  ResidentFixture f;
  EXPECT_EQ(f.Room(), std::make_pair(Resident::kReceiveBufferSize, Resident::kTransmitBufferSize));
  f.Send("hello");
  EXPECT_EQ(f.Room().second, Resident::kTransmitBufferSize - 5);
  EXPECT_EQ(f.line.sent, "");
  f.machine.Delay(1);
  EXPECT_EQ(f.line.sent, "hello");
  EXPECT_EQ(f.Room().second, Resident::kTransmitBufferSize);

  // A flood fills the receive buffer; the rest waits on the line.
  f.line.PushInput(std::string(Resident::kReceiveBufferSize + 1000, 'r'));
  f.Status();
  EXPECT_EQ(f.Room().first, 0);
  EXPECT_EQ(f.line.pendingInput(), 1000u);
  EXPECT_EQ(f.Receive(10), std::string(10, 'r'));
  EXPECT_EQ(f.Room().first, 10);
  EXPECT_EQ(f.Receive(Resident::kReceiveBufferSize + 990).size(),
            Resident::kReceiveBufferSize + 990u);
  EXPECT_EQ(f.line.pendingInput(), 0u);
}

// Blocks go to the line and come from it, never byte by byte.
TEST(FossilResident, NoTransferPerByte) {
  ResidentFixture f;
  std::string text;
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  f.Send(text);
  f.Call(0x08);
  EXPECT_EQ(f.line.sent, text);
  EXPECT_LE(f.line.sendCalls, 4);
  for (int i = 0; i < 1000; ++i) f.Status();
  EXPECT_LE(f.line.receiveCalls, 4);
  std::string keys(3000, 'k');
  f.line.PushInput(keys);
  f.machine.Delay(1);
  const int before = f.line.receiveCalls;
  EXPECT_EQ(f.Receive(keys.size()), keys);
  EXPECT_LE(f.line.receiveCalls - before, 2);
}

// A caller who stops reading fills the buffer; the next send waits in the
// machine's line-room wait until the caller reads again, and nothing is lost.
TEST(FossilResident, ASendWaitsWhileTheCallerStopsReading) {
  ResidentFixture f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.StopReadingAfter(100);
  f.line.ResumeReadingAt(start + 7000);
  std::string text;
  for (std::size_t i = 0; i < Resident::kTransmitBufferSize + 500; ++i) {
    text.push_back(static_cast<char>(i % 251));
  }
  f.Send(text);
  EXPECT_EQ(f.machine.nowMs(), start + 7000);
  EXPECT_EQ(f.machine.lineRoomWaits(), 7);  // one a second, no spinning
  f.Call(0x08);
  EXPECT_EQ(f.line.sent, text);
  EXPECT_LE(f.line.sendCalls, f.machine.lineRoomWaits() + 3);
}

// What the caller types while a send waits for room comes in meanwhile, and
// input with no room left makes the wait pause instead of spinning.
TEST(FossilResident, InputComesInWhileASendWaits) {
  ResidentFixture f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.StopReadingAfter(0);
  f.line.ResumeReadingAt(start + 3000);
  f.line.PushInputAt(start + 1000, "abc");
  f.Send(std::string(Resident::kTransmitBufferSize + 1, 'x'));
  EXPECT_EQ(f.line.pendingInput(), 0u);
  EXPECT_EQ(f.Room().first, Resident::kReceiveBufferSize - 3);

  ResidentFixture g;
  g.line.PushInput(std::string(Resident::kReceiveBufferSize + 1, 'f'));
  g.Status();  // the receive buffer is full, one byte waits on the line
  g.line.StopReadingAfter(0);
  g.line.ResumeReadingAt(g.machine.nowMs() + 100);
  g.Send(std::string(Resident::kTransmitBufferSize + 1, 'x'));
  // One wait here, until the caller reads; on a host whose wait the stuck
  // input ends at once, a pause after each.
  EXPECT_EQ(g.machine.delays(), (std::vector<std::uint32_t>{10}));
}

TEST(FossilResident, ADroppedCarrierEndsTheWaitsOfSendAndFlush) {
  ResidentFixture f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.StopReadingAfter(0);  // and never reads again
  f.line.DropCarrierAt(start + 2500);
  f.Send(std::string(Resident::kTransmitBufferSize + 1, 'x'));
  EXPECT_EQ(f.machine.nowMs(), start + 2500);
  EXPECT_EQ(f.line.sent, "");

  ResidentFixture g;
  const std::uint64_t from = g.machine.nowMs();
  g.line.StopReadingAfter(3);
  g.line.DropCarrierAt(from + 1200);
  g.Send("abcdef");
  g.Call(0x08);
  EXPECT_EQ(g.machine.nowMs(), from + 1200);
  EXPECT_EQ(g.line.sent, "abc");
  EXPECT_EQ(g.Status() & 0x4000, 0x4000);  // the rest was dropped
}

TEST(FossilResident, FlushReturnsWhenTheBufferHasGoneOut) {
  ResidentFixture f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.StopReadingAfter(2);
  f.line.ResumeReadingAt(start + 1500);
  f.Send("flushed");
  f.Call(0x08);
  EXPECT_EQ(f.machine.nowMs(), start + 1500);
  EXPECT_EQ(f.line.sent, "flushed");
}

// A local key nobody reads ends each wait at once; the wait then pauses
// instead of spinning.
TEST(FossilResident, AWaitingLocalKeyDoesNotMakeTheSendSpin) {
  ResidentFixture f;
  f.machine.PushKeys("k");
  const std::uint64_t start = f.machine.nowMs();
  f.line.StopReadingAfter(0);
  f.line.ResumeReadingAt(start + 500);
  f.Send(std::string(Resident::kTransmitBufferSize + 1, 'x'));
  EXPECT_GE(f.machine.nowMs(), start + 500);
  EXPECT_LE(f.machine.delays().size(), 51u);  // pauses of 10 ms
}

TEST(FossilResident, ReceiveWithWaitWaitsForTheByteOrTheCarrier) {
  ResidentFixture f;
  const std::uint64_t start = f.machine.nowMs();
  f.line.PushInputAt(start + 300, "z");
  EXPECT_EQ(f.Call(0x02).ax, 'z');
  EXPECT_EQ(f.machine.nowMs(), start + 300);
  f.line.DropCarrierAt(start + 800);
  EXPECT_EQ(f.Call(0x02).ax, 0x8000);  // no byte: the carrier went
  EXPECT_EQ(f.machine.nowMs(), start + 800);
}

TEST(FossilResident, PurgesThrowAwayWhatIsQueued) {
  ResidentFixture f;
  f.line.PushInput("typed at the BBS");
  f.Send("never sent");
  f.Call(0x09);
  f.Call(0x0A);
  EXPECT_EQ(f.Status(), 0x6088);
  f.machine.Delay(1);
  EXPECT_EQ(f.line.sent, "");
  EXPECT_EQ(f.line.pendingInput(), 0u);
  f.line.PushInput("n");  // what comes later still comes
  f.machine.Delay(1);
  EXPECT_EQ(f.Receive(1), "n");
}

TEST(FossilResident, PeekLooksWithoutTaking) {
  ResidentFixture f;
  EXPECT_EQ(f.Call(0x0C).ax, 0xFFFF);
  f.line.PushInput("pq");
  f.machine.Delay(1);
  EXPECT_EQ(f.Call(0x0C).ax, 'p');
  EXPECT_EQ(f.Call(0x0C).ax, 'p');
  EXPECT_EQ(f.Receive(2), "pq");
}

// 1954h and the highest function and revision only where a line is wired;
// ports past COM4 (and DX = FFFFh) get no answer at all.
TEST(FossilResident, InitAnswersForAPortWithALine) {
  ResidentFixture f;
  Registers r = f.Call(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x1B);
  EXPECT_EQ(r.bh(), 5);
  for (std::uint16_t dx : {1, 3, 4, 0xFFFF}) {
    Registers other = f.Call(0x04, 0, dx);
    EXPECT_EQ(other.ax, 0x0400) << dx;
    EXPECT_EQ(f.Call(0x03, 0, dx).ax, dx < 4 ? 0x6008 : 0x0300) << dx;
  }
}

TEST(FossilResident, ReleaseHandsOverWhatWasAccepted) {
  ResidentFixture f;
  f.Send("bye");
  f.Call(0x05);
  EXPECT_EQ(f.line.sent, "bye");
  EXPECT_TRUE(f.line.Carrier());  // the line stays up
}

TEST(FossilResident, InformationRecord) {
  ResidentFixture f;
  f.Call(0x00, 0xE3);  // 9600 8N1
  f.Send("12");
  for (std::uint16_t cx : {19, 40, 6}) {
    SCOPED_TRACE(cx);
    const FarPointer at{0x3000, 0x0100};
    for (std::uint16_t i = 0; i < 40; ++i) {
      f.machine.memory().WriteByte(ConventionalMemory::Advance(at, i), 0xEE);
    }
    Registers r;
    r.ax = 0x1B00;
    r.cx = cx;
    r.es = at.segment;
    r.di = at.offset;
    f.machine.Intr(0x14, r);
    const std::uint16_t written = std::min<std::uint16_t>(cx, 19);
    EXPECT_EQ(r.ax, written);
    const std::uint8_t expected[19] = {19,   0,    5,    1,    0x10, 0x00, 0x00, 0x08, 0x00, 0x10,
                                       0x00, 0x10, 0x00, 0x10, 0xFE, 0x0F, 80,   25,   0xE3};
    for (std::uint16_t i = 0; i < 40; ++i) {
      std::uint8_t want = i < written ? expected[i] : 0xEE;
      EXPECT_EQ(f.machine.memory().ReadByte(ConventionalMemory::Advance(at, i)), want) << i;
    }
  }
  EXPECT_EQ(f.machine.memory().ReadZeroText(Resident::kIdentAddress, 128), Resident::kIdent);
}

}  // namespace
}  // namespace quorvix::testing
