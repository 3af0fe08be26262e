#include "platform/pc/pic_8259.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"

namespace quorvix::testing {
namespace {

// The controllers of the fake machine's board, one more source on each
// line, and a handler on every IRQ vector that notes its vector and sends no
// EOI. (The board's UARTs keep their outputs low: OUT2 is off.)
struct PicBench {
  PicBench() {
    for (int line = 0; line < Pic8259Pair::kLines; ++line) {
      sources[static_cast<std::size_t>(line)] = pic.Connect(line, nullptr);
      const auto vector = static_cast<std::uint8_t>(line < 8 ? 0x08 + line : 0x70 + line - 8);
      machine.SetIntVec(vector, [this, vector](Registers&) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", vector);
        delivered += text;
      });
    }
  }
  FakeMachine machine;
  Pic8259Pair& pic = machine.board().pic();
  std::array<std::uint32_t, Pic8259Pair::kLines> sources{};
  std::string delivered;
};

enum class Op { kWrite, kRead, kRaise, kLower, kCli, kSti };

struct Step {
  Op op;
  std::uint16_t port = 0;  // or the line
  std::uint8_t value = 0;
  const char* delivered = "";  // vectors taken during the step
};

void RunSteps(PicBench& bench, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    bench.delivered.clear();
    switch (s.op) {
      case Op::kWrite:
        bench.machine.PortOut(s.port, s.value);
        break;
      case Op::kRead:
        EXPECT_EQ(bench.machine.PortIn(s.port), s.value) << "port " << s.port;
        break;
      case Op::kRaise:
      case Op::kLower:
        bench.pic.SetSource(s.port, bench.sources[s.port], s.op == Op::kRaise);
        bench.machine.Relax();  // an interrupt window
        break;
      case Op::kCli:
        bench.machine.DisableInterrupts();
        break;
      case Op::kSti:
        bench.machine.EnableInterrupts();
        break;
    }
    EXPECT_EQ(bench.delivered, s.delivered);
  }
}

constexpr std::uint16_t kM = pic::kMasterCommand;
constexpr std::uint16_t kMm = pic::kMasterMask;
constexpr std::uint16_t kS = pic::kSlaveCommand;
constexpr std::uint16_t kSm = pic::kSlaveMask;

TEST(Pic8259Pair, MasksRequestsInServiceAndEndOfInterrupt) {
  PicBench bench;
  RunSteps(bench, {
                      {Op::kRead, kMm, 0xB8},  // as the BIOS left them
                      {Op::kRead, kSm, 0x9D},
                      {Op::kRead, kM, 0x00},
                      {Op::kRaise, 4},  // masked: requested, not delivered
                      {Op::kRead, kM, 0x10},
                      {Op::kWrite, kMm, 0xA8, "0C "},
                      {Op::kRead, kMm, 0xA8},
                      {Op::kRead, kM, 0x00},   // moved from IRR to ISR
                      {Op::kWrite, kM, 0x0B},  // OCW3: read ISR
                      {Op::kRead, kM, 0x10},
                      {Op::kWrite, kM, 0x0A},  // OCW3: read IRR
                      {Op::kLower, 4},
                      {Op::kRaise, 4},  // a new edge, but the line is in service
                      {Op::kRead, kM, 0x10},
                      {Op::kRaise, 3},                 // masked
                      {Op::kWrite, kMm, 0xA0, "0B "},  // higher priority: nests
                      {Op::kWrite, kM, 0x20},          // non-specific EOI ends IRQ 3, the highest
                      {Op::kWrite, kM, 0x20, "0C "},   // ends IRQ 4: its new request comes
                      {Op::kWrite, kM, 0x64},          // specific EOI of IRQ 4
                      {Op::kWrite, kM, 0x0B},
                      {Op::kRead, kM, 0x00},
                      {Op::kWrite, kM, 0x0A},
                  });
}

TEST(Pic8259Pair, LowerLinesGoFirstAndAWithdrawnRequestGoes) {
  PicBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMm, 0xFF},
                      {Op::kRaise, 7},
                      {Op::kRaise, 3},
                      {Op::kRaise, 5},
                      {Op::kRead, kM, 0xA8},
                      {Op::kLower, 7},
                      {Op::kRead, kM, 0x28},
                      {Op::kWrite, kMm, 0x00, "0B "},  // 3 in service holds 5 back
                      {Op::kWrite, kM, 0x20, "0D "},
                      {Op::kWrite, kM, 0x20},
                      {Op::kRead, kM, 0x00},
                  });
}

