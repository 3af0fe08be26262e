/*
 * Runs a program as a child process on a pseudo-terminal, or with no terminal, and follows it to
 * its end. StartDoor ties the child's descriptor 3 and its error output to pipes held in a Door,
 * and the waits collect what arrives there into the Door's strings until the wanted text comes or
 * kDoorGuard passes. AwaitEnd comes last and once per Door, as it collects the exit status and
 * closes the pipes. ExpectTerminalRestored then replays the terminal output in an emulator to
 * judge what was left behind. DemoBbs supplies a scratch folder and the settings that point a door
 * at it.
 */
#include "platform/host/door_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "fakes/exec_words.h"

extern char** environ;

namespace quorvix::testing {

namespace {

// Passes on the test's own environment without the variables that would steer the door, so a run
// doesn't depend on the tester's terminal or locale. Defaults follow, then the caller's settings.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    if (name == "TERM" || name == "DOOR_CONSOLE" || name == "LANG" || name.starts_with("LC_") ||
        name == "QUORVIX_CONSOLE_STAND_IN" || name == "LINES" || name == "COLUMNS" ||
        name == "RA" || name.starts_with("DOOR_")) {
      continue;
    }
    result.push_back(text);
  }
  std::vector<std::string> chosen = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  for (const std::string& setting : settings) {
    // The name keeps its '=', so "TERM=vt100" replaces "TERM=xterm-256color" but not a "TERMINFO="
    // entry. A setting must contain '=': without it the name is empty and matches every entry
    // chosen so far.
    std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(chosen, [&](const std::string& entry) { return entry.starts_with(name); });
    chosen.push_back(setting);
  }
  result.insert(result.end(), chosen.begin(), chosen.end());
  return result;
}

// False at the end of the pipe.
bool ReadSome(int fd, std::string& into) {
  char buffer[512];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  // A read error counts as the end too. One call takes at most 512 bytes, so callers come back for
  // more.
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  return n > 0;
}

}  // namespace

