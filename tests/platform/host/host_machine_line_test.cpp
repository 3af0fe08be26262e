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
#include "platform/pc/fossil_resident.h"
#include "platform/pc/pc_board.h"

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

// A host machine with DOOR_COM1 set to the peer's line (and the options).
// Every wait that blocks is checked: no buffer may hold bytes that could move.
struct Door {
  explicit Door(PeerKind kind, std::unique_ptr<HostConsole> console = MakeHeadlessConsole(),
                const std::string& options = "")
      : peer(MakePeer(kind)) {
    ::setenv("DOOR_COM1", (peer->setting() + options).c_str(), 1);
    machine = std::make_unique<HostMachine>(std::vector<std::string>{}, std::move(console));
    board = std::make_unique<PcBoard>(*machine, kStandardComWiring);
    machine->AttachBoard(*board);
    machine->SetBlockingWaitCheck(
        [](const std::string& problem) { ADD_FAILURE() << "a wait blocks while " << problem; });
    line = machine->ComLine(1);
    ::unsetenv("DOOR_COM1");
    peer->Accept();
    EXPECT_NE(line, nullptr) << machine->ComLineProblem(1);
    std::uint8_t nothing[1];
    if (line != nullptr) line->Receive(nothing);  // now known: nothing came yet
  }

  std::unique_ptr<Peer> peer;
  std::unique_ptr<HostMachine> machine;
  std::unique_ptr<PcBoard> board;  // the door's PC, as main builds it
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

// Buffers that count the hand-overs.
struct CountedBuffers final : LineBuffers {
  bool HandOver() override {
    ++handOvers;
    return false;
  }
  int handOvers = 0;
};

TEST(HostMachineLines, EveryWaitHandsTheGatheredOutputOverFirst) {
  Door door(PeerKind::kSocketPair);
  CountedBuffers buffers;
  int& flushes = buffers.handOvers;
  door.machine->AddLineBuffers(&buffers);
  door.machine->WaitForInput(0);
  door.machine->WaitForLineRoom(*door.line, 0);
  door.machine->Delay(1);
  EXPECT_GE(flushes, 3);
}

// The resident FOSSIL of the door's PC on COM1 of the door, port 0.
struct FossilPort {
  explicit FossilPort(Door& door) : machine(*door.machine) {
    machine.LoadSerialResident(SerialResident::kFossil);
    Call(0x0400);  // init: the resident takes the line
  }
  Registers Call(std::uint16_t ax) {
    Registers r;
    r.ax = ax;
    r.dx = 0;
    machine.Intr(0x14, r);
    return r;
  }
  void Send(const std::string& bytes) {
    for (char c : bytes) Call(static_cast<std::uint16_t>(0x0100 | static_cast<std::uint8_t>(c)));
  }
  HostMachine& machine;
};

// The coded form of what the resident holds is longer than the line's own
// queue: the wait hands all of it over, as far as the caller reads.
TEST(HostMachineLines, AWaitHandsOverAllTheLineTakesOfAResidentsOutput) {
  for (std::string options : {",utf8", ",utf8,telnet"}) {
    SCOPED_TRACE(options);
    Door door(PeerKind::kSocketPair, MakeHeadlessConsole(), options);
    FossilPort fossil(door);
    const std::string page(FossilResident::kTransmitBufferSize - 1, '\xC9');  // box lines
    fossil.Send(page);
    door.machine->WaitForInput(0);
    EXPECT_EQ(ReadCount(door.peer->callerIn(), page.size() * 3).size(), page.size() * 3);
  }
}

// The resident holds output the caller does not read: the idle wait wakes as
// soon as the caller reads again, and the output leaves then.
TEST(HostMachineLines, AnIdleWaitWakesWhenHeldOutputFindsRoom) {
  Door door(PeerKind::kSocketPair);
  FossilPort fossil(door);
  const std::size_t full = FillUp(*door.line);
  fossil.Send("held");
  Peer& peer = *door.peer;
  std::string got;
  std::thread caller = Later([&peer, &got, full] { got = ReadCount(peer.callerIn(), full + 4); });
  Clock::time_point start = Clock::now();
  door.machine->WaitForInput(kGuardMs);
  EXPECT_LT(MsSince(start), kGuardMs) << "no wait for room";
  caller.join();
  ASSERT_EQ(got.size(), full + 4);
  EXPECT_EQ(got.substr(full), "held");
}

// Received bytes wait in the resident for the program: its idle call does
// not sleep, whatever its limit.
TEST(HostMachineLines, AnIdleCallDoesNotSleepWhileReceivedBytesWait) {
  Door door(PeerKind::kSocketPair);
  FossilPort fossil(door);
  Type(door.peer->callerOut(), "abc");
  door.machine->WaitForInput(kGuardMs);
  ASSERT_EQ(fossil.Call(0x0300).ah() & 0x01, 0x01);  // taken in: data ready
  door.machine->SetIdleLimit(kGuardMs);
  Clock::time_point start = Clock::now();
  door.machine->IdleCall();
  EXPECT_LT(MsSince(start), kGuardMs);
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
