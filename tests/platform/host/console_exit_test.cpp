// Every way the door ends leaves the sysop's terminal as it found it.
//
// A door runs in a pseudo-terminal that is its controlling terminal (the
// stand-in of console_stand_in.cpp, or the real binary), is ended one way or
// another, and afterwards the terminal's modes are compared with the ones it
// had before and its output is read through a terminal emulator: normal
// screen, cursor shown, attributes reset, keypad mode left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/door_process.h"
#include "platform/host/pty_harness.h"

namespace quorvix::testing {
namespace {

// The test binary as the stand-in door runs no tests.
const std::string kNoTests = "--gtest_filter=-*";

// Holds one pseudo-terminal and the modes it had before any door started. Tests that run several
// doors use the same terminal for all of them and compare with the same first state, so modes left
// changed by one door show at once.
class ConsoleExitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::tcgetattr(pty_.slave(), &before_), 0); }

  // Starts this same test binary again as the door. The QUORVIX_CONSOLE_STAND_IN setting names the
  // wait it should sit in, and the filter argument keeps the child from running the tests itself,
  // which would start further doors.
  Door StartStandIn(const std::string& wait, Seat seat = Seat::kControllingTerminal,
                    const std::string& console = "auto") {
    return StartDoor(pty_, "/proc/self/exe",
                     {"QUORVIX_CONSOLE_STAND_IN=" + wait, "DOOR_CONSOLE=" + console}, seat,
                     {kNoTests});
  }

  Pty pty_{25, 80};
  termios before_{};
};

TEST_F(ConsoleExitTest, NormalAndForcedEndsRunTheExitHandlers) {
  struct Case {
    const char* wait;
    const char* key;
    int exitCode;
  };
  // "q" ends the door with code 0 and "e" with code 3, from either of the two waits. Both must
  // pass through the exit handlers.
  const Case cases[] = {
      {"readkey", "q", 0}, {"readkey", "e", 3}, {"waitforinput", "q", 0}, {"waitforinput", "e", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wait) + " then " + c.key);
    Door door = StartStandIn(c.wait);
    ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
    pty_.Type(c.key);
    // The checks on the door's output come after its end, when everything it had to report is
    // there to be read.
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, c.exitCode)) << "status " << status << "\n" << door.errorText;
    EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
    // The end is the last thing the door does: nothing unwinds after it.
    EXPECT_EQ(door.reported.find("unwound"), std::string::npos);
    ExpectTerminalRestored(pty_, before_);
  }
}

TEST_F(ConsoleExitTest, EndingSignalsRunTheExitHandlersFirst) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  const char* waits[] = {"readkey", "waitforinput", "delay"};
  for (int number : signals) {
    // Every signal meets every wait, nine doors in all, because a signal has to break off a wait
    // for a key as well as a plain delay.
    for (const char* wait : waits) {
      SCOPED_TRACE(std::string(strsignal(number)) + " while in " + wait);
      Door door = StartStandIn(wait);
      ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
      ::kill(door.pid, number);
      int status = AwaitEnd(door);
      // Exit code 0 means the door caught the signal and ended by itself. A process killed by the
      // signal would have another status.
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
      EXPECT_EQ(door.reported.find("unwound"), std::string::npos);
      ExpectTerminalRestored(pty_, before_);
    }
  }
}

TEST_F(ConsoleExitTest, ACrashStillRestoresTheTerminal) {
  for (const char* key : {"a", "s"}) {
    SCOPED_TRACE(std::string("key ") + key);
    Door door = StartStandIn("readkey");
    ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
    pty_.Type(key);
    int status = AwaitEnd(door);
    EXPECT_FALSE(EndedWith(status, 0)) << "a crash is no normal end";
    // The exit handlers must not run in a crashed process, so the restored terminal checked next
    // cannot be their work.
    EXPECT_EQ(door.reported.find("exit handlers ran"), std::string::npos);
    ExpectTerminalRestored(pty_, before_);
  }
}

TEST_F(ConsoleExitTest, CtrlCAndCtrlZFromTheSysopAreKeys) {
  Door door = StartStandIn("readkey");
  ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
  pty_.Type("\x03");
  ASSERT_TRUE(AwaitReport(door, "key 3"));
  pty_.Type("\x1a");
  ASSERT_TRUE(AwaitReport(door, "key 26"));
  pty_.Type("\x1c");  // Ctrl-\, the quit key
  ASSERT_TRUE(AwaitReport(door, "key 28"));
  // That "q" still works shows that the three keys before it left the door running normally.
  pty_.Type("q");
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << door.errorText;
  ExpectTerminalRestored(pty_, before_);
}