// Only async-signal-safe calls between fork and exec: the test process has threads.
Door StartDoor(Pty& pty, const std::string& program, const std::vector<std::string>& settings,
               Seat seat, const std::vector<std::string>& arguments, int errorsTo) {
  // Built before the fork because it allocates: another thread may hold the allocator's lock at
  // that moment, and the child would wait for it forever.
  const ExecWords words(program, arguments, Environment(settings));
  int reportPipe[2], errorPipe[2];
  // Close-on-exec keeps the original pipe ends out of the door; the copies dup2 makes below don't
  // carry the flag and stay open.
  if (::pipe2(reportPipe, O_CLOEXEC) != 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0) return {};
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int slave = pty.slave();
  const rlimit noCore{0, 0};

  pid_t pid = ::fork();
  // The new session has no controlling terminal yet, which TIOCSCTTY needs. A daemon seat stays
  // that way, with /dev/null as input and output.
  if (pid == 0) {
    ::setsid();
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (seat == Seat::kDaemon) {
      ::dup2(nullFd, 0);
      ::dup2(nullFd, 1);
    } else {
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
    }
    ::dup2(errorsTo >= 0 ? errorsTo : errorPipe[1], 2);
    ::dup2(reportPipe[1], 3);
    if (seat == Seat::kBackground) {
      // The session leader stays in the foreground; the door runs in a
      // process group of its own beside it.
      pid_t door = ::fork();
      if (door == 0) {
        ::setpgid(0, 0);
        ::execve(words.program(), words.argv(), words.envp());
        ::_exit(127);
      }
      // The leader passes the door's end on as its own exit code: 3 stays 3, while a door killed
      // by signal 9 shows as 128 + 9 = 137. For this seat Door::pid is the leader, not the door.
      int status = 0;
      ::waitpid(door, &status, 0);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::execve(words.program(), words.argv(), words.envp());
    ::_exit(127);
  }
  ::close(reportPipe[1]);
  ::close(errorPipe[1]);
  ::close(nullFd);
  // The parent had to close its write ends first, or its own copies would keep the pipes from ever
  // reaching their end.
  Door door;
  door.pid = pid;
  door.reports = reportPipe[0];
  door.errors = errorPipe[0];
  // poll skips an entry with descriptor -1, so the waits need no special case when the errors go
  // elsewhere.
  if (errorsTo >= 0) {
    ::close(errorPipe[0]);
    door.errors = -1;
  }
  return door;
}

// Searches all that was reported so far, so a text that came earlier succeeds at once.
bool AwaitReport(Door& door, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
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

// Reads only the error pipe; reports stay in theirs until AwaitReport or AwaitEnd takes them.
bool AwaitError(Door& door, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
  while (door.errorText.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd errors{door.errors, POLLIN, 0};
    if (::poll(&errors, 1, 100) > 0 && !ReadSome(door.errors, door.errorText)) return false;
  }
  return true;
}

bool AwaitOutput(Pty& pty, Door& door, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
  while (!pty.Holds(text)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    siginfo_t ended{};
    // WNOWAIT leaves the ended child to be collected, so AwaitEnd still gets its status. While the
    // door runs, waitid also returns 0, and only si_pid tells the two apart.
    if (::waitid(P_PID, static_cast<id_t>(door.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == door.pid) {
      // Looks once more, since the text may have come between the last look and the door's end.
      return pty.Holds(text);
    }
    pollfd errors{door.errors, POLLIN, 0};
    if (::poll(&errors, 1, 10) > 0) ReadSome(door.errors, door.errorText);
  }
  return true;
}

// In "ready terminal 4321" the search from 6 finds the space at 14, and the number starts at 15.
// Unlike Door::pid, this is the door's own id in the background seat too. Gives -1 before the
// ready report.
pid_t ReportedPid(const Door& door) {
  std::size_t at = door.reported.find("ready ");
  if (at == std::string::npos) return -1;
  std::size_t space = door.reported.find(' ', at + 6);
  return static_cast<pid_t>(std::stol(door.reported.substr(space + 1)));
}

// Keeps emptying the pipes while it waits: a door blocked on a full pipe would never end. A door
// that outlives the guard is killed and fails the test. Returns the raw wait status, for EndedWith
// and KilledBy.
int AwaitEnd(Door& door) {
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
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
  // What the door wrote just before its end may still be in the pipes. The loop goes on only while
  // there is data; a bare hang-up stops it.
  pollfd fds[2] = {{door.reports, POLLIN, 0}, {door.errors, POLLIN, 0}};
  while (::poll(fds, 2, 0) > 0 && ((fds[0].revents | fds[1].revents) & POLLIN) != 0) {
    if ((fds[0].revents & POLLIN) != 0) ReadSome(door.reports, door.reported);
    if ((fds[1].revents & POLLIN) != 0) ReadSome(door.errors, door.errorText);
  }
  ::close(door.reports);
  ::close(door.errors);
  return status;
}

bool EndedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool KilledBy(int status, int signal) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Gives the number of the system call the process sleeps in, or -1 when it is gone, awake or can't
// be read.
long SleepingSystemCall(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself hold spaces and parentheses, so the last ')' marks its end. In "42
  // (door) S 1" that is index 8, and the state letter is at 10.
  std::size_t end = text.rfind(')');
  if (end == std::string::npos || end + 2 >= text.size() || text[end + 2] != 'S') return -1;
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(call >> number)) return -1;  // "running"
  return number;
}

// A negative systemCall accepts a sleep in any call.
bool AwaitSleepIn(pid_t pid, long systemCall) {
  auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
  for (;;) {
    long number = SleepingSystemCall(pid);
    if (number >= 0 && (systemCall < 0 || number == systemCall)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Compares field by field, as a memcmp of the whole struct would also compare padding. Line speeds
// are left out.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// `earlier` is output the caller already took from the terminal; the emulator needs the stream
// from its beginning to end in the right state.
void ExpectTerminalRestored(Pty& pty, const termios& before, std::string* taken,
                            const std::string& earlier) {
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(SameModes(after, before)) << "terminal modes changed";
  std::string output = earlier + pty.Take();
  if (taken != nullptr) *taken = output;
  Emulator emulator(25, 80);
  emulator.Feed(output);
  EXPECT_FALSE(emulator.altScreen()) << "still on the alternate screen";
  EXPECT_TRUE(emulator.cursorVisible()) << "cursor left hidden";
  // Only the last switch counts: the final "on" needs an "off" after it, and output that never
  // turned the mode on passes.
  std::size_t keypadOn = output.rfind("\x1b[?1h");
  if (keypadOn != std::string::npos) {
    std::size_t keypadOff = output.rfind("\x1b[?1l");
    EXPECT_TRUE(keypadOff != std::string::npos && keypadOff > keypadOn) << "keypad mode left on";
  }
  // What comes next is written in the terminal's plain colours. libvterm
  // keeps one saved cursor for both screens, so a save inside the alternate
  // screen (the terminal library's scroll-region moves) comes back with its
  // colours when that screen is left; xterm keeps one per screen. So the
  // colours are judged on what the terminal shows outside the alternate screen.
  constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
  constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
  Emulator plain(25, 80);
  // Cuts from the first entry to the last exit, so several visits to the alternate screen go as
  // one piece. Without such a pair the whole output is judged.
  const std::size_t entered = output.find(kEnterAlternate);
  const std::size_t left = output.rfind(kLeaveAlternate);
  if (entered != std::string::npos && left != std::string::npos && left > entered) {
    plain.Feed(output.substr(0, entered) + output.substr(left + kLeaveAlternate.size()));
  } else {
    plain.Feed(output);
  }
  // A letter written on a fresh, erased row takes on whatever colours and attributes are still
  // set, so its cell shows what a shell prompt would look like.
  plain.Feed("\r\n\x1b[KZ");
  ShownCell next = plain.Cell(1, plain.cursorRow());
  EXPECT_EQ(next.character, U'Z');
  EXPECT_FALSE(next.blink || next.bold || next.reverse) << "attributes left set";
  EXPECT_EQ(next.foreground, -1) << "colours left set";
  EXPECT_EQ(next.background, -1);
}

DemoBbs::DemoBbs() {
  // A writable array, because mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/quorvix-bbs-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch folder");
  folder_ = pattern;
  std::string command = std::string(QUORVIX_DEMO_WRITER) + " " + folder_ + " >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the demo writer failed");
}

DemoBbs::~DemoBbs() {
  // The error_code form doesn't throw for file system errors, which would end the test program
  // from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> DemoBbs::Settings(std::vector<std::string> more) const {
  std::vector<std::string> settings = {"RA=" + folder_, "DOOR_DRIVE_C=" + folder_ + "/c",
                                       "DOOR_CONSOLE=auto"};
  // The caller's settings come last because Environment lets a later one replace an earlier one:
  // "DOOR_CONSOLE=/dev/null" here wins over "auto".
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// Each call replaces the whole file, so `lines` must hold every setting wanted. The stream closes
// on return, so call this before starting the door.
void DemoBbs::Configure(const std::string& lines) const {
  std::ofstream out(folder_ + "/quorvix.ctl", std::ios::binary | std::ios::trunc);
  out << lines;
}

}  // namespace quorvix::testing
