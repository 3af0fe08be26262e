#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/recording_port.h"

namespace quorvix::testing {
namespace {

// A handler that ends again never comes back, and the ones before it still run.
TEST(Machine, ExitHandlersRunLastInstalledFirstAndChain) {
  for (bool endsAgain : {false, true}) {
    SCOPED_TRACE(endsAgain ? "the door's handler ends again" : "it returns");
    FakeMachine machine;
    std::vector<std::string> order;
    machine.exitProc() = [&] { order.push_back("runtime"); };
    // A handler that chains keeps the one before it and puts it back when done.
    ExitProc previous = machine.exitProc();
    machine.exitProc() = [&, previous] {
      order.push_back("door");
      machine.exitProc() = previous;
      if (!endsAgain) return;
      machine.Halt(3);
      order.push_back("after its end");
    };
    int code = machine.RunToEnd([&] { machine.Halt(7); });
    EXPECT_EQ(code, endsAgain ? 3 : 7);
    EXPECT_EQ(order, (std::vector<std::string>{"door", "runtime"}));
    EXPECT_FALSE(machine.exitProc());
    EXPECT_FALSE(machine.halting());
  }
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
// Answers each read with the offset it was given and records every call.
class EchoDevice final : public IoDevice {
 public:
  std::uint8_t Read(std::uint16_t offset) override {
    reads.push_back(offset);
    return static_cast<std::uint8_t>(0x40 | offset);
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    writes.emplace_back(offset, value);
  }
  std::vector<std::uint16_t> reads;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

TEST(Machine, TheBusRoutesPortsToTheDeviceThatHoldsThemWithTheOffset) {
  FakeMachine machine;
  // Ports where the board has nothing: an empty bus reads all ones.
  EXPECT_EQ(machine.PortIn(0x320), 0xFF);
  machine.PortOut(0x320, 0x12);  // and a write goes nowhere
  EchoDevice card;
  EchoDevice other;
  EchoDevice high;
  ASSERT_TRUE(machine.AttachIoDevice(0x320, 0x327, &card));
  ASSERT_TRUE(machine.AttachIoDevice(0x330, 0x331, &other));
  ASSERT_TRUE(machine.AttachIoDevice(0x8000, 0x8003, &high));  // beyond the PC's own I/O space
  EXPECT_EQ(machine.PortIn(0x325), 0x45);
  EXPECT_EQ(machine.PortIn(0x331), 0x41);
  EXPECT_EQ(machine.PortIn(0x8002), 0x42);
  EXPECT_EQ(machine.PortIn(0x31F), 0xFF);  // just below the range
  EXPECT_EQ(machine.PortIn(0x328), 0xFF);  // just above it
  machine.PortOut(0x320, 0x41);
  machine.PortOut(0x330, 0x20);
  machine.PortOut(0x8003, 0x21);
  EXPECT_EQ(card.reads, (std::vector<std::uint16_t>{5}));
  EXPECT_EQ(card.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0, 0x41}}));
  EXPECT_EQ(other.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0, 0x20}}));
  EXPECT_EQ(high.writes, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{3, 0x21}}));

  machine.DetachIoDevice(&card);
  EXPECT_EQ(machine.PortIn(0x325), 0xFF);
  machine.PortOut(0x320, 0x42);
  EXPECT_EQ(card.writes.size(), 1u);
  EXPECT_EQ(machine.PortIn(0x330), 0x40);                    // the other device stays
  EXPECT_TRUE(machine.AttachIoDevice(0x324, 0x32F, &card));  // its ports are free again
}

// No port has two devices: a range that overlaps one already there is
// refused, wherever it overlaps, and the device there keeps answering.
TEST(Machine, TheBusRefusesAnOverlappingDevice) {
  FakeMachine machine;
  EchoDevice card;
  ASSERT_TRUE(machine.AttachIoDevice(0x310, 0x317, &card));
  struct Case {
    std::uint16_t first;
    std::uint16_t last;
    bool taken;
  };
  for (const Case& c :
       {Case{0x310, 0x317, false}, Case{0x308, 0x310, false}, Case{0x317, 0x31F, false},
        Case{0x312, 0x313, false}, Case{0x300, 0x320, false}, Case{0x318, 0x31F, true},
        Case{0x300, 0x30F, true}, Case{0x330, 0x320, false}}) {
    SCOPED_TRACE(c.first);
    EchoDevice standIn;
    EXPECT_EQ(machine.AttachIoDevice(c.first, c.last, &standIn), c.taken);
    EXPECT_EQ(machine.PortIn(0x313), 0x43);
    machine.DetachIoDevice(&standIn);
  }
  EXPECT_FALSE(machine.AttachIoDevice(0x340, 0x347, nullptr));
  // The board's own UART holds COM1's ports: a stand-in cannot cover it.
  EchoDevice standIn;
  const std::uint8_t boardLsr = machine.PortIn(0x3FD);
  EXPECT_FALSE(machine.AttachIoDevice(0x3F8, 0x3FF, &standIn));
  EXPECT_EQ(machine.PortIn(0x3FD), boardLsr);
  EXPECT_TRUE(standIn.reads.empty());
}