TEST(Pic8259Pair, SlaveLinesComeThroughTheCascadeAndNeedBothEois) {
  PicBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMm, 0xFF},  // the cascade closed too
                      {Op::kWrite, kSm, 0xFB},  // IRQ 10 open
                      {Op::kRaise, 10},
                      {Op::kRead, kS, 0x04},
                      {Op::kRead, kM, 0x04},  // the slave's output on master line 2
                      {Op::kWrite, kMm, 0xFB, "72 "},
                      {Op::kWrite, kM, 0x0B},
                      {Op::kRead, kM, 0x04},
                      {Op::kWrite, kS, 0x0B},
                      {Op::kRead, kS, 0x04},
                      {Op::kLower, 10},
                      {Op::kRaise, 10},
                      {Op::kWrite, kS, 0x20},  // the master still has line 2 in service
                      {Op::kRead, kS, 0x00},
                      {Op::kWrite, kM, 0x20, "72 "},
                      {Op::kWrite, kS, 0x20},
                      {Op::kWrite, kM, 0x20},
                      {Op::kRead, kM, 0x00},
                      {Op::kRaise, 15},  // masked on the slave: nothing on line 2
                      {Op::kWrite, kM, 0x0A},
                      {Op::kWrite, kS, 0x0A},
                      {Op::kRead, kM, 0x00},
                      {Op::kRead, kS, 0x80},
                  });
}

TEST(Pic8259Pair, NothingIsDeliveredWhileInterruptsAreDisabled) {
  PicBench bench;
  RunSteps(bench, {
                      {Op::kWrite, kMm, 0x00},
                      {Op::kCli},
                      {Op::kRaise, 1},
                      {Op::kRead, kM, 0x02},
                      {Op::kSti, 0, 0, "09 "},
                  });
}

TEST(Pic8259Pair, HardwareDeliveryRunsWithInterruptsOffAndIsNotLogged) {
  PicBench bench;
  bool enabledInside = true;
  bench.machine.SetIntVec(0x0C, [&](Registers&) {
    enabledInside = bench.machine.interruptsEnabled();
    bench.machine.PortOut(kM, 0x20);
  });
  bench.machine.PortOut(kMm, 0x00);
  bench.pic.SetSource(4, bench.sources[4], true);
  bench.machine.Relax();
  EXPECT_FALSE(enabledInside);
  EXPECT_TRUE(bench.machine.interruptsEnabled());
  EXPECT_TRUE(bench.machine.interrupts().empty());
}

// The controllers raise their request to the processor only when a request
// may be taken, and a window that finds none lowers it: a masked line and a
// line held behind one in service cost no delivery until the mask or the
// end of interrupt lets them go.
TEST(Pic8259Pair, TheRequestToTheProcessorStandsOnlyForWhatCanBeTaken) {
  PicBench bench;
  // The pair as the machine's controller, its deliveries counted.
  struct Counting final : InterruptController {
    explicit Counting(Pic8259Pair& p) : pic(p) {}
    void Deliver(Machine& machine) override {
      ++deliveries;
      pic.Deliver(machine);
    }
    Pic8259Pair& pic;
    int deliveries = 0;
  } counting(bench.pic);
  int& deliveries = counting.deliveries;
  bench.machine.SetInterruptController(&counting);
  bench.machine.Relax();  // a new controller is looked at once
  deliveries = 0;
  bench.pic.SetSource(3, bench.sources[3], true);  // masked as the BIOS left it
  bench.machine.Relax();
  EXPECT_EQ(deliveries, 0);
  bench.machine.PortOut(kMm, 0xB0);  // line 3 opened: taken at that window
  EXPECT_EQ(bench.delivered, "0B ");
  EXPECT_EQ(deliveries, 1);
  bench.pic.SetSource(6, bench.sources[6], true);  // held behind line 3 in service
  bench.machine.Relax();
  bench.machine.Relax();
  EXPECT_EQ(deliveries, 2);
  bench.machine.PortOut(kM, 0x20);  // the end of interrupt lets it go
  EXPECT_EQ(bench.delivered, "0B 0E ");
  bench.machine.Relax();
  bench.machine.PortIn(kM);
  EXPECT_EQ(deliveries, 3);
}

TEST(Pic8259Pair, TwoSourcesShareALine) {
  PicBench bench;
  const std::uint32_t second = bench.pic.Connect(4, nullptr);
  EXPECT_NE(second, bench.sources[4]);
  bench.machine.PortOut(kMm, 0xFF);
  bench.pic.SetSource(4, bench.sources[4], true);
  bench.pic.SetSource(4, second, true);
  bench.pic.SetSource(4, bench.sources[4], false);
  EXPECT_EQ(bench.machine.PortIn(kM), 0x10);  // still high through the other
  bench.pic.SetSource(4, second, false);
  EXPECT_EQ(bench.machine.PortIn(kM), 0x00);
}

}  // namespace
}  // namespace quorvix::testing
