#include "platform/pc/uart_16550.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/simple_line.h"
#include "platform/pc/pic_8259.h"

namespace quorvix::testing {
namespace {

// A free address beside the board's own COM ports.
constexpr std::uint16_t kBase = 0x300;
constexpr std::uint16_t kRbr = 0, kThr = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4,
                        kLsr = 5, kMsr = 6, kScr = 7;

// One more UART on the board's IRQ 4 over a line, wired to the machine as
// the board wires its own: handed over at every wait, looked at again at
// the next window. (The board's UARTs keep their outputs low: OUT2 is off.)
struct UartBench {
  explicit UartBench(bool wired = true)
      : uart(std::make_unique<Uart16550>(wired ? &line : nullptr)) {
    EXPECT_TRUE(uart->Attach(machine, kBase));
    uart->ConnectIrq(pic, 4);
    machine.AddLineBuffers(uart.get());
  }
  ~UartBench() { machine.RemoveLineBuffers(uart.get()); }
  std::uint8_t In(std::uint16_t offset) {
    return machine.PortIn(static_cast<std::uint16_t>(kBase + offset));
  }
  void Out(std::uint16_t offset, std::uint8_t value) {
    machine.PortOut(static_cast<std::uint16_t>(kBase + offset), value);
  }
  // One of the machine's waits.
  void Wait() { machine.WaitForInput(0); }
  // The UART's interrupt output, as the controller's request register shows it.
  bool IrqHigh() { return (machine.PortIn(pic::kMasterCommand) & 0x10) != 0; }

  FakeMachine machine;
  SimpleLine line;
  Pic8259Pair& pic = machine.board().pic();
  std::unique_ptr<Uart16550> uart;
};

enum class Op { kWrite, kRead, kPush, kCarrier, kCts, kErrors, kWait, kIrq };

struct Step {
  Op op;
  std::uint16_t offset = 0;
  std::uint8_t value = 0;  // written, expected, or the line state
  std::string_view bytes = {};
};

void RunSteps(UartBench& bench, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    switch (s.op) {
      case Op::kWrite:
        bench.Out(s.offset, s.value);
        break;
      case Op::kRead:
        EXPECT_EQ(bench.In(s.offset), s.value) << "offset " << s.offset;
        break;
      case Op::kPush:
        bench.line.Push(s.bytes);
        break;
      case Op::kCarrier:
        bench.line.carrier = s.value != 0;
        break;
      case Op::kCts:
        bench.line.cts = s.value != 0;
        break;
      case Op::kErrors:
        bench.line.errors = s.value;
        break;
      case Op::kWait:
        bench.Wait();
        break;
      case Op::kIrq:
        EXPECT_EQ(bench.IrqHigh(), s.value != 0);
        break;
    }
  }
}

TEST(Uart16550, RegistersAfterResetAndPlainReadBack) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kRead, kIer, 0x00},
                      {Op::kRead, kIir, 0x01},
                      {Op::kRead, kLcr, 0x03},
                      {Op::kRead, kMcr, 0x00},
                      {Op::kRead, kLsr, 0x60},
                      {Op::kRead, kMsr, 0xB0},  // DCD, DSR, CTS of a line with carrier
                      {Op::kRead, kScr, 0x00},
                      {Op::kWrite, kScr, 0x5A},
                      {Op::kRead, kScr, 0x5A},
                      {Op::kWrite, kIer, 0xF0},
                      {Op::kRead, kIer, 0x00},  // only four bits exist
                      {Op::kWrite, kMcr, 0xFF},
                      {Op::kRead, kMcr, 0x1F},
                      {Op::kWrite, kLsr, 0x00},  // read only
                      {Op::kRead, kLsr, 0x60},
                      {Op::kWrite, kLcr, 0x1B},
                      {Op::kRead, kLcr, 0x1B},
                  });
}

