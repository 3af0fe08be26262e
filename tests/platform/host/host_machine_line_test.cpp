// The host machine's waits with a caller's line open: they block until the
// caller types, hangs up or makes room, a key, or the deadline, and no
// longer; and a key test does not look at the console on every call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_machine.h"
#include "platform/host/line_peers.h"

namespace quorvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A console whose key tests are counted; its input descriptor is a pipe the
// test writes to.
class CountingConsole final : public HostConsole {
 public:
  CountingConsole() { ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK); }
  ~CountingConsole() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  bool KeyPressed() override {
    ++looks;
    return keyWaiting;
  }
  std::uint8_t ReadKey() override {
    keyWaiting = false;
    return 'k';
  }
  void Render(const TextScreen&) override {}
  int inputDescriptor() const override { return pipe_[0]; }
  void Restore() override {}
  void MakeReadable() { [[maybe_unused]] ssize_t n = ::write(pipe_[1], "k", 1); }

  std::atomic<int> looks{0};
  std::atomic<bool> keyWaiting{false};

 private:
  int pipe_[2] = {-1, -1};
};

// A host machine with DOOR_COM1 set to the peer's line.
struct Door {
  explicit Door(PeerKind kind, std::unique_ptr<HostConsole> console = MakeHeadlessConsole())
      : peer(MakePeer(kind)) {
    ::setenv("DOOR_COM1", peer->setting().c_str(), 1);
    machine = std::make_unique<HostMachine>(std::vector<std::string>{}, std::move(console));
    line = machine->ComLine(1);
    ::unsetenv("DOOR_COM1");
    peer->Accept();
    EXPECT_NE(line, nullptr) << machine->ComLineProblem(1);
    std::uint8_t nothing[1];
    if (line != nullptr) line->Receive(nothing);  // now known: nothing came yet
  }

  std::unique_ptr<Peer> peer;
  std::unique_ptr<HostMachine> machine;
  Line* line = nullptr;
};

// Does `action` a little after the wait has begun.
std::thread Later(std::function<void()> action) {
  return std::thread([action = std::move(action)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    action();
  });
}

const std::vector<std::uint8_t> kBlock(65536, 'r');

// Sends until the line takes no more; gives how much it took.
std::size_t FillUp(Line& line) {
  std::size_t sent = 0;
  for (std::size_t n = 1; n != 0;) sent += n = line.Send(kBlock);
  return sent;
}

constexpr PeerKind kKinds[] = {PeerKind::kSocketPair, PeerKind::kPipePair, PeerKind::kPty,
                               PeerKind::kTcp};

TEST(HostMachineLines, MakesTheLineDoorComNames) {
  ::setenv("DOOR_COM2", "bogus", 1);
  HostMachine machine({}, MakeHeadlessConsole());
  EXPECT_EQ(machine.ComLine(2), nullptr);
  ::unsetenv("DOOR_COM2");
  EXPECT_TRUE(machine.ComLineProblem(2).starts_with("DOOR_COM2=\"bogus\" is wrong"))
      << machine.ComLineProblem(2);
  EXPECT_TRUE(machine.ComLineProblem(3).starts_with("DOOR_COM3 is not set"));
}

TEST(HostMachineLines, AnIdleWaitEndsWhenTheCallerTypesOrHangsUp) {
  for (PeerKind kind : kKinds) {
    for (bool hangUp : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + (hangUp ? ", hang-up" : ", a key"));
      Door door(kind);
      ASSERT_NE(door.line, nullptr);
      ASSERT_FALSE(door.line->MayHaveInput());
      Peer& peer = *door.peer;
      std::thread caller = Later([&peer, hangUp] {
        if (hangUp) {
          peer.HangUp();
        } else {
          Type(peer.callerOut(), "y");
        }
      });
      Clock::time_point start = Clock::now();
      door.machine->WaitForInput(kGuardMs);
      std::int64_t waited = MsSince(start);
      caller.join();
      EXPECT_LT(waited, kGuardMs) << "the wait did not see it";
      if (hangUp) {
        // A socket says it as an end of file to read.
        std::uint8_t buffer[4];
        if (door.line->Carrier()) {
          EXPECT_EQ(door.line->Receive(buffer), 0u);
        }
        EXPECT_FALSE(door.line->Carrier());
      } else {
        EXPECT_TRUE(door.line->MayHaveInput());
        EXPECT_TRUE(door.line->Carrier());
      }
    }
  }
}

