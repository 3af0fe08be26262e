// The built door in a pseudo-terminal: its questions (--help, --version),
// the signals that end it, a system call it cannot leave by itself, what it
// leaves on the terminal, its start-up errors without a local screen, a
// local session without a keyboard, a file whose reads fail, terminal
// reports at the list, and a DOOR32.SYS caller on a UTF-8 terminal over an
// inherited socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fakes/caller_screen.h"
#include "platform/host/door_process.h"
#include "platform/host/door_program_fixture.h"
#include "platform/host/line_peers.h"
#include "platform/host/pty_harness.h"

namespace quorvix::testing {
namespace {

TEST_F(DoorProgram, HelpAndVersionAnswerWithoutTouchingTheTerminal) {
  struct Case {
    const char* argument;
    const char* expected;
  };
  for (const Case& c : {Case{"--help", "Usage: quorvix USERDIR SCREENDIR [switches]\r\n"},
                        Case{"--version", "quorvix 0."}}) {
    SCOPED_TRACE(c.argument);
    Door door = StartDoor(pty_, QUORVIX_BINARY, {"DOOR_CONSOLE=auto"}, Seat::kControllingTerminal,
                          {c.argument});
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    std::string output = pty_.Take();
    EXPECT_TRUE(output.starts_with(c.expected)) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "the terminal was driven";
    EXPECT_EQ(door.errorText, "");
    termios after{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
    EXPECT_TRUE(SameModes(after, before_));
  }
}

// Ended by a signal while it waits in the kernel for something that does not
// come, the door still ends at once and puts the terminal back: when its
// terminal takes no output (the terminal library retries the write however
// often a signal cuts it short, so the last resort ends it, as killed by the
// signal), and when its configuration file is a FIFO nobody writes (the
// door's own file call sees the signal and ends it the normal way).
TEST_F(DoorProgram, AnEndingSignalEndsADoorBlockedInASystemCall) {
  struct Case {
    const char* what;
    std::function<void()> block;
    long systemCall;  // where it blocks; -1: in any
    std::function<bool(int)> endedRight;
  };
  const Case cases[] = {
      {"terminal that takes no output", [&] { ASSERT_EQ(::tcflow(pty_.slave(), TCOOFF), 0); },
       SYS_write, [](int status) { return KilledBy(status, SIGTERM); }},
      {"configuration file that is a FIFO",
       [&] {
         std::filesystem::remove(bbs_.folder() + "/quorvix.ctl");
         ASSERT_EQ(::mkfifo((bbs_.folder() + "/quorvix.ctl").c_str(), 0600), 0);
       },
       -1, [](int status) { return EndedWith(status, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.block();
    Door door = StartOnBbs();
    ASSERT_TRUE(AwaitSleepIn(door.pid, c.systemCall)) << door.errorText;
    termios during{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "the door holds the terminal raw";
    auto sent = std::chrono::steady_clock::now();
    ::kill(door.pid, SIGTERM);
    int status = AwaitEnd(door);
    auto took = std::chrono::steady_clock::now() - sent;
    ::tcflow(pty_.slave(), TCOON);
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(c.endedRight(status)) << "status " << status << "\n" << door.errorText;
    ExpectRestored();
  }
}

// Every signal whose default ends the process leaves the terminal as it was.
// A request to end runs the exit handlers and gives exit code 0 (the last
// screen is left on the terminal then); a crash signal rescues the terminal
// and then takes its default course (a sanitizer may report it instead).
// SIGPIPE does not end the door at all.
TEST_F(DoorProgram, EverySignalThatEndsTheDoorPutsTheTerminalBack) {
  enum class Kind { kRequest, kCrash, kIgnored };
  struct Case {
    int number;
    Kind kind;
  };
  std::vector<Case> cases = {
      {SIGHUP, Kind::kRequest},    {SIGINT, Kind::kRequest},    {SIGQUIT, Kind::kCrash},
      {SIGILL, Kind::kCrash},      {SIGTRAP, Kind::kCrash},     {SIGABRT, Kind::kCrash},
      {SIGBUS, Kind::kCrash},      {SIGFPE, Kind::kCrash},      {SIGUSR1, Kind::kRequest},
      {SIGSEGV, Kind::kCrash},     {SIGUSR2, Kind::kRequest},   {SIGPIPE, Kind::kIgnored},
      {SIGALRM, Kind::kRequest},   {SIGTERM, Kind::kRequest},   {SIGXCPU, Kind::kRequest},
      {SIGXFSZ, Kind::kRequest},   {SIGVTALRM, Kind::kRequest}, {SIGPROF, Kind::kRequest},
      {SIGIO, Kind::kRequest},     {SIGSYS, Kind::kCrash},
#ifdef SIGPWR
      {SIGPWR, Kind::kRequest},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, Kind::kRequest},
#endif
  };
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
    cases.push_back({number, Kind::kRequest});

  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.number) + " (" + strsignal(c.number) + ")");
    Door door = StartOnBbs();
    ASSERT_TRUE(AwaitOutput(pty_, door, "Logon")) << door.errorText;
    ::kill(door.pid, c.number);
    if (c.kind == Kind::kIgnored) {
      // Still at the log-on: what is typed is echoed; then it ends on request.
      pty_.Type("zq");
      Emulator emulator(25, 80);
      EXPECT_TRUE(AwaitScreen(door, emulator, ">zq")) << door.errorText;
      ::kill(door.pid, SIGTERM);
    }
    int status = AwaitEnd(door);
    std::string output;
    ExpectRestored(&output);
    if (c.kind == Kind::kCrash) {
      bool reportedBySanitizer = kSanitizedBuild && WIFEXITED(status) && WEXITSTATUS(status) != 0;
      EXPECT_TRUE(KilledBy(status, c.number) || reportedBySanitizer) << "status " << status << "\n"
                                                                     << door.errorText;
    } else {
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      Emulator emulator(25, 80);
      emulator.Feed(output);
      EXPECT_NE(RowHolding(emulator, "Local Logon"), 0) << "the last screen was not left";
    }
  }
}

// Leaving an xterm's alternate screen would take the door's last screen with
// it: its rows stay readable on the terminal's own screen afterwards.
TEST_F(DoorProgram, TheLastScreenStaysReadableAfterTheEnd) {
  std::filesystem::remove(bbs_.folder() + "/quorvix.ctl");
  Door door = StartOnBbs();
  Emulator emulator(25, 80);
  ExpectEndWithZero(door, emulator);
  EXPECT_EQ(RowHolding(emulator, "ERROR: Configuration file, "), 1);
  EXPECT_EQ(RowHolding(emulator, "quorvix.ctl, is missing!"), 1);
  EXPECT_EQ(door.errorText, "") << "the sysop read it on the terminal";
}

// Without a local screen nobody would see why the door ended at start-up:
// the errors go to standard error as well.
TEST_F(DoorProgram, StartUpErrorsGoToStandardErrorWithoutALocalScreen) {
  struct Case {
    const char* what;
    std::string config;
    bool doorSys;
    std::string message;
  };
  const Case cases[] = {
      {"missing configuration", "", false, "quorvix: ERROR: Configuration file, "},
      {"invalid parameter", "BBSTYPE NONSENSE\r\n", false, "quorvix: ERROR: Invalid parameter\n"},
      {"missing drop file", "BBSTYPE DOORSYS\r\n", false, "quorvix: ERROR: Cannot load DOOR.SYS\n"},
      {"port failure", "BBSTYPE DOORSYS\r\n", true,
       "quorvix: DOOR_COM2 is not set; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY"},
  };
  for (const Case& c : cases) {
    for (bool headless : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (headless ? ", headless" : ", on the terminal"));
      if (c.config.empty()) {
        std::filesystem::remove(bbs_.folder() + "/quorvix.ctl");
      } else {
        bbs_.Configure(c.config);
      }
      std::filesystem::remove(bbs_.folder() + "/DOOR.SYS");
      if (c.doorSys) {
        std::ofstream(bbs_.folder() + "/DOOR.SYS") << "COM2:\r\n19200\r\n";
      }
      Door door = StartOnBbs({}, headless ? Seat::kDaemon : Seat::kControllingTerminal);
      // Once it is shown, the door need not wait out its pause.
      if (headless) {
        EXPECT_TRUE(AwaitError(door, c.message)) << door.errorText;
      } else {
        EXPECT_TRUE(AwaitOutput(pty_, door, c.doorSys ? "DOOR_COM2 is not set" : "ERROR:"));
      }
      ::kill(door.pid, SIGTERM);
      int status = AwaitEnd(door);
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      if (headless) {
        EXPECT_NE(door.errorText.find(c.message), std::string::npos) << door.errorText;
        EXPECT_EQ(pty_.Take(), "");
      } else {
        EXPECT_EQ(door.errorText, "");
        ExpectRestored();
      }
    }
  }
}

// A local session whose console gives no key would wait for ever: it ends at
// once, says why on standard error, and gives the exit code of the other
// start-up errors.
TEST_F(DoorProgram, ALocalSessionWithoutAKeyboardEndsAtOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    Seat seat;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"DOOR_CONSOLE=none", {"DOOR_CONSOLE=none"}, Seat::kControllingTerminal, {}},
      {"TERM=dumb", {"TERM=dumb"}, Seat::kControllingTerminal, {}},
      {"an unknown TERM", {"TERM=no-such-terminal"}, Seat::kControllingTerminal, {}},
      {"no terminal at all", {}, Seat::kDaemon, {}},
      {"a maintenance run", {"DOOR_CONSOLE=none"}, Seat::kControllingTerminal, {"/F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Door door = StartOnBbs(c.settings, c.seat, c.arguments);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    EXPECT_NE(door.errorText.find(
                  "quorvix: ERROR: A local session needs the sysop's terminal, and there is none."),
              std::string::npos)
        << door.errorText;
    EXPECT_EQ(pty_.Take(), "");
    termios after{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
    EXPECT_TRUE(SameModes(after, before_));
  }
}

// A file whose reads fail ends the door with the runtime's read-fault code
// 100, the terminal put back first. The door's own memory, /proc/self/mem,
// is such a file: it opens as a regular file and reads where nothing is
// mapped fail with EIO.
TEST_F(DoorProgram, AReadErrorEndsTheDoorWithCode100AndTheTerminalBack) {
  for (const char* name : {"quorvix.ctl", "quorvix.ans"}) {
    SCOPED_TRACE(name);
    const std::string file = bbs_.folder() + "/" + name;
    std::filesystem::rename(file, file + ".kept");
    std::filesystem::create_symlink("/proc/self/mem", file);
    Door door = StartOnBbs();
    if (std::string(name) == "quorvix.ans") {
      Emulator emulator(25, 80);
      ASSERT_TRUE(AwaitScreen(door, emulator, "Please enter your name")) << door.errorText;
      pty_.Type("\r");  // the screen file follows the log-on
    }
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 100)) << "status " << status << "\n" << door.errorText;
    ExpectRestored();
    std::filesystem::remove(file);
    std::filesystem::rename(file + ".kept", file);
  }
}