TEST(Uart16550, TheDivisorLatchSitsUnderOffsetsZeroAndOneAndSetsTheLineSpeed) {
  UartBench bench;
  RunSteps(
      bench,
      {
          {Op::kWrite, kIer, 0x05}, {Op::kWrite, kLcr, 0x83},
          {Op::kRead, 0, 0x0C},  // 9600 as the BIOS left it
          {Op::kRead, 1, 0x00},     {Op::kWrite, 0, 0x30},
          {Op::kWrite, 1, 0x00},    {Op::kRead, 0, 0x30},
          {Op::kRead, kLcr, 0x83},  {Op::kWrite, kLcr, 0x03},  // closing the latch sets the speed
          {Op::kRead, kIer, 0x05},                             // IER was not touched
          {Op::kWrite, kLcr, 0x80}, {Op::kWrite, kLcr, 0x00},  // no divisor written: no new speed
          {Op::kWrite, kLcr, 0x80}, {Op::kWrite, 0, 0x80},
          {Op::kWrite, 1, 0x01},  // 384: 300 bits per second
          {Op::kWrite, kLcr, 0x03}, {Op::kWrite, kLcr, 0x80},
          {Op::kWrite, 0, 0x00},    {Op::kWrite, 1, 0x00},  // divisor 0: no speed at all
          {Op::kWrite, kLcr, 0x03},
      });
  EXPECT_EQ(bench.line.speeds, (std::vector<std::uint32_t>{2400, 300}));
}

TEST(Uart16550, ReceivedBytesComeOneAtATimeThroughRbr) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kPush, 0, 0, "AB"},
                      {Op::kRead, kLsr, 0x60},  // nothing before a wait saw it
                      {Op::kWait},
                      {Op::kRead, kLsr, 0x61},
                      {Op::kRead, kIir, 0x01},  // IER 0: no interrupt
                      {Op::kWrite, kIer, 0x01},
                      {Op::kRead, kIir, 0x04},
                      {Op::kIrq, 0, 0},  // OUT2 off
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kIrq, 0, 1},
                      {Op::kRead, kRbr, 'A'},
                      {Op::kRead, kLsr, 0x61},  // the next byte is there at once
                      {Op::kRead, kIir, 0x04},
                      {Op::kRead, kRbr, 'B'},
                      {Op::kRead, kLsr, 0x60},
                      {Op::kRead, kIir, 0x01},
                      {Op::kIrq, 0, 0},
                      {Op::kRead, kRbr, 'B'},  // without data, the last byte again
                  });
  EXPECT_EQ(bench.line.receives, 1);  // one block
}

TEST(Uart16550, LineStatusComesBeforeDataAndClearsWhenRead) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kWrite, kIer, 0x05},
                      {Op::kErrors, 0, 0x04},  // parity
                      {Op::kPush, 0, 0, "C"},
                      {Op::kWait},
                      {Op::kRead, kIir, 0x06},
                      {Op::kRead, kLsr, 0x65},
                      {Op::kRead, kLsr, 0x61},
                      {Op::kRead, kIir, 0x04},
                      {Op::kRead, kRbr, 'C'},
                      {Op::kRead, kIir, 0x01},
                  });
}

TEST(Uart16550, ThrEmptyIsRaisedByIerAndClearedByReadingIir) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kWrite, kIer, 0x02},  // THR is empty: at once
                      {Op::kRead, kIir, 0x02},
                      {Op::kIrq, 0, 0},  // reading IIR cleared it
                      {Op::kRead, kIir, 0x01},
                      {Op::kWrite, kIer, 0x02},  // written again while set: raised again
                      {Op::kRead, kIir, 0x02},
                      {Op::kWrite, kIer, 0x00},
                      {Op::kWrite, kIer, 0x02},  // off and on again: raised again
                      {Op::kIrq, 0, 1},
                      {Op::kRead, kIir, 0x02},
                      {Op::kWrite, kThr, 'x'},
                      {Op::kRead, kLsr, 0x20},  // THR empty, the byte still in the wire
                      {Op::kRead, kIir, 0x02},  // the holding register emptied again
                      {Op::kWait},
                      {Op::kRead, kLsr, 0x60},
                      {Op::kRead, kIir, 0x01},  // reported once: gone until raised again
                      {Op::kWrite, kIer, 0x01},
                      {Op::kPush, 0, 0, "z"},
                      {Op::kWait},
                      {Op::kWrite, kIer, 0x03},
                      {Op::kRead, kIir, 0x04},  // data before THR empty
                      {Op::kRead, kRbr, 'z'},
                      {Op::kRead, kIir, 0x02},
                  });
  EXPECT_EQ(bench.line.sent, "x");
}

