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

#include "platform/host/pty_harness.h"

extern char** environ;

namespace quorvix::testing {
namespace {

// Only guards against a hanging door; no test depends on how fast it is.
constexpr auto kGuard = std::chrono::seconds(20);

enum class Seat {
  kControllingTerminal,  // started from the sysop's terminal
  kBackground,           // in that terminal, but in the background
  kDaemon,               // no terminal at all; the pty is only named
};

struct Door {
  pid_t pid = -1;
  int reports = -1;
  int errors = -1;
  std::string reported;
  std::string errorText;
};

std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    if (name == "TERM" || name == "DOOR_CONSOLE" || name == "LANG" || name.starts_with("LC_") ||
        name == "QUORVIX_CONSOLE_STAND_IN" || name == "LINES" || name == "COLUMNS") {
      continue;
    }
    result.push_back(text);
  }
  std::vector<std::string> chosen = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  for (const std::string& setting : settings) {
    std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(chosen, [&](const std::string& entry) { return entry.starts_with(name); });
    chosen.push_back(setting);
  }
  result.insert(result.end(), chosen.begin(), chosen.end());
  return result;
}

// Starts the program with the pty as its seat. Only async-signal-safe calls
// between fork and exec: the test process has threads.
Door Start(Pty& pty, const std::string& program, const std::vector<std::string>& settings,
           Seat seat) {
  std::vector<std::string> environment = Environment(settings);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=-*";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
  int reportPipe[2], errorPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0) return {};
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int slave = pty.slave();

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (seat == Seat::kDaemon) {
      ::dup2(nullFd, 0);
      ::dup2(nullFd, 1);
    } else {
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
    }
    ::dup2(errorPipe[1], 2);
    ::dup2(reportPipe[1], 3);
    if (seat == Seat::kBackground) {
      // The session leader stays in the foreground; the door runs in a
      // process group of its own beside it.
      pid_t door = ::fork();
      if (door == 0) {
        ::setpgid(0, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
      }
      int status = 0;
      ::waitpid(door, &status, 0);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(reportPipe[1]);
  ::close(errorPipe[1]);
  ::close(nullFd);
  Door door;
  door.pid = pid;
  door.reports = reportPipe[0];
  door.errors = errorPipe[0];
  return door;
}

// False at the end of the pipe.
bool ReadSome(int fd, std::string& into) {
  char buffer[512];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  return n > 0;
}

// Waits until the door has reported the text.
bool AwaitReport(Door& door, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (door.reported.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd fds[2] = {{door.reports, POLLIN, 0}, {door.errors, POLLIN, 0}};
    ::poll(fds, 2, 100);
    if (fds[1].revents != 0) ReadSome(door.errors, door.errorText);
    if (fds[0].revents != 0 && !ReadSome(door.reports, door.reported)) {
      ReadSome(door.errors, door.errorText);
      return false;  // the door ended without saying it
    }
  }
  return true;
}

pid_t ReportedPid(const Door& door) {
  std::size_t at = door.reported.find("ready ");
  if (at == std::string::npos) return -1;
  std::size_t space = door.reported.find(' ', at + 6);
  return static_cast<pid_t>(std::stol(door.reported.substr(space + 1)));
}

// Waits for the end and collects what is left of the reports.
int AwaitEnd(Door& door) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  int status = 0;
  while (::waitpid(door.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(door.pid, SIGKILL);
      ::waitpid(door.pid, &status, 0);
      ADD_FAILURE() << "the door hung";
      break;
    }
    pollfd fds[2] = {{door.reports, POLLIN, 0}, {door.errors, POLLIN, 0}};
    ::poll(fds, 2, 20);
    if (fds[0].revents != 0) ReadSome(door.reports, door.reported);
    if (fds[1].revents != 0) ReadSome(door.errors, door.errorText);
  }
  pollfd fds[2] = {{door.reports, POLLIN, 0}, {door.errors, POLLIN, 0}};
  while (::poll(fds, 2, 0) > 0 && ((fds[0].revents | fds[1].revents) & POLLIN) != 0) {
    if ((fds[0].revents & POLLIN) != 0) ReadSome(door.reports, door.reported);
    if ((fds[1].revents & POLLIN) != 0) ReadSome(door.errors, door.errorText);
  }
  ::close(door.reports);
  ::close(door.errors);
  return status;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal after the door: as before it started.
void ExpectTerminalRestored(Pty& pty, const termios& before) {
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(SameModes(after, before)) << "terminal modes changed";
  std::string output = pty.Take();
  Emulator emulator(25, 80);
  emulator.Feed(output);
  EXPECT_FALSE(emulator.altScreen()) << "still on the alternate screen";
  EXPECT_TRUE(emulator.cursorVisible()) << "cursor left hidden";
  std::size_t keypadOn = output.rfind("\x1b[?1h");
  if (keypadOn != std::string::npos) {
    std::size_t keypadOff = output.rfind("\x1b[?1l");
    EXPECT_TRUE(keypadOff != std::string::npos && keypadOff > keypadOn) << "keypad mode left on";
  }
  // What comes next is written in the terminal's plain colours.
  emulator.Feed("\r\n\x1b[KZ");
  ShownCell next = emulator.Cell(1, emulator.cursorRow());
  EXPECT_EQ(next.character, U'Z');
  EXPECT_FALSE(next.blink || next.bold || next.reverse) << "attributes left set";
  EXPECT_EQ(next.foreground, -1) << "colours left set";
  EXPECT_EQ(next.background, -1);
}

class ConsoleExitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::tcgetattr(pty_.slave(), &before_), 0); }

  Door StartStandIn(const std::string& wait, Seat seat = Seat::kControllingTerminal,
                    const std::string& console = "auto") {
    return Start(pty_, "/proc/self/exe",
                 {"QUORVIX_CONSOLE_STAND_IN=" + wait, "DOOR_CONSOLE=" + console}, seat);
  }

  Pty pty_{25, 80};
  termios before_{};
};