// What a terminal sends on its own (here a focus report) is no key: the list
// stays, and only a real ESC leaves it. The closing screen stays readable.
TEST_F(DoorProgram, ATerminalReportAtTheListDoesNotLeaveIt) {
  Door door = StartOnBbs();
  Emulator emulator(25, 80);
  ASSERT_TRUE(AwaitScreen(door, emulator, "Please enter your name")) << door.errorText;
  pty_.Type("\r");
  ASSERT_TRUE(AwaitScreen(door, emulator, "[ESC] Quit")) << door.errorText;
  ASSERT_TRUE(AwaitScreen(door, emulator, "Night Owl")) << door.errorText;
  pty_.Type("\x1b[I");
  pty_.Type("s");
  EXPECT_TRUE(AwaitScreen(door, emulator, "Search by")) << "the list was left";
  pty_.Type("x");
  ASSERT_TRUE(AwaitScreen(door, emulator, "[ESC] Quit")) << door.errorText;
  // ESC leaves the list after one more key; then the closing screen.
  pty_.Type("\x1b");
  pty_.Type("q");
  Emulator after(25, 80);
  ExpectEndWithZero(door, after);
  EXPECT_EQ(RowHolding(after, "[Y] Down   [A] Up   [S] Search   [ESC] Quit"), 1);
}