TEST(Uart16550, ModemStatusFollowsTheLineWithDeltas) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kWrite, kIer, 0x08},
                      {Op::kRead, kIir, 0x01},
                      {Op::kCarrier, 0, 0},
                      {Op::kWait},
                      {Op::kRead, kIir, 0x00},
                      {Op::kIrq, 0, 1},
                      {Op::kRead, kMsr, 0x38},  // DSR, CTS, delta DCD
                      {Op::kRead, kMsr, 0x30},
                      {Op::kRead, kIir, 0x01},
                      {Op::kCts, 0, 0},
                      {Op::kRead, kMsr, 0x30},  // the UART learns of it at the next wait
                      {Op::kWait},
                      {Op::kRead, kMsr, 0x21},
                      {Op::kRead, kMsr, 0x20},
                      {Op::kCarrier, 0, 1},
                      {Op::kCts, 0, 1},
                      {Op::kWait},
                      {Op::kRead, kMsr, 0xB9},
                  });
}

TEST(Uart16550, WithNothingWiredTheModemLinesAreLowAndOutputGoesNowhere) {
  UartBench bench(false);
  RunSteps(bench, {
                      {Op::kRead, kMsr, 0x00},
                      {Op::kRead, kLsr, 0x60},
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kWrite, kIer, 0x02},
                      {Op::kRead, kIir, 0x02},
                      {Op::kWrite, kThr, 'x'},
                      {Op::kRead, kLsr, 0x60},
                      {Op::kRead, kIir, 0x02},
                      {Op::kWait},
                      {Op::kRead, kLsr, 0x60},
                  });
}

TEST(Uart16550, AFifoLeftEnabledShowsItsBitsTriggerAndTimeOut) {
  UartBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kFcr, 0xC7},  // on, both cleared, trigger 14
                      {Op::kRead, kIir, 0xC1},
                      {Op::kWrite, kMcr, 0x08},
                      {Op::kWrite, kIer, 0x01},
                      {Op::kPush, 0, 0, "abc"},
                      {Op::kWait},
                      {Op::kRead, kIir, 0xCC},  // fewer than 14: time-out
                      {Op::kRead, kRbr, 'a'},
                      {Op::kRead, kRbr, 'b'},
                      {Op::kRead, kRbr, 'c'},
                      {Op::kRead, kIir, 0xC1},
                      {Op::kPush, 0, 0, "0123456789ABCDEFGHIJ"},
                      {Op::kWait},
                      {Op::kRead, kIir, 0xC4},  // the FIFO holds 16
                      {Op::kRead, kRbr, '0'},
                      {Op::kRead, kRbr, '1'},
                      {Op::kRead, kRbr, '2'},
                      {Op::kRead, kRbr, '3'},
                      {Op::kRead, kRbr, '4'},
                      {Op::kRead, kRbr, '5'},
                      {Op::kRead, kIir, 0xC4},  // 14 left
                      {Op::kRead, kRbr, '6'},
                      {Op::kRead, kIir, 0xCC},  // 13 left
                      {Op::kWrite, kFcr, 0x00},
                      {Op::kRead, kIir, 0x04},
                      {Op::kRead, kRbr, '7'},
                  });
}

