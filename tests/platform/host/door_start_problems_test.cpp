// The built door starting on what today's BBSes hand it: a DOOR32.SYS whose
// handle is no descriptor, a drop file that names a port but makes the
// session local, a connection that gets no answer when an ending signal
// comes, line settings whose values are long or name a pty's master side,
// a sysop's terminal type of 100 KB, a standard error nobody reads, and a
// headless door that loses its caller. What the sysop is told goes to the
// local screen and, without one, to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "platform/host/door_program_fixture.h"
#include "platform/host/line_peers.h"

namespace quorvix::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lines of text, one per entry: standard error's lines, each without its
// "quorvix: " in front.
std::vector<std::string> ErrorLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
    std::string line = text.substr(from, end - from);
    if (line.starts_with("quorvix: ")) line.erase(0, 9);
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

std::string Narrow(const std::u32string& wide) {
  std::string text;
  for (char32_t c : wide) text.push_back(c == 0 ? ' ' : static_cast<char>(c));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The door sleeps in its wait (poll, which some systems only have as ppoll).
bool AwaitSleepInPoll(pid_t pid) {
  const auto deadline = Clock::now() + milliseconds(kGuardMs);
  while (Clock::now() < deadline) {
    const long call = SleepingSystemCall(pid);
#ifdef SYS_poll
    if (call == SYS_poll) return true;
#endif
    if (call == SYS_ppoll) return true;
    ::usleep(2'000);
  }
  return false;
}

class DoorStartProblems : public DoorProgram {
 protected:
  // The drop file of the session in the BBS's folder; the door is told of
  // the folder with /P.
  void WriteDropFile(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream(bbs_.folder() + "/" + name, std::ios::binary) << DosLines(lines);
  }
  Door Start(std::vector<std::string> settings, Seat seat) {
    return StartOnBbs(std::move(settings), seat, {"/P" + bbs_.folder()});
  }
  // The rows of the sysop's screen, up to where the door has got.
  std::vector<std::string> ScreenRows(Emulator& emulator) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(Narrow(emulator.RowText(row, 1, 80)));
    return rows;
  }
};

// ENiGMA's DOOR32.SYS: comm type 2 and handle -1, as the BBS never passes a
// descriptor; any other handle that is no open descriptor is taken the same.
// The sysop reads, in lines that fit the screen, what DOOR_COM1 must say.
TEST_F(DoorStartProblems, ADoor32HandleThatIsNoDescriptorSaysWhatDoorCom1MustName) {
  const std::vector<std::string> rest = {"38400", "Demo BBS", "7", "John Smith", "john",
                                         "10",    "60",       "1", "1"};
  struct Case {
    std::string handle;
    std::string shown;
  };
  const Case cases[] = {
      {"-1", "-1"},
      {"99999", "99999"},
      {"socket", "socket"},
      {"", "empty"},
      {"123456789012345", "1234567..."},
  };
  bbs_.Configure("BBSTYPE DOOR32\r\nFOSSIL\r\n");
  for (const Case& c : cases) {
    for (bool headless : {true, false}) {
      SCOPED_TRACE("handle \"" + c.handle + (headless ? "\", headless" : "\", on the terminal"));
      std::vector<std::string> lines = {"2", c.handle};
      lines.insert(lines.end(), rest.begin(), rest.end());
      WriteDropFile("DOOR32.SYS", lines);
      const std::vector<std::string> expected = {
          "DOOR_COM1: the BBS passed no descriptor (the drop file's handle is " + c.shown + ").",
          "DOOR_COM1 must name the caller's line: stdio for a BBS that runs the door on",
          "its terminal, tcp:HOST:PORT for a BBS that waits for the door to connect.",
      };
      Door door = Start({}, headless ? Seat::kDaemon : Seat::kControllingTerminal);
      Emulator emulator(25, 80);
      if (headless) {
        EXPECT_TRUE(AwaitError(door, expected.back() + "\n")) << door.errorText;
      } else {
        EXPECT_TRUE(AwaitScreen(door, emulator, expected.back())) << door.errorText;
      }
      ::kill(door.pid, SIGTERM);
      int status = AwaitEnd(door);
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      std::vector<std::string> shown;
      if (headless) {
        shown = ErrorLines(door.errorText);
      } else {
        Show(emulator);
        shown = ScreenRows(emulator);
        ExpectRestored();
      }
      auto first = std::find(shown.begin(), shown.end(), expected[0]);
      ASSERT_NE(first, shown.end()) << door.errorText;
      ASSERT_GE(shown.end() - first, 3);
      EXPECT_EQ(std::vector<std::string>(first, first + 3), expected);
      for (const std::string& line : expected) EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

// A drop file that names the caller's port but makes the session local says
// which of its lines did: there is no caller to serve, and a headless door
// ends at once for want of the sysop's keyboard, with both on standard error.
TEST_F(DoorStartProblems, ADropFileThatNamesAPortButMakesTheSessionLocalSaysWhichLine) {
  struct Case {
    const char* type;
    const char* file;
    std::vector<std::string> lines;
    std::string message;
  };
  const Case cases[] = {
      {"DORINFO1", "DORINFO1.DEF", With(TypicalDorinfo(), {{4, "COM1"}, {5, "0 BAUD"}}),
       "Local session: line 5 of DORINFO1.DEF reads \"0 BAUD\""},
      {"DOORSYS", "DOOR.SYS", With(TypicalDoorSys(), {{1, "COM10:"}}),
       "Local session: line 1 of DOOR.SYS reads \"COM10:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    bbs_.Configure(std::string("BBSTYPE ") + c.type + "\r\n");
    WriteDropFile(c.file, c.lines);
    Door door = Start({}, Seat::kDaemon);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    std::vector<std::string> lines = ErrorLines(door.errorText);
    ASSERT_GE(lines.size(), 2u) << door.errorText;
    EXPECT_EQ(lines[lines.size() - 2], c.message) << door.errorText;
    EXPECT_EQ(lines.back(),
              "ERROR: A local session needs the sysop's terminal, and there is none.");
    std::filesystem::remove(bbs_.folder() + "/" + c.file);
  }
}

// A listener whose queue of connections is full: a connect to it gets no
// answer. One connection the listener never takes fills it.
struct Unanswered {
  int listener = -1;
  int filler = -1;
  std::string setting;
  std::string folder;
  ~Unanswered() {
    ::close(filler);
    ::close(listener);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

void FillQueue(Unanswered& u, const sockaddr* address, socklen_t length, int family) {
  ::listen(u.listener, 0);
  u.filler = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ::connect(u.filler, address, length);
  pollfd done{u.filler, POLLOUT, 0};
  ::poll(&done, 1, kGuardMs);
}

void UnansweredTcp(Unanswered& u) {
  u.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(u.listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(u.listener, reinterpret_cast<sockaddr*>(&address), &length);
  FillQueue(u, reinterpret_cast<sockaddr*>(&address), sizeof address, AF_INET);
  u.setting = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

void UnansweredUnix(Unanswered& u) {
  char pattern[] = "/tmp/quorvix-unix-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  u.folder = pattern;
  const std::string path = u.folder + "/bbs.sock";
  u.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::bind(u.listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  FillQueue(u, reinterpret_cast<sockaddr*>(&address), sizeof address, AF_UNIX);
  u.setting = "unix:" + path;
}

// The door sleeps in its wait for the connection; an ending signal ends it
// at once, in the normal way, not by the last resort.
TEST_F(DoorStartProblems, AnEndingSignalEndsAConnectThatGetsNoAnswer) {
  bbs_.Configure("BBSTYPE DORINFO1\r\nFOSSIL\r\n");
  WriteDropFile("DORINFO1.DEF", With(TypicalDorinfo(), {{4, "COM1"}}));
  for (bool unix : {false, true}) {
    for (int signal : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(unix ? "unix:" : "tcp:") + " " + strsignal(signal));
      Unanswered u;
      if (unix) {
        UnansweredUnix(u);
      } else {
        UnansweredTcp(u);
      }
      Door door = Start({"DOOR_COM1=" + u.setting}, Seat::kControllingTerminal);
      // Nothing before the port's open waits.
      ASSERT_TRUE(AwaitSleepInPoll(door.pid)) << door.errorText;
      ::usleep(100'000);  // well inside the connect's five seconds
      const auto sent = Clock::now();
      ::kill(door.pid, signal);
      int status = AwaitEnd(door);
      const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
      EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
      // Measured far below; the bound only keeps the last resort's end out.
      EXPECT_LT(took, milliseconds(400)) << took.count() << " ms";
      ExpectRestored();
    }
  }
}

// A value shown in a message is cut: the text after it is kept. A pty's
// master side is no serial port.
TEST_F(DoorStartProblems, LineProblemsShowValuesCutAndRefuseAPtyMaster) {
  bbs_.Configure("BBSTYPE DORINFO1\r\n");
  WriteDropFile("DORINFO1.DEF", With(TypicalDorinfo(), {{4, "COM1"}}));
  const std::string digits(300, '7');
  struct Case {
    std::string setting;
    std::string problem;
  };
  const Case cases[] = {
      {"fd:" + digits, "DOOR_COM1: descriptor " + digits.substr(0, 57) + "... is not open"},
      {"/dev/ptmx", "DOOR_COM1: /dev/ptmx is not a serial device"},
      {"/dev/" + std::string(200, 'p'),
       "DOOR_COM1: cannot open /dev/" + std::string(52, 'p') + "...: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.substr(0, 40));
    Door door = Start({"DOOR_COM1=" + c.setting}, Seat::kDaemon);
    EXPECT_TRUE(AwaitError(door, c.problem)) << door.errorText;
    ::kill(door.pid, SIGTERM);
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    EXPECT_LT(door.errorText.size(), 400u);
  }
}

// The terminal library cannot start on a type of 100 KB: the notice shows
// the start of it.
TEST_F(DoorStartProblems, AHugeTerminalTypeIsNotWrittenWhole) {
  const std::string type(100'000, 'x');
  Door door = StartOnBbs({"TERM=" + type}, Seat::kControllingTerminal);
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status;
  EXPECT_NE(door.errorText.find("\"" + type.substr(0, 57) + "...\""), std::string::npos)
      << door.errorText.substr(0, 300);
  EXPECT_LT(door.errorText.size(), 400u);
  ExpectRestored();
}

// A BBS that passes a pipe nobody reads as standard error: the door's
// messages find it full, and the door ends as it would have, in the
// configuration error's two seconds, instead of waiting for a reader.
TEST_F(DoorStartProblems, AFullStandardErrorNobodyReadsNeverStopsTheDoor) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'e');
  while (::write(pipe[1], block.data(), block.size()) > 0) {
  }
  while (::write(pipe[1], block.data(), 1) > 0) {
  }
  ::fcntl(pipe[1], F_SETFL, 0);  // the BBS's pipe blocks
  std::filesystem::remove(bbs_.folder() + "/quorvix.ctl");
  Door door =
      StartDoor(pty_, QUORVIX_BINARY, bbs_.Settings(), Seat::kDaemon, bbs_.Arguments(), pipe[1]);
  ::close(pipe[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(8);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(door.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    ::usleep(20'000);
  }
  if (ended == 0) {
    ::kill(door.pid, SIGKILL);
    ::waitpid(door.pid, &status, 0);
  }
  ::close(pipe[0]);
  ::close(door.reports);
  EXPECT_EQ(ended, door.pid) << "the door waited for a reader";
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status;
}

// Without a local screen, the BBS's log shows why the door ended.
TEST_F(DoorStartProblems, AHeadlessDoorThatLosesItsCallerSaysSoOnStandardError) {
  bbs_.Configure("BBSTYPE DORINFO1\r\nFOSSIL\r\n");
  WriteDropFile("DORINFO1.DEF", With(TypicalDorinfo(), {{4, "COM1"}}));
  std::unique_ptr<Peer> peer = MakePeer(PeerKind::kSocketPair);
  const std::string setting = peer->setting();
  ::fcntl(std::stoi(setting.substr(3)), F_SETFD, 0);
  Door door = Start({"DOOR_COM1=" + setting}, Seat::kDaemon);
  ::fcntl(std::stoi(setting.substr(3)), F_SETFD, FD_CLOEXEC);
  std::string seen;
  const auto deadline = Clock::now() + milliseconds(kGuardMs);
  while (seen.find("Night Owl") == std::string::npos && Clock::now() < deadline) {
    pollfd in{peer->callerIn(), POLLIN, 0};
    if (::poll(&in, 1, 50) > 0) seen += ReadAvailable(peer->callerIn());
  }
  ASSERT_NE(seen.find("Night Owl"), std::string::npos) << door.errorText;
  peer->HangUp();
  int status = AwaitEnd(door);
  EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
  EXPECT_EQ(ErrorLines(door.errorText),
            std::vector<std::string>{"Carrier Dropped, returning to BBS."})
      << door.errorText;
}

}  // namespace
}  // namespace quorvix::testing