// Rows 1 to lastRow of the caller's grid and of the sysop's terminal, as
// characters; an untouched cell is a blank.
std::u32string Grid(const CallerScreen& caller, int lastRow) {
  std::u32string text;
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= 80; ++column) text += caller.Cell(column, row).character;
    text += U'\n';
  }
  return text;
}
std::u32string Grid(const Emulator& sysop, int lastRow) {
  std::u32string text;
  for (int row = 1; row <= lastRow; ++row) {
    for (char32_t c : sysop.RowText(row, 1, 80)) text += c == 0 ? U' ' : c;
    text += U'\n';
  }
  return text;
}

// A DOOR32.SYS session on a socket the door inherits, its caller on a UTF-8
// terminal: with DOOR_CHARSET=utf8 and no DOOR_COMn setting at all, and with
// DOOR_COM1=fd:N,utf8. The caller's grid shows the list page, box lines and
// fillers included, as the sysop's terminal shows it; the caller's e acute,
// typed in two pieces in the sysop's chat, is an e acute on both screens.
TEST_F(DoorProgram, AUtf8CallerOnAnInheritedSocketSeesTheListAsTheSysopDoes) {
  for (bool fromDropFile : {true, false}) {
    SCOPED_TRACE(fromDropFile ? "DOOR_CHARSET=utf8" : "DOOR_COM1=fd:N,utf8");
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int doorEnd = pair[0];
    const int callerEnd = pair[1];
    ASSERT_GT(doorEnd, 3) << "the door's standard descriptors and reports come first";
    ::fcntl(callerEnd, F_SETFD, FD_CLOEXEC);
    bbs_.Configure("BBSTYPE DOOR32\r\nFOSSIL\r\n");
    std::ofstream(bbs_.folder() + "/DOOR32.SYS", std::ios::binary)
        << "2\r\n"
        << doorEnd << "\r\n38400\r\nDemo BBS\r\n7\r\nJohn Smith\r\njohn\r\n10\r\n60\r\n1\r\n1\r\n";
    std::vector<std::string> settings = {"DOOR_CHARSET=utf8"};
    if (!fromDropFile) settings = {"DOOR_COM1=fd:" + std::to_string(doorEnd) + ",utf8"};
    Door door = StartOnBbs(settings, Seat::kControllingTerminal, {"/P" + bbs_.folder()});
    ::close(doorEnd);

    CallerScreen caller(CallerCharset::kUtf8);
    Emulator sysop(25, 80);
    // Looks at both screens until the condition holds; false when the door
    // ended or the guard passed first.
    auto awaitBoth = [&](const std::function<bool()>& holds) {
      auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
      for (;;) {
        caller.Feed(ReadAvailable(callerEnd));
        Show(sysop);
        if (holds()) return true;
        siginfo_t ended{};
        if (std::chrono::steady_clock::now() > deadline ||
            (::waitid(P_PID, static_cast<id_t>(door.pid), &ended, WEXITED | WNOHANG | WNOWAIT) ==
                 0 &&
             ended.si_pid == door.pid)) {
          return false;
        }
        ::usleep(10'000);
      }
    };
    // The page is drawn on both sides; the sysop's terminal may lag a frame.
    EXPECT_TRUE(awaitBoth([&] {
      return caller.Row(5).starts_with("\u2502 ") &&
             caller.Row(21).find("\u00B7") != std::string::npos &&
             Grid(caller, 22) == Grid(sysop, 22);
    })) << door.errorText;
    EXPECT_EQ(caller.Row(1).substr(0, 6), "\u2554\u2550");
    EXPECT_NE(caller.Row(5).find("\u00B7\u00B7\u00B7"), std::string::npos) << caller.Row(5);
    EXPECT_TRUE(Grid(caller, 22) == Grid(sysop, 22));

    pty_.Type("\x1bOQ");  // the sysop's F2: a chat
    ASSERT_TRUE(awaitBoth([&] { return RowHolding(sysop, "wants to chat") != 0; }))
        << door.errorText;
    Type(callerEnd, "\xC3");
    ::usleep(50'000);  // most likely two reads for the door
    Type(callerEnd, "\xA9");
    // The e acute stands in the same cell on both screens.
    EXPECT_TRUE(awaitBoth([&] {
      for (int row = 19; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
          if (sysop.Cell(column, row).character == U'\u00E9') {
            return caller.Cell(column, row).character == U'\u00E9';
          }
        }
      }
      return false;
    })) << door.errorText;
    Type(callerEnd, "\x1b");  // ends the chat
    EXPECT_TRUE(awaitBoth([&] { return RowHolding(sysop, "wants to chat") == 0; }))
        << door.errorText;
    Type(callerEnd, "\x1bx");  // leaves the list
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    caller.Feed(ReadAvailable(callerEnd));
    EXPECT_EQ(caller.Row(1), "[Y] Down   [A] Up   [S] Search   [ESC] Quit");
    ::close(callerEnd);
    ExpectRestored();
  }
}

}  // namespace
}  // namespace quorvix::testing