TEST(Uart16550, AFullWireHoldsThrUntilTheLineTakesAgain) {
  UartBench bench;
  bench.line.room = 0;  // the caller stopped reading
  bench.Out(kMcr, 0x08);
  bench.Out(kIer, 0x02);
  std::size_t written = 0;
  while ((bench.In(kLsr) & 0x20) != 0 && written < 10000) {
    bench.Out(kThr, static_cast<std::uint8_t>('a' + written % 26));
    ++written;
  }
  EXPECT_EQ(written, Uart16550::kWireBufferSize);
  EXPECT_EQ(bench.line.sends, 1);  // handed over once, when full
  EXPECT_EQ(bench.In(kIir), 0x01);
  EXPECT_FALSE(bench.IrqHigh());
  bench.Out(kThr, '!');  // onto a full holding register: lost

  bench.Wait();
  EXPECT_EQ(bench.In(kLsr), 0x00);
  bench.line.room = 100;
  bench.Wait();
  EXPECT_EQ(bench.In(kLsr), 0x20);
  EXPECT_EQ(bench.In(kIir), 0x02);  // room again: THR empty raised
  bench.line.room = 1 << 20;
  bench.Wait();
  EXPECT_EQ(bench.In(kLsr), 0x60);
  ASSERT_EQ(bench.line.sent.size(), written);
  for (std::size_t i = 0; i < written; ++i) {
    ASSERT_EQ(bench.line.sent[i], static_cast<char>('a' + i % 26)) << i;
  }
}

// One block a wait: a program that takes a whole block into a ring of its
// own at once gets no more before it waits, as the ring may be full.
TEST(Uart16550, InputIsReadInBlocksAndOnlyWhenTheLastIsOut) {
  UartBench bench;
  bench.line.Push(std::string(Uart16550::kInputBlockSize + 10, 'q'));
  bench.Wait();
  EXPECT_EQ(bench.line.receives, 1);
  EXPECT_EQ(bench.line.taken, Uart16550::kInputBlockSize);
  auto takeAll = [&bench] {
    std::size_t got = 0;
    while ((bench.In(kLsr) & 0x01) != 0) {
      bench.In(kRbr);
      ++got;
    }
    return got;
  };
  EXPECT_EQ(takeAll(), Uart16550::kInputBlockSize);
  EXPECT_EQ(bench.line.receives, 1);
  bench.Wait();
  EXPECT_EQ(takeAll(), 10u);  // the rest came at the next wait
  EXPECT_EQ(bench.line.receives, 2);
}

TEST(Uart16550, ALineErrorWithoutTheLineStatusInterruptStillShowsInLsr) {
  UartBench bench;
  bench.line.errors = 0x02;  // overrun seen by the line
  bench.Wait();
  EXPECT_EQ(bench.In(kLsr), 0x62);
  EXPECT_EQ(bench.In(kLsr), 0x60);
}

// A machine that tells its room waits from its idle waits.
class RoomWaitMachine final : public FakeMachine {
 public:
  void WaitForLineRoom(Line& line, std::uint32_t milliseconds) override {
    roomWaits.push_back(&line);
    FakeMachine::WaitForLineRoom(line, milliseconds);
  }
  std::vector<Line*> roomWaits;
};

TEST(Uart16550, AWaitForTheDeviceWaitsForRoomOnlyWhileTheWireIsFull) {
  RoomWaitMachine machine;
  SimpleLine line;
  Uart16550 uart(&line);
  ASSERT_TRUE(uart.Attach(machine, kBase));
  uart.ConnectIrq(machine.board().pic(), -1);  // on no line, but looked at
  machine.AddLineBuffers(&uart);

  const std::uint64_t before = machine.nowMs();
  machine.WaitForDevice(kBase + kLsr, 50);
  EXPECT_EQ(machine.nowMs(), before + 50);  // nothing to wait for: the idle wait
  EXPECT_TRUE(machine.roomWaits.empty());

  line.room = 0;
  for (std::size_t i = 0; i < Uart16550::kWireBufferSize; ++i) machine.PortOut(kBase, 'w');
  const int sends = line.sends;
  machine.WaitForDevice(kBase, 50);
  EXPECT_EQ(machine.roomWaits, (std::vector<Line*>{&line}));
  EXPECT_GT(line.sends, sends);  // and the wire was offered again

  line.room = 1 << 20;
  machine.WaitForDevice(kBase, 50);
  machine.WaitForDevice(kBase, 50);  // room again: back to the idle wait
  EXPECT_EQ(machine.roomWaits.size(), 2u);
  EXPECT_EQ(line.sent.size(), Uart16550::kWireBufferSize);
}

}  // namespace
}  // namespace quorvix::testing
