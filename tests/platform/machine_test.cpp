#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_machine.h"

namespace quorvix::testing {
namespace {

TEST(Machine, ExitHandlersRunLastInstalledFirstAndChain) {
  FakeMachine machine;
  std::vector<std::string> order;
  machine.exitProc() = [&] { order.push_back("runtime"); };
  // A handler that chains keeps the one before it and puts it back when done.
  ExitProc previous = machine.exitProc();
  machine.exitProc() = [&, previous] {
    order.push_back("door");
    machine.exitProc() = previous;
  };
  int code = machine.RunToEnd([&] { machine.Halt(7); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"door", "runtime"}));
  EXPECT_FALSE(machine.exitProc());
}

TEST(Machine, AHandlerThatEndsAgainOnlyChangesTheCode) {
  FakeMachine machine;
  int runs = 0;
  machine.exitProc() = [&] {
    ++runs;
    machine.Halt(3);
  };
  EXPECT_EQ(machine.RunToEnd([&] { machine.Halt(1); }), 3);
  EXPECT_EQ(runs, 1);
}

TEST(Machine, InterruptsGoToTheirVectorsAndAreLogged) {
  FakeMachine machine;
  Registers r;
  r.ax = 0x3000;
  machine.Intr(0x21, r);
  EXPECT_EQ(r.al(), 6);  // DOS 6.22
  EXPECT_EQ(r.ah(), 22);
  machine.SetIntVec(0x21, [](Registers& regs) { regs.set_al(10); });
  Registers again;
  again.ax = 0x3000;
  machine.Intr(0x21, again);
  EXPECT_EQ(again.al(), 10);
  ASSERT_EQ(machine.interrupts().size(), 2u);
  EXPECT_EQ(machine.interrupts()[1].in.ax, 0x3000);
}

TEST(Machine, AHandlerMayReplaceItsOwnVectorWhileItRuns) {
  FakeMachine machine;
  std::vector<std::string> calls;
  std::string name = "first";
  machine.SetIntVec(0x60, [&, name](Registers& r) {
    machine.SetIntVec(0x60, [&](Registers&) { calls.push_back("second"); });
    calls.push_back(name);  // its own captures are still there
    r.ax = 1;
  });
  Registers r;
  machine.Intr(0x60, r);
  machine.Intr(0x60, r);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  machine.SetIntVec(0x60, nullptr);
  machine.Intr(0x60, r);  // an empty vector answers nothing
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(machine.GetIntVec(0x60));
}

// A device that remembers what it was asked and answers with the port's low byte.
class EchoDevice final : public IoDevice {
 public:
  std::uint8_t Read(std::uint16_t port) override {
    reads.push_back(port);
    return static_cast<std::uint8_t>(port & 0xFF);
  }
  void Write(std::uint16_t port, std::uint8_t value) override { writes.emplace_back(port, value); }
  std::vector<std::uint16_t> reads;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

TEST(Machine, TheBusRoutesPortsToTheDeviceThatHoldsThem) {
  FakeMachine machine;
  EXPECT_EQ(machine.PortIn(0x3F8), 0xFF);  // an empty bus reads all ones
  machine.PortOut(0x3F8, 0x12);            // and a write goes nowhere
  EchoDevice com1;
  EchoDevice pic;
  machine.AttachIoDevice(0x3F8, 0x3FF, &com1);
  machine.AttachIoDevice(0x20, 0x21, &pic);
  EXPECT_EQ(machine.PortIn(0x3FD), 0xFD);
  EXPECT_EQ(machine.PortIn(0x21), 0x21);
  EXPECT_EQ(machine.PortIn(0x3F7), 0xFF);  // just below the range
  EXPECT_EQ(machine.PortIn(0x400), 0xFF);  // just above it
  machine.PortOut(0x3F8, 0x41);
  machine.PortOut(0x20, 0x20);
  EXPECT_EQ(com1.reads, (std::vector<std::uint16_t>{0x3FD}));
  EXPECT_EQ(com1.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x3F8, 0x41}}));
  EXPECT_EQ(pic.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x20, 0x20}}));

  machine.DetachIoDevice(&com1);
  EXPECT_EQ(machine.PortIn(0x3FD), 0xFF);
  machine.PortOut(0x3F8, 0x42);
  EXPECT_EQ(com1.writes.size(), 1u);
  EXPECT_EQ(machine.PortIn(0x20), 0x20);  // the other device stays
}