bool EndedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST_F(ConsoleExitTest, NormalAndForcedEndsRunTheExitHandlers) {
  struct Case {
    const char* wait;
    const char* key;
    int exitCode;
  };
  const Case cases[] = {
      {"readkey", "q", 0}, {"readkey", "e", 3}, {"waitforinput", "q", 0}, {"waitforinput", "e", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wait) + " then " + c.key);
    Door door = StartStandIn(c.wait);
    ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
    pty_.Type(c.key);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, c.exitCode)) << "status " << status << "\n" << door.errorText;
    EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
    ExpectTerminalRestored(pty_, before_);
  }
}

TEST_F(ConsoleExitTest, EndingSignalsRunTheExitHandlersFirst) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  const char* waits[] = {"readkey", "waitforinput", "delay"};
  for (int number : signals) {
    for (const char* wait : waits) {
      SCOPED_TRACE(std::string(strsignal(number)) + " while in " + wait);
      Door door = StartStandIn(wait);
      ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.errorText;
      ::kill(door.pid, number);
      int status = AwaitEnd(door);
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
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
    ASSERT_TRUE(AwaitReport(door, "ready headless")) << door.reported << door.errorText;
    ::kill(ReportedPid(door), SIGTERM);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
    if (*c.notice != '\0') {
      EXPECT_NE(door.errorText.find(c.notice), std::string::npos) << door.errorText;
    } else {
      EXPECT_EQ(door.errorText, "");
    }
    EXPECT_EQ(pty_.Take(), "") << "a headless door writes nothing to the terminal";
    termios after{};
    ::tcgetattr(pty_.slave(), &after);
    EXPECT_TRUE(SameModes(after, before_));
  }
}

TEST_F(ConsoleExitTest, ANamedTerminalIsTheConsoleOfADaemon) {
  Door door = StartStandIn("readkey", Seat::kDaemon, pty_.slaveName());
  ASSERT_TRUE(AwaitReport(door, "ready terminal")) << door.reported << door.errorText;
  pty_.Type("\x1bOP");
  ASSERT_TRUE(AwaitReport(door, "key 0\nkey 59\n"));
  pty_.Type("q");
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << door.errorText;
  ExpectTerminalRestored(pty_, before_);
}

TEST_F(ConsoleExitTest, AnUnknownTerminalTypeGivesAHeadlessDoorAndANotice) {
  std::vector<std::string> settings = {"QUORVIX_CONSOLE_STAND_IN=delay", "DOOR_CONSOLE=auto",
                                       "TERM=no-such-terminal"};
  Door door = Start(pty_, "/proc/self/exe", settings, Seat::kControllingTerminal);
  ASSERT_TRUE(AwaitReport(door, "ready headless")) << door.errorText;
  ::kill(door.pid, SIGTERM);
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << door.errorText;
  EXPECT_NE(door.errorText.find("unknown terminal type \"no-such-terminal\""), std::string::npos)
      << door.errorText;
  EXPECT_EQ(pty_.Take(), "");
}

// The real program, started from the sysop's terminal, leaves the terminal
// as it was however it ends: on its own (without a configuration it reports
// the error and ends), or by SIGTERM once it has drawn its screen.
TEST_F(ConsoleExitTest, TheDoorProgramLeavesTheTerminalAsItFoundIt) {
  char folder[] = "/tmp/quorvix-console-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  Door door =
      Start(pty_, QUORVIX_BINARY, {"DOOR_CONSOLE=auto", std::string("DOOR_DRIVE_C=") + folder},
            Seat::kControllingTerminal);
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  int status = 0;
  while (::waitpid(door.pid, &status, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    if (pty_.Holds("\x1b[?1049h")) {
      ::kill(door.pid, SIGTERM);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
  EXPECT_EQ(door.errorText.find("terminal"), std::string::npos) << door.errorText;
  ExpectTerminalRestored(pty_, before_);
  ::rmdir(folder);
}

TEST_F(ConsoleExitTest, TheDoorProgramAsADaemonNeverTouchesATerminal) {
  char folder[] = "/tmp/quorvix-console-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  Door door = Start(pty_, QUORVIX_BINARY,
                    {"DOOR_CONSOLE=auto", std::string("DOOR_DRIVE_C=") + folder}, Seat::kDaemon);
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
  EXPECT_EQ(door.errorText.find("terminal"), std::string::npos) << door.errorText;
  EXPECT_EQ(pty_.Take(), "");
  ::rmdir(folder);
}

}  // namespace
}  // namespace quorvix::testing