TEST(HostMachineLines, WaitsLastTheirTimeWhenNothingHappens) {
  Door door(PeerKind::kSocketPair);
  constexpr int kMs = 120;
  Clock::time_point start = Clock::now();
  door.machine->WaitForInput(kMs);
  EXPECT_GE(MsSince(start), kMs);

  // A delay goes on when the caller types; the wait notes the input.
  Peer& peer = *door.peer;
  std::thread caller = Later([&peer] { Type(peer.callerOut(), "z"); });
  start = Clock::now();
  door.machine->Delay(kMs + 50);
  EXPECT_GE(MsSince(start), kMs + 50);
  caller.join();
  EXPECT_TRUE(door.line->MayHaveInput());
}

TEST(HostMachineLines, WaitForLineRoomEndsWhenTheCallerReads) {
  for (PeerKind kind : kKinds) {
    SCOPED_TRACE(NameOf(kind));
    Door door(kind);
    ASSERT_NE(door.line, nullptr);
    std::size_t sent = FillUp(*door.line);

    Clock::time_point start;
    // Nobody reads: the wait lasts its time (a pty and TCP find room of their
    // own a little later, as their buffers move and grow).
    if (kind == PeerKind::kSocketPair || kind == PeerKind::kPipePair) {
      start = Clock::now();
      door.machine->WaitForLineRoom(*door.line, 100);
      EXPECT_GE(MsSince(start), 100);
      EXPECT_EQ(door.line->Send(kBlock), 0u);
    }

    Peer& peer = *door.peer;
    std::thread caller = Later([&peer, sent] { ReadCount(peer.callerIn(), sent); });
    start = Clock::now();
    door.machine->WaitForLineRoom(*door.line, kGuardMs);
    EXPECT_LT(MsSince(start), kGuardMs);
    caller.join();
    EXPECT_GT(door.line->Send(kBlock), 0u);
  }
}

TEST(HostMachineLines, ACallerThatStoppedReadingAndHangsUpEndsTheWaitForRoom) {
  for (PeerKind kind : kKinds) {
    SCOPED_TRACE(NameOf(kind));
    Door door(kind);
    ASSERT_NE(door.line, nullptr);
    FillUp(*door.line);
    Peer& peer = *door.peer;
    std::thread caller = Later([&peer] { peer.HangUp(); });
    Clock::time_point start = Clock::now();
    // (A pty finds some room of its own now and then.)
    while (door.line->Carrier() && MsSince(start) < kGuardMs) {
      if (door.line->Send(kBlock) == 0) door.machine->WaitForLineRoom(*door.line, kGuardMs);
    }
    caller.join();
    EXPECT_LT(MsSince(start), kGuardMs);
    EXPECT_FALSE(door.line->Carrier());
  }
}

TEST(HostMachineLines, EveryWaitHandsTheGatheredOutputOverFirst) {
  Door door(PeerKind::kSocketPair);
  int flushes = 0;
  door.machine->SetLineFlush([&] { ++flushes; });
  door.machine->WaitForInput(0);
  door.machine->WaitForLineRoom(*door.line, 0);
  door.machine->Delay(1);
  EXPECT_GE(flushes, 3);
}