// An interrupt controller stand-in: one line that is raised on request.
struct OneLineController {
  explicit OneLineController(Machine& machine) : machine(machine) {
    machine.SetInterruptDelivery([this] {
      while (pending > 0) {
        --pending;
        this->machine.HardwareInterrupt(0x0C);
      }
    });
  }
  Machine& machine;
  int pending = 0;
};

TEST(Machine, HardwareInterruptsAreTakenOnlyWhileEnabled) {
  FakeMachine machine;
  OneLineController controller(machine);
  int taken = 0;
  std::vector<bool> enabledInHandler;
  machine.SetIntVec(0x0C, [&](Registers&) {
    ++taken;
    enabledInHandler.push_back(machine.interruptsEnabled());
  });
  EchoDevice device;
  machine.AttachIoDevice(0x3F8, 0x3FF, &device);

  machine.DisableInterrupts();
  controller.pending = 1;
  machine.PortIn(0x3F8);
  machine.PortOut(0x3F8, 0);
  machine.Relax();
  Registers idle;
  machine.Intr(0x28, idle);
  EXPECT_EQ(taken, 0);
  machine.EnableInterrupts();
  EXPECT_EQ(taken, 1);

  // With interrupts on, each point where they may be taken delivers.
  struct Point {
    const char* name;
    std::function<void()> reach;
  };
  for (const Point& point : {Point{"port in", [&] { machine.PortIn(0x3F9); }},
                             Point{"port out", [&] { machine.PortOut(0x3F9, 1); }},
                             Point{"relax", [&] { machine.Relax(); }},
                             Point{"idle call", [&] { machine.Intr(0x28, idle); }}}) {
    SCOPED_TRACE(point.name);
    const int before = taken;
    controller.pending = 1;
    point.reach();
    EXPECT_EQ(taken, before + 1);
  }
  // The handler ran with interrupts off, and they are on again after it.
  EXPECT_EQ(enabledInHandler, std::vector<bool>(5, false));
  EXPECT_TRUE(machine.interruptsEnabled());
  // Hardware interrupts are not software interrupts: only the idle calls are logged.
  for (const FakeMachine::InterruptCall& call : machine.interrupts()) {
    EXPECT_EQ(call.number, 0x28);
  }
  EXPECT_EQ(machine.interrupts().size(), 2u);
}

TEST(Machine, AHandlerThatEnablesInterruptsIsNotEnteredAgain) {
  FakeMachine machine;
  OneLineController controller(machine);
  int depth = 0;
  int deepest = 0;
  int taken = 0;
  machine.SetIntVec(0x0C, [&](Registers&) {
    ++taken;
    deepest = std::max(deepest, ++depth);
    if (taken == 1) controller.pending = 1;  // raised again while in service
    machine.EnableInterrupts();
    --depth;
  });
  controller.pending = 1;
  machine.Relax();
  EXPECT_EQ(taken, 2);  // the second one after the first returned
  EXPECT_EQ(deepest, 1);
}

TEST(Machine, IdleCallsCostVirtualTimeOnly) {
  FakeMachine machine;
  std::uint64_t start = machine.nowMs();
  Registers r;
  machine.Intr(0x28, r);
  EXPECT_GT(machine.nowMs(), start);
  machine.PushKeys("k");
  std::uint64_t before = machine.nowMs();
  machine.Intr(0x28, r);  // a key is waiting: no wait at all
  EXPECT_EQ(machine.nowMs(), before);
}

TEST(Machine, ArgumentsAndEnvironment) {
  FakeMachine machine;
  machine.SetArguments({"one", "two"});
  EXPECT_EQ(machine.ParamCount(), 2);
  EXPECT_EQ(machine.ParamStr(2), "two");
  EXPECT_EQ(machine.ParamStr(3), "");
  EXPECT_EQ(machine.ParamStr(0), "");
  EXPECT_EQ(machine.GetEnv("RA"), "");
}

TEST(Machine, ComLineDefaultsAreKeptPerPortFromOneToFour) {
  FakeMachine m;
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(m.ComLineDefault(n), "") << n;
  m.SetComLineDefault(1, "fd:5");
  m.SetComLineDefault(4, "fd:9");
  m.SetComLineDefault(0, "fd:1");
  m.SetComLineDefault(5, "fd:2");
  m.SetComLineDefault(-1, "fd:3");
  const std::string want[] = {"", "fd:5", "", "", "fd:9", ""};
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(m.ComLineDefault(n), want[n]) << n;
  m.SetComLineDefault(1, "");
  EXPECT_EQ(m.ComLineDefault(1), "");
}

}  // namespace
}  // namespace quorvix::testing
