// The caller on the door's standard input and output, in a process of its
// own (the stand-in of line_stand_in.cpp): bytes pass both ways unchanged,
// the caller's terminal is raw while the door runs and as it was after every
// end, a crash included; a hang-up and SIGHUP are a lost carrier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/line_peers.h"

extern char** environ;

namespace quorvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct StandIn {
  pid_t pid = -1;
  int reports = -1;
  std::string reported;
};

// Starts the stand-in with `in` and `out` as its standard input and output,
// or, with a terminal's path, that terminal as its controlling terminal and
// both. Only async-signal-safe calls after the fork: the test has threads.
StandIn Start(const std::string& doorCom1, int in, int out, const std::string& terminal = "") {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (!text.starts_with("DOOR_")) environment.push_back(text);
  }
  environment.push_back("QUORVIX_LINE_STAND_IN=1");
  environment.push_back("DOOR_COM1=" + doorCom1);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=-*";
  std::vector<char*> argv = {program.data(), filter.data(), nullptr};
  int reports[2];
  if (::pipe2(reports, O_CLOEXEC) != 0) return {};

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (!terminal.empty()) {
      in = out = ::open(terminal.c_str(), O_RDWR);  // the first terminal a session leader opens
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(reports[1], 3);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(reports[1]);
  return StandIn{pid, reports[0], ""};
}

bool AwaitReport(StandIn& door, const std::string& text) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (door.reported.find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    pollfd wait{door.reports, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(door.reports, buffer, sizeof buffer);
    if (n <= 0) return false;
    door.reported.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The exit status; kills a door that hangs.
int AwaitEnd(StandIn& door) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  int status = 0;
  while (::waitpid(door.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(door.pid, SIGKILL);
      ::waitpid(door.pid, &status, 0);
      ADD_FAILURE() << "the door hung";
      break;
    }
    AwaitReport(door, "\x01");  // collects reports for a moment
  }
  std::string rest = ReadAvailable(door.reports);
  door.reported += rest;
  ::close(door.reports);
  return status;
}

bool EndedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A pty whose slave becomes the stand-in's controlling terminal.
struct Pty {
  Pty() {
    OpenCallerPty(master, slave, name);
    // In a terminal's usual modes, which differ from the door's raw ones,
    // so that what it puts back at its end shows.
    termios usual{};
    ::tcgetattr(slave, &usual);
    usual.c_iflag |= ICRNL | IXON;
    usual.c_oflag |= OPOST | ONLCR;
    usual.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    ::tcsetattr(slave, TCSANOW, &usual);
    ::tcgetattr(slave, &before);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  termios Modes() const {
    termios now{};
    ::tcgetattr(slave, &now);
    return now;
  }
  bool AsBefore() const {
    termios now = Modes();
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           now.c_lflag == before.c_lflag && now.c_cflag == before.c_cflag &&
           std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
  }

  int master = -1;
  int slave = -1;
  std::string name;
  termios before{};
};

TEST(StdioLine, OnAPtyTheTerminalIsRawWhileTheDoorRunsAndAsBeforeAfterEveryEnd) {
  enum class End { kQuit, kCrash, kSigterm };
  for (End end : {End::kQuit, End::kCrash, End::kSigterm}) {
    SCOPED_TRACE(static_cast<int>(end));
    Pty pty;
    StandIn door = Start("stdio", -1, -1, pty.name);
    ASSERT_TRUE(AwaitReport(door, "ready")) << door.reported;
    termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP | INLCR), 0u);
    // Eight bits, signal keys and line ends pass as they are.
    const std::string bytes = "hi\x03\x1a\x1c\xff\x80\r\n\x7f";
    Type(pty.master, bytes);
    EXPECT_EQ(ReadCount(pty.master, bytes.size()), bytes);
    switch (end) {
      case End::kQuit:
        Type(pty.master, "q");
        break;
      case End::kCrash:
        Type(pty.master, "a");
        break;
      case End::kSigterm:
        ::kill(door.pid, SIGTERM);
        break;
    }
    int status = AwaitEnd(door);
    if (end == End::kCrash) {
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
    } else {
      EXPECT_TRUE(EndedWith(status, 0)) << status;
      EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
      EXPECT_EQ(door.reported.find("unwound"), std::string::npos);
    }
    EXPECT_TRUE(pty.AsBefore()) << "the caller's terminal was left changed";
  }
}

TEST(StdioLine, SocketsAndPipesCarryTheCallerToo) {
  for (PeerKind kind : {PeerKind::kSocketPair, PeerKind::kPipePair}) {
    SCOPED_TRACE(NameOf(kind));
    int doorIn, doorOut, callerIn, callerOut;
    if (kind == PeerKind::kSocketPair) {
      int fds[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
      doorIn = doorOut = fds[0];
      callerIn = callerOut = fds[1];
    } else {
      int toDoor[2], fromDoor[2];
      ASSERT_EQ(::pipe2(toDoor, O_CLOEXEC), 0);
      ASSERT_EQ(::pipe2(fromDoor, O_CLOEXEC), 0);
      doorIn = toDoor[0];
      callerOut = toDoor[1];
      callerIn = fromDoor[0];
      doorOut = fromDoor[1];
    }
    StandIn door = Start("stdio", doorIn, doorOut);
    ::close(doorIn);
    if (doorOut != doorIn) ::close(doorOut);
    ASSERT_TRUE(AwaitReport(door, "ready")) << door.reported;
    Type(callerOut, "echo \xff");
    EXPECT_EQ(ReadCount(callerIn, 6), "echo \xff");
    // The caller hangs up.
    ::close(callerOut);
    if (callerIn != callerOut) ::close(callerIn);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << status;
    EXPECT_NE(door.reported.find("carrier lost"), std::string::npos) << door.reported;
  }
}

TEST(StdioLine, SighupFromTheBbsIsALostCarrier) {
  for (bool closeMaster : {false, true}) {
    SCOPED_TRACE(closeMaster ? "the pty's master closes" : "kill -HUP");
    Pty pty;
    StandIn door = Start("stdio", -1, -1, pty.name);
    ASSERT_TRUE(AwaitReport(door, "ready")) << door.reported;
    if (closeMaster) {
      ::close(pty.master);  // the kernel hangs up the terminal: SIGHUP and POLLHUP
      pty.master = -1;
    } else {
      ::kill(door.pid, SIGHUP);
    }
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << status;
    EXPECT_NE(door.reported.find("carrier lost"), std::string::npos) << door.reported;
    EXPECT_NE(door.reported.find("exit handlers ran"), std::string::npos);
    if (!closeMaster) {
      EXPECT_TRUE(pty.AsBefore());
    }
  }
}

TEST(StdioLine, StandardInputThatIsNoLineIsAProblem) {
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  StandIn door = Start("stdio", null, fds[0]);
  ASSERT_TRUE(AwaitReport(door, "problem")) << door.reported;
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 2)) << status;
  EXPECT_NE(
      door.reported.find("problem DOOR_COM1: standard input is not a socket, terminal or pipe"),
      std::string::npos)
      << door.reported;
  ::close(null);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace quorvix::testing