TEST_F(ConsoleExitTest, WithoutATerminalTheDoorRunsHeadless) {
  struct Case {
    Seat seat;
    std::string console;
    const char* notice;  // part of the notice on standard error, or empty
  };
  // The first three cases are ordinary ways to have no console and must stay silent. The last two
  // name a console that cannot be used, which also gives a headless door but owes the sysop a
  // reason.
  const Case cases[] = {
      {Seat::kDaemon, "auto", ""},
      {Seat::kBackground, "auto", ""},
      {Seat::kControllingTerminal, "none", ""},
      {Seat::kDaemon, "/dev/no-such-terminal", "cannot open /dev/no-such-terminal"},
      {Seat::kDaemon, "/dev/null", "is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DOOR_CONSOLE=" + c.console + " seat " + std::to_string(static_cast<int>(c.seat)));
    Door door = StartStandIn("delay", c.seat, c.console);
    // Waits for "headless" in particular: a door that took the terminal after all would report
    // "ready terminal" and fail here.
    ASSERT_TRUE(AwaitReport(door, "ready headless")) << door.reported << door.errorText;
    ::kill(ReportedPid(door), SIGTERM);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
    // An empty notice is a demand of its own: standard error must then hold nothing whatever, not
    // merely lack a certain text.
    if (*c.notice != '\0') {
      EXPECT_NE(door.errorText.find(c.notice), std::string::npos) << door.errorText;
    } else {
      EXPECT_EQ(door.errorText, "");
    }
    EXPECT_EQ(pty_.Take(), "") << "a headless door writes nothing to the terminal";
    termios after{};
    ::tcgetattr(pty_.slave(), &after);
    // Compares the modes directly, because a headless door must never have changed them; there is
    // no screen to restore.
    EXPECT_TRUE(SameModes(after, before_));
  }
}

TEST_F(ConsoleExitTest, ANamedTerminalIsTheConsoleOfADaemon) {
  // The same seat gives a headless door under "auto". Here the terminal's name in DOOR_CONSOLE
  // makes the difference.
  Door door = StartStandIn("readkey", Seat::kDaemon, pty_.slaveName());
  ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.reported << door.errorText;
  // ESC O P is what a terminal sends for F1. The door must report it as the DOS pair, a 0 followed
  // by scan code 59, and not as three separate keys.
  pty_.Type("\x1bOP");
  ASSERT_TRUE(AwaitReport(door, "key 0\nkey 59\n"));
  pty_.Type("q");
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << door.errorText;
  ExpectTerminalRestored(pty_, before_);
}

TEST_F(ConsoleExitTest, AnUnknownTerminalTypeGivesAHeadlessDoorAndANotice) {
  // Written out instead of using StartStandIn, which has no way to pass a TERM setting.
  std::vector<std::string> settings = {"QUORVIX_CONSOLE_STAND_IN=delay", "DOOR_CONSOLE=auto",
                                       "TERM=no-such-terminal"};
  Door door = StartDoor(pty_, "/proc/self/exe", settings, Seat::kControllingTerminal, {kNoTests});
  ASSERT_TRUE(AwaitReport(door, "ready headless")) << door.errorText;
  ::kill(door.pid, SIGTERM);
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << door.errorText;
  // The notice has to quote the type, so that the sysop can see which setting is at fault.
  EXPECT_NE(door.errorText.find("unknown terminal type \"no-such-terminal\""), std::string::npos)
      << door.errorText;
  // Nothing may reach the terminal, since the door does not know which sequences it understands.
  EXPECT_EQ(pty_.Take(), "");
}

// The real program, started from the sysop's terminal, leaves the terminal
// as it was however it ends: on its own (without a configuration it reports
// the error and ends), or by SIGTERM once it has drawn its screen.
TEST_F(ConsoleExitTest, TheDoorProgramLeavesTheTerminalAsItFoundIt) {
  // An array and not a pointer to a literal, as mkdtemp writes the final name over the X
  // characters. The new folder is empty and serves as drive C, so the door finds no configuration
  // there.
  char folder[] = "/tmp/quorvix-console-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  Door door =
      StartDoor(pty_, QUORVIX_BINARY, {"DOOR_CONSOLE=auto", std::string("DOOR_DRIVE_C=") + folder},
                Seat::kControllingTerminal);
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
  int status = 0;
  // Two endings are possible and either is accepted: the door ends by itself, or it draws its
  // screen and is then sent SIGTERM. The deadline keeps the loop from running forever if neither
  // happens.
  while (::waitpid(door.pid, &status, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    // This sequence switches to the alternate screen. Once it has been seen, the door has changed
    // the terminal and there is something to restore.
    if (pty_.Holds("\x1b[?1049h")) {
      ::kill(door.pid, SIGTERM);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
  // The door had a usable terminal, so its error text must not complain about one.
  EXPECT_EQ(door.errorText.find("terminal"), std::string::npos) << door.errorText;
  ExpectTerminalRestored(pty_, before_);
  ::rmdir(folder);
}

TEST_F(ConsoleExitTest, TheDoorProgramAsADaemonNeverTouchesATerminal) {
  char folder[] = "/tmp/quorvix-console-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  Door door =
      StartDoor(pty_, QUORVIX_BINARY, {"DOOR_CONSOLE=auto", std::string("DOOR_DRIVE_C=") + folder},
                Seat::kDaemon);
  // No signal is sent here: with an empty drive C the door has to end on its own, with code 0.
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
  EXPECT_EQ(door.errorText.find("terminal"), std::string::npos) << door.errorText;
  // The pseudo-terminal exists but is not the daemon's, so not a single byte may appear on it.
  EXPECT_EQ(pty_.Take(), "");
  ::rmdir(folder);
}

}  // namespace
}  // namespace quorvix::testing