// An interrupt controller stand-in: one line that is raised on request. It
// tells the processor of the request, as a controller does.
struct OneLineController final : InterruptController {
  explicit OneLineController(Machine& machine) : machine(machine) {
    machine.SetInterruptController(this);
  }
  void Deliver(Machine& /*processor*/) override {
    ++deliveries;
    while (pending > 0) {
      --pending;
      machine.SetInterruptRequest(false);
      machine.HardwareInterrupt(0x0C);
    }
  }
  void Raise() {
    pending = 1;
    machine.SetInterruptRequest(true);
  }
  Machine& machine;
  int pending = 0;
  int deliveries = 0;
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
  ASSERT_TRUE(machine.AttachIoDevice(0x300, 0x307, &device));

  machine.DisableInterrupts();
  controller.Raise();
  machine.PortIn(0x300);
  machine.PortOut(0x300, 0);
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
  for (const Point& point : {Point{"port in", [&] { machine.PortIn(0x301); }},
                             Point{"port out", [&] { machine.PortOut(0x301, 1); }},
                             Point{"relax", [&] { machine.Relax(); }},
                             Point{"idle call", [&] { machine.Intr(0x28, idle); }}}) {
    SCOPED_TRACE(point.name);
    const int before = taken;
    controller.Raise();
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

// An end inside an interrupt handler unwinds on the tests' machine: the
// flags the delivery set come back, so the machine delivers afterwards as
// before, and nothing is delivered while it unwinds.
TEST(Machine, AnEndInsideAHandlerLeavesTheDeliveryAsItWas) {
  FakeMachine machine;
  OneLineController controller(machine);
  int taken = 0;
  machine.SetIntVec(0x0C, [&](Registers&) {
    ++taken;
    if (taken == 1) {
      controller.Raise();  // pending while the program ends
      machine.Halt(3);
    }
  });
  controller.Raise();
  EXPECT_EQ(machine.RunToEnd([&] { machine.Relax(); }), 3);
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(machine.interruptsEnabled());
  machine.Relax();
  EXPECT_EQ(taken, 2);
}

// A driver's routine holds interrupts off for its scope and takes the
// window at its end; an end that unwinds through it leaves them off.
TEST(Machine, InterruptsOffHoldsTheWindowToTheEndOfTheScope) {
  FakeMachine machine;
  OneLineController controller(machine);
  int taken = 0;
  machine.SetIntVec(0x0C, [&](Registers&) { ++taken; });
  {
    const InterruptsOff off(machine);
    controller.Raise();
    machine.Relax();
    EXPECT_FALSE(machine.interruptsEnabled());
    EXPECT_EQ(taken, 0);
  }
  EXPECT_TRUE(machine.interruptsEnabled());
  EXPECT_EQ(taken, 1);

  EXPECT_EQ(machine.RunToEnd([&] {
    const InterruptsOff off(machine);
    controller.Raise();
    machine.Halt(0);
  }),
            0);
  EXPECT_FALSE(machine.interruptsEnabled());
  EXPECT_EQ(taken, 1);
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
    if (taken == 1) controller.Raise();  // raised again while in service
    machine.EnableInterrupts();
    --depth;
  });
  controller.Raise();
  machine.Relax();
  EXPECT_EQ(taken, 2);  // the second one after the first returned
  EXPECT_EQ(deepest, 1);
}

