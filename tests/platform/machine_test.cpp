#include "platform/machine.h"

#include <gtest/gtest.h>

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

TEST(Machine, AHardwareInterruptRunsItsVectorWithInterruptsOffAndUnlogged) {
  FakeMachine machine;
  int runs = 0;
  bool enabledInside = true;
  machine.SetIntVec(0x0C, [&](Registers&) {
    ++runs;
    enabledInside = machine.interruptsEnabled();
  });
  machine.DeliverHardwareInterrupt(0x0C);
  machine.DeliverHardwareInterrupt(0x0D);  // nothing there: nothing happens
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(enabledInside);
  EXPECT_TRUE(machine.interruptsEnabled());
  EXPECT_TRUE(machine.interrupts().empty());
}

// A device that counts the waits asked of it.
class WaitingDevice final : public IoDevice {
 public:
  std::uint8_t Read(std::uint16_t) override { return 0; }
  void Write(std::uint16_t, std::uint8_t) override {}
  void WaitForChange(Machine&, std::uint32_t milliseconds) override { waited += milliseconds; }
  std::uint32_t waited = 0;
};

TEST(Machine, AWaitForADeviceGoesToTheDeviceOrIsTheIdleWait) {
  FakeMachine machine;
  WaitingDevice device;
  machine.AttachIoDevice(0x300, 0x307, &device);
  const std::uint64_t start = machine.nowMs();
  machine.WaitForDevice(0x305, 40);
  EXPECT_EQ(device.waited, 40u);
  EXPECT_EQ(machine.nowMs(), start);
  machine.WaitForDevice(0x310, 40);  // an empty port
  EXPECT_EQ(machine.nowMs(), start + 40);
}

TEST(Machine, TheLinesAreFlushedAtTheEnd) {
  FakeMachine machine;
  std::vector<std::string> order;
  machine.SetLineFlush([&] { order.push_back("flush"); });
  machine.exitProc() = [&] { order.push_back("handler"); };
  EXPECT_EQ(machine.RunToEnd([&] { machine.Halt(0); }), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "flush"}));
}

}  // namespace
}  // namespace quorvix::testing
