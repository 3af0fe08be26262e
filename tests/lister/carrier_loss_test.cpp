// The caller hangs up at every kind of wait of a remote session, through each
// of the three drivers, over a scripted line: the door tells the sysop that
// the carrier dropped (the eject has its own message), ends with code 0,
// releases the port through its driver and runs the exit handlers to the
// end, and nothing waits on for a caller who is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/scripted_line.h"
#include "lister/bbs_fixture.h"
#include "run.h"
#include "serial/port_driver.h"

namespace quorvix::testing {
namespace {

constexpr char kCarrierMessage[] = "Carrier Dropped, returning to BBS.";
constexpr char kEjectMessage[] = "The SYSOP has terminated this Proggi and is returning you";
// The list's screen file of the displayed-file cases: far more than the
// resident's buffers and the caller's first reads hold.
constexpr std::size_t kScreenLines = 3000;
// When the list is up and waits for its first key, with room to spare.
constexpr std::uint64_t kListUpMs = 5000;

std::string BigScreen() {
  std::string screen = "\x1b[2J";
  for (std::size_t i = 1; i <= kScreenLines; ++i)
    screen += "screen line " + std::to_string(i) + "\r\n";
  return screen;
}

bool Shows(const FakeMachine& machine, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (machine.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

struct WaitCase {
  const char* wait;
  // The caller's and the sysop's part of the session.
  std::function<void(RemoteBbs&)> script;
  std::uint64_t hangUpAfterMs;
  // Whether the door ended in that wait, judged by what it had done by then.
  std::function<bool(RemoteBbs&)> endedThere;
  const char* message = kCarrierMessage;
  // How long the door may go on after the hang-up: a poll, the idle calls
  // around the eject's pause. A pause ends with the hang-up.
  std::uint64_t endsWithinMs = 2;
};

std::vector<WaitCase> WaitCases() {
  return {
      {"start-up: gone before the port opens", [](RemoteBbs&) {}, 0,
       [](RemoteBbs& r) { return !Shows(r.bbs.machine, "Checking for RIP"); }},
      {"RIP wait", [](RemoteBbs&) {}, 600,
       [](RemoteBbs& r) {
         return Shows(r.bbs.machine, "Checking for RIP") && r.bbs.run.users.userCount == 0;
       }},
      {"key wait at the list", [](RemoteBbs&) {}, kListUpMs,
       [](RemoteBbs& r) {
         return r.bbs.machine.Row(5).find("Handle 1") != std::string::npos &&
                r.bbs.machine.Row(23).find("Y A S ESC") != std::string::npos;
       }},
      {"search line", [](RemoteBbs& r) { r.CallerTypesAt(kListUpMs, "shHan"); }, kListUpMs + 1000,
       [](RemoteBbs& r) {
         // The message that follows scrolls the prompt's row up.
         for (int row = 1; row <= 25; ++row) {
           const std::string text = r.bbs.machine.Row(row);
           if (text.starts_with("Handle:") && text.ends_with(" Han")) return true;
         }
         return false;
       }},
      {"chat",
       [](RemoteBbs& r) {
         r.SysopKeyAt(kListUpMs, 0x3C);  // F2
         r.CallerTypesAt(kListUpMs + 200, "hello");
       },
       kListUpMs + 1000,
       [](RemoteBbs& r) {
         return r.bbs.run.session.inChat &&
                r.bbs.machine.Row(20).find("hello") != std::string::npos;
       }},
      {"displayed file: the caller stops reading",
       [](RemoteBbs& r) {
         r.bbs.machine.WriteFile("DOOR/quorvix.ans", BigScreen());
         r.line.StopReadingAfter(8000);
       },
       kListUpMs,
       [](RemoteBbs& r) {
         return r.bbs.run.users.userCount == 21 && r.line.sent.size() < BigScreen().size() &&
                r.bbs.machine.Row(23).find("Y A S ESC") == std::string::npos;
       }},
      {"displayed file: paused with Ctrl-S",
       [](RemoteBbs& r) {
         r.bbs.machine.WriteFile("DOOR/quorvix.ans", BigScreen());
         r.line.StopReadingAfter(8000);
         r.CallerTypesAt(kListUpMs, "\x13");
         r.line.ResumeReadingAt(r.start + kListUpMs + 500);
       },
       kListUpMs + 2000,
       [](RemoteBbs& r) {
         return r.line.sent.size() < BigScreen().size() && r.line.pendingInput() == 0 &&
                r.bbs.machine.Row(23).find("Y A S ESC") == std::string::npos;
       }},
      {"eject pause", [](RemoteBbs& r) { r.SysopKeyAt(kListUpMs, 0x44); },  // F10
       kListUpMs + 250, [](RemoteBbs&) { return true; }, kEjectMessage, 20},
      {"closing screen", [](RemoteBbs& r) { r.CallerTypesAt(kListUpMs, "\x1bx"); }, kListUpMs + 700,
       [](RemoteBbs& r) {
         return r.bbs.machine.Row(1) == "Y A S ESC" && r.bbs.machine.delays().back() == 1500;
       },
       kCarrierMessage},
  };
}

struct DriverCase {
  const char* name;
  const char* configLine;
  // Whether the driver released the port at the end.
  std::function<bool(RemoteBbs&)> released;
};

bool EndsWith(const std::vector<std::uint8_t>& calls, const std::vector<std::uint8_t>& tail) {
  return calls.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(),
                    calls.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

const DriverCase kDrivers[] = {
    // Drain, then deinit.
    {"FOSSIL", "FOSSIL\r\n",
     [](RemoteBbs& r) {
       return EndsWith(SerialCalls(r.bbs.machine), {0x08, 0x05});
     }},
    // The DigiDriver's drain; its close calls nothing.
    {"DigiBoard", "DIGI\r\n",
     [](RemoteBbs& r) { return EndsWith(SerialCalls(r.bbs.machine), {0x11}); }},
    // COM2's record closed and IRQ 3 masked again at the interrupt controller.
    {"internal UART", "",
     [](RemoteBbs& r) {
       return !r.bbs.run.serial.uart().uartPort(2).open && (r.bbs.machine.PortIn(0x21) & 0x08) != 0;
     }},
};

TEST(CarrierLoss, EveryWaitOfEveryDriverEndsTheDoorAndReleasesThePort) {
  for (const DriverCase& driver : kDrivers) {
    for (const WaitCase& c : WaitCases()) {
      SCOPED_TRACE(std::string(driver.name) + ", " + c.wait);
      RemoteBbs r(driver.configLine);
      c.script(r);
      r.line.DropCarrierAt(r.start + c.hangUpAfterMs);
      bool previousHandlerRan = false;
      r.bbs.machine.exitProc() = [&] { previousHandlerRan = true; };

      ASSERT_EQ(r.bbs.Run(), 0);
      EXPECT_TRUE(Shows(r.bbs.machine, c.message));
      if (c.message != kCarrierMessage) {
        EXPECT_FALSE(Shows(r.bbs.machine, kCarrierMessage));
      }
      EXPECT_TRUE(c.endedThere(r)) << "it did not end in that wait";
      EXPECT_LE(r.bbs.machine.nowMs(), r.start + c.hangUpAfterMs + c.endsWithinMs)
          << "it went on after the hang-up";
      EXPECT_FALSE(r.bbs.run.session.portInUse);
      EXPECT_TRUE(driver.released(r)) << "the port was not released";
      EXPECT_TRUE(previousHandlerRan) << "the exit handlers did not run to the end";
    }
  }
}

}  // namespace
}  // namespace quorvix::testing