// A port access is a window too, so a window with nothing to do must not
// wake the devices: the delivery runs for a raised request or a poll only.
TEST(Machine, AWindowRunsTheDeliveryOnlyForARaisedRequestOrAPoll) {
  FakeMachine machine;
  EchoDevice device;
  ASSERT_TRUE(machine.AttachIoDevice(0x300, 0x307, &device));
  OneLineController controller(machine);
  const int& runs = controller.deliveries;
  machine.Relax();
  EXPECT_EQ(runs, 1);  // a new controller is looked at once
  for (int i = 0; i < 3; ++i) {
    machine.PortIn(0x300);
    machine.PortOut(0x300, 0);
    machine.Relax();
  }
  EXPECT_EQ(runs, 1);
  machine.RequestPoll();
  machine.PortIn(0x300);
  machine.PortIn(0x300);
  EXPECT_EQ(runs, 2);  // a poll is one delivery
  machine.SetInterruptRequest(true);
  machine.Relax();
  machine.PortOut(0x300, 0);
  EXPECT_EQ(runs, 4);  // a raised request: every window until it is lowered
  machine.SetInterruptRequest(false);
  machine.DisableInterrupts();
  machine.RequestPoll();
  machine.Relax();
  EXPECT_EQ(runs, 4);  // kept while interrupts are off
  machine.EnableInterrupts();
  EXPECT_EQ(runs, 5);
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

TEST(Machine, AHardwareInterruptRunsItsVectorWithInterruptsOffAndUnlogged) {
  FakeMachine machine;
  int runs = 0;
  bool enabledInside = true;
  machine.SetIntVec(0x0C, [&](Registers&) {
    ++runs;
    enabledInside = machine.interruptsEnabled();
  });
  machine.HardwareInterrupt(0x0C);
  machine.HardwareInterrupt(0x0D);  // nothing there: nothing happens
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
  ASSERT_TRUE(machine.AttachIoDevice(0x300, 0x307, &device));
  const std::uint64_t start = machine.nowMs();
  machine.WaitForDevice(0x305, 40);
  EXPECT_EQ(device.waited, 40u);
  EXPECT_EQ(machine.nowMs(), start);
  machine.WaitForDevice(0x310, 40);  // an empty port
  EXPECT_EQ(machine.nowMs(), start + 40);
}

// The host's process ends inside Halt; the fake machine unwinds, and what a
// destructor closes then was still open at the end.
TEST(Machine, TheEndKeepsTheFilesTheProgramLeftOpen) {
  for (FileStore store : {FileStore::kScratchDisk, FileStore::kMemory}) {
    FakeMachine machine(store);
    const std::string left = machine.WriteFile("left.txt", "left").string();
    machine.WriteFile("closed.txt", "closed");
    const int code = machine.RunToEnd([&] {
      TextFile closed(machine);
      ASSERT_EQ(closed.Reset("C:\\CLOSED.TXT"), kDosOk);
      closed.Close();
      TextFile open(machine);
      ASSERT_EQ(open.Reset("C:\\LEFT.TXT"), kDosOk);
      machine.Halt(4);
    });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(machine.filesOpenAtEnd(), std::vector<std::string>{left});
    EXPECT_EQ(machine.RunToEnd([&] { machine.Halt(0); }), 0);
    EXPECT_TRUE(machine.filesOpenAtEnd().empty());
  }
}

// Work of a destructor while the end unwinds: the real run never does it,
// so the test that would see it fails.
TEST(Machine, WorkWhileTheEndUnwindsFailsTheRun) {
  struct AtUnwind {
    std::function<void()> work;
    ~AtUnwind() { work(); }
  };
  struct Case {
    const char* what;
    std::function<void(FakeMachine&, RecordingPort&)> work;
  };
  const Case cases[] = {
      {"local output", [](FakeMachine& m, RecordingPort&) { m.ConsoleWrite("x"); }},
      {"output", [](FakeMachine& m, RecordingPort&) { m.screen().WriteText("x"); }},
      {"output", [](FakeMachine& m, RecordingPort&) { m.screen().GoToXY(5, 5); }},
      {"output",
       [](FakeMachine& m, RecordingPort&) {
         const std::uint8_t byte = 'x';
         m.ComLine(1)->Send(std::span(&byte, 1));
       }},
      {"a key test", [](FakeMachine& m, RecordingPort&) { m.KeyPressed(); }},
      {"a pause", [](FakeMachine& m, RecordingPort&) { m.Delay(10); }},
      {"an idle wait", [](FakeMachine& m, RecordingPort&) { m.WaitForInput(10); }},
      {"a software interrupt",
       [](FakeMachine& m, RecordingPort&) {
         Registers r;
         m.Intr(0x21, r);
       }},
      {"a file looked for",  // the open finds the name first
       [](FakeMachine& m, RecordingPort&) {
         TextFile file(m);
         file.Reset("C:\\A.TXT");
       }},
      {"a report to the sysop", [](FakeMachine& m, RecordingPort&) { m.ReportToSysop("x"); }},
      {"a byte sent to the caller", [](FakeMachine&, RecordingPort& p) { p.SendByte(2, 'x'); }},
      {"a call of the port driver", [](FakeMachine&, RecordingPort& p) { p.DrainOutput(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine;
    machine.WireLine(1);
    machine.WriteFile("a.txt", "a");
    RecordingPort port(&machine);
    machine.ComLine(1);
    // Before the end the same work is no fault.
    const int code = machine.RunToEnd([&] {
      c.work(machine, port);
      machine.Halt(0);
    });
    EXPECT_EQ(code, 0);
    try {
      machine.RunToEnd([&] {
        AtUnwind atUnwind{[&] { c.work(machine, port); }};
        machine.Halt(0);
      });
      ADD_FAILURE() << "the run ended without a fault";
    } catch (const AfterTheEnd& fault) {
      EXPECT_TRUE(std::string_view(fault.what()).starts_with(c.what)) << fault.what();
    }
  }
}

// Buffers that note each hand-over.
struct NotedBuffers final : LineBuffers {
  explicit NotedBuffers(std::vector<std::string>& order) : order_(order) {}
  bool HandOver() override {
    order_.push_back("flush");
    return false;
  }
  std::vector<std::string>& order_;
};

TEST(Machine, TheLinesAreFlushedAtTheEnd) {
  FakeMachine machine;
  std::vector<std::string> order;
  NotedBuffers buffers(order);
  machine.AddLineBuffers(&buffers);
  machine.exitProc() = [&] { order.push_back("handler"); };
  EXPECT_EQ(machine.RunToEnd([&] { machine.Halt(0); }), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "flush"}));
}

// Buffers whose holdings a test sets; they hand over what their line takes.
struct HeldBuffers final : LineBuffers {
  bool HandOver() override {
    if (line == nullptr || output.empty() || refuse) return false;
    const std::size_t taken =
        line->Send(std::span(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
    output.erase(0, taken);
    return taken > 0;
  }
  bool HoldsOutputFor(const Line& l) const override { return &l == line && !output.empty(); }
  bool HoldsInput() const override { return input; }
  Line* line = nullptr;
  std::string output;
  bool refuse = false;  // a buffer that keeps its output though the line would take it
  bool input = false;
};

// Every wait starts by handing over what the line takes, and wakes when a
// caller who stopped reading reads again, so that the rest leaves then.
TEST(Machine, AWaitHandsOverFirstAndWakesWhenTheHeldOutputFindsRoom) {
  FakeMachine machine;
  ScriptedLine& line = machine.WireLine(1);
  HeldBuffers buffers;
  buffers.line = machine.ComLine(1);
  machine.AddLineBuffers(&buffers);
  const std::uint64_t start = machine.nowMs();
  line.StopReadingAfter(3);
  line.ResumeReadingAt(start + 400);
  buffers.output = "output";
  machine.WaitForInput(Machine::kIdleUntilInput);
  EXPECT_EQ(machine.nowMs(), start + 400);
  EXPECT_EQ(line.sent, "output");
  EXPECT_TRUE(buffers.output.empty());
  machine.RemoveLineBuffers(&buffers);
}

// The idle calls do not sleep while received bytes wait for the program;
// other waits do.
TEST(Machine, AnIdleCallReturnsAtOnceWhileReceivedBytesWait) {
  FakeMachine machine;
  machine.SetIdleLimit(Machine::kIdleUntilInput);
  HeldBuffers buffers;
  buffers.input = true;
  machine.AddLineBuffers(&buffers);
  const std::uint64_t start = machine.nowMs();
  machine.IdleCall();
  EXPECT_EQ(machine.nowMs(), start);
  machine.WaitForInput(100);
  EXPECT_EQ(machine.nowMs(), start + 100);
  buffers.input = false;
  machine.SetIdleLimit(250);
  machine.IdleCall();
  EXPECT_EQ(machine.nowMs(), start + 350);
  machine.RemoveLineBuffers(&buffers);
}

// The check of every blocking wait hears of output held for a caller who
// takes it now; the fake machine's own check fails the test with it.
TEST(Machine, TheCheckOfEveryWaitHearsOfOutputThatCouldMove) {
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "output kept from a caller who reads" : "nothing held");
    FakeMachine machine;
    machine.WireLine(1);
    HeldBuffers buffers;
    buffers.line = machine.ComLine(1);
    buffers.output = kept ? "kept" : "";
    buffers.refuse = kept;
    machine.AddLineBuffers(&buffers);
    if (kept) {
      EXPECT_THROW(machine.WaitForInput(100), BytesLeftWaiting);
    }
    std::string heard;
    machine.SetBlockingWaitCheck([&heard](const std::string& problem) { heard = problem; });
    machine.WaitForInput(100);
    EXPECT_EQ(heard, kept ? "output for line 1 waits, though the caller takes it now" : "");
    machine.RemoveLineBuffers(&buffers);
  }
}

}  // namespace
}  // namespace quorvix::testing