TEST(HostMachineLines, AWaitForRoomOnALineWithoutCarrierReturnsAtOnce) {
  Door door(PeerKind::kSocketPair);
  door.peer->HangUp();
  door.machine->WaitForInput(kGuardMs);
  std::uint8_t buffer[1];
  door.line->Receive(buffer);
  ASSERT_FALSE(door.line->Carrier());
  Clock::time_point start = Clock::now();
  door.machine->WaitForLineRoom(*door.line, kGuardMs);
  door.machine->WaitForInput(kGuardMs);  // the loss, once
  EXPECT_LT(MsSince(start), kGuardMs);
  // Then a dead line wakes no wait.
  start = Clock::now();
  door.machine->WaitForInput(100);
  EXPECT_GE(MsSince(start), 100);
}

TEST(HostMachineLines, AWaitAfterTheCarrierWentInATransferReturnsAtOnce) {
  // The key wait tests the carrier, then reads the end of file, then idles
  // until input: that idle call must not sleep for ever.
  for (bool bySend : {false, true}) {
    Door door(PeerKind::kSocketPair);
    door.peer->HangUp();
    std::uint8_t buffer[1] = {'x'};
    for (int i = 0; i < 2 && door.line->Carrier(); ++i) {
      if (bySend) {
        door.line->Send(buffer);
      } else {
        door.line->Receive(buffer);
      }
    }
    ASSERT_FALSE(door.line->Carrier());
    Clock::time_point start = Clock::now();
    door.machine->WaitForInput(kGuardMs);
    EXPECT_LT(MsSince(start), kGuardMs);
  }
}

TEST(HostMachineLines, TheEndOfTheMachineLeavesTheCallerConnected) {
  auto peer = MakePeer(PeerKind::kSocketPair);
  ::setenv("DOOR_COM1", (peer->setting() + ",telnet").c_str(), 1);
  {
    HostMachine machine({}, MakeHeadlessConsole());
    Line* line = machine.ComLine(1);
    ::unsetenv("DOOR_COM1");
    ASSERT_NE(line, nullptr);
    std::uint8_t bytes[] = {'o', 'k', 0xFF};
    EXPECT_EQ(line->Send(bytes), 3u);
  }
  EXPECT_EQ(ReadCount(peer->callerIn(), 4), "ok\xff\xff");
  pollfd probe{peer->callerIn(), POLLIN, 0};
  EXPECT_EQ(::poll(&probe, 1, 0), 0) << "no end of file: the BBS keeps its caller";
}

// --- Key tests ------------------------------------------------------------------

TEST(HostMachineKeys, AKeyTestLooksAtTheConsoleAtMostOnceAMillisecond) {
  auto owned = std::make_unique<CountingConsole>();
  CountingConsole& console = *owned;
  HostMachine machine({}, std::move(owned));
  constexpr int kTests = 200000;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kTests; ++i) EXPECT_FALSE(machine.KeyPressed());
  std::int64_t ms = MsSince(start);
  EXPECT_LE(console.looks, ms + 2) << kTests << " key tests in " << ms << " ms";
  EXPECT_GE(console.looks, 1);

  // A key is still seen, and seen again until it is read.
  console.keyWaiting = true;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (!machine.KeyPressed() && Clock::now() < deadline) {
  }
  EXPECT_TRUE(machine.KeyPressed());
  EXPECT_TRUE(machine.KeyPressed());
  EXPECT_EQ(machine.ReadKey(), 'k');
  // After a key is read, the next test looks at once (an extended key's second byte).
  int looks = console.looks;
  EXPECT_FALSE(machine.KeyPressed());
  EXPECT_EQ(console.looks, looks + 1);
}

TEST(HostMachineKeys, AfterAWaitSawTheConsoleTheKeyTestLooksAtOnce) {
  auto owned = std::make_unique<CountingConsole>();
  CountingConsole& console = *owned;
  HostMachine machine({}, std::move(owned));
  machine.KeyPressed();
  int looks = console.looks;
  console.keyWaiting = true;
  console.MakeReadable();
  machine.WaitForInput(kGuardMs);
  EXPECT_TRUE(machine.KeyPressed()) << "within the same millisecond";
  EXPECT_EQ(console.looks, looks + 1);
}

}  // namespace
}  // namespace quorvix::testing
