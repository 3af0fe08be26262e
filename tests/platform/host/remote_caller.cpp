/*
 * Runs the door as a child process on a chosen kind of line and plays both its caller and its
 * sysop. The constructor writes a scratch BBS, makes the line, opens a pty for the console and
 * forks the door. No thread reads in the background: the screens and byte logs grow only through
 * Pump, which polls the caller's line, the console, standard error and the process's end together.
 * Await repeats Pump until a condition holds, so a test acts, awaits, then compares the screens.
 * HangUp or Signal must come before AwaitEnd for its elapsed time to mean anything.
 */
#include "platform/host/remote_caller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "platform/host/cp437_glyphs.h"
#include "users_bbs_writer.h"

extern char** environ;

namespace quorvix::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever"; a deadline already
// past gives 0, a mere look.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The file's users: two that the list leaves out (deleted, hidden) and
// upload counts at the edges of the list's number placement.
std::vector<tools::UserRecord> FileUsers() {
  const char* const handles[] = {
      "Ada Byte",     "Baud Boy",     "Carrier Cat",  "Dial Tone",    "Echo Mail",    "Fido Fan",
      "Ghost Writer", "Hayes Hero",   "Iron Curtain", "Jolly Roger",  "Kilo Baud",    "Line Noise",
      "Modem Mage",   "Night Owl",    "Off Hook",     "Packet Pat",   "Quiet Storm",  "Ratio King",
      "Sysop Sam",    "Turbo Tina",   "Upload Ursa",  "Vector Vic",   "Wild Card",    "Xmodem Xena",
      "Yell Sysop",   "Zmodem Zed",   "Amber Alert",  "Blue Box",     "Cyan Cyclone", "Zed Zero",
      "Door Dasher",  "Lucky Strike", "Red Baron",    "Pixel Pirate", "Green Screen", "Byte Bandit",
      "Leech Larry",  "Null Modem",   "Ansi Annie",   "Last Caller"};
  const char* const places[] = {"Springfield", "Riverton",    "Oakdale",     "Lakeside",
                                "Hillcrest",   "Maple Grove", "Cedar Falls", "Fairview"};
  const int uploads[] = {7, 10, 9999, 10000, 64000, 0, 123, 42};
  std::vector<tools::UserRecord> users;
  // Of the 40 handles, n = 5 (Fido Fan) and n = 12 (Modem Mage) drop out of the list, which leaves
  // 38. Downloads grow by 7 with n, so no two users share a value and one cell can identify a
  // page.
  int n = 0;
  for (const char* handle : handles) {
    tools::UserRecord user;
    user.alias = handle;
    user.location = places[n % 8];
    user.calls = 1 + n * 37;
    user.uploads = uploads[n % 8];
    user.downloads = 100 + n * 7;
    user.deleted = n == 5;
    user.hidden = n == 12;
    users.push_back(user);
    ++n;
  }
  return users;
}

// The last line gets its CR LF too, so the text has no unfinished line.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs and code page 437 bytes as they are; an older file of that
  // name is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool IsSocket(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The environment of the test run without anything that would choose for
// the door, then the session's own settings.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    // Names that Start sets again, such as RA and TERM, are dropped as well, so that an inherited
    // value cannot stand beside the session's own.
    if (name.starts_with("DOOR_") || name.starts_with("QUORVIX_") || name.starts_with("LC_") ||
        name == "RA" || name == "TERM" || name == "LANG" || name == "LINES" || name == "COLUMNS") {
      continue;
    }
    result.push_back(text);
  }
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

PeerKind PeerFor(LineForm form) {
  switch (form) {
    case LineForm::kStdioPty:
      return PeerKind::kPty;
    case LineForm::kTcp:
      return PeerKind::kTcp;
    case LineForm::kUnix:
      return PeerKind::kUnix;
    case LineForm::kDevice:
      return PeerKind::kPtyAsDevice;
    // The fd:N, stdio-on-a-socket and DOOR32.SYS forms share a socket pair; they differ only in
    // how Start tells the door about its end.
    default:
      return PeerKind::kSocketPair;
  }
}

// The door sleeps in its wait (poll, which some systems only have as ppoll).
bool SleepsInPoll(pid_t pid) {
  long call = SleepingSystemCall(pid);
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

// A code page 437 byte and its colours, as either screen shows the cell.
struct Look {
  int byte = ' ';
  int foreground = 7;  // ANSI order, 8-15 bright
  int background = 0;
  bool blink = false;
  bool operator==(const Look&) const = default;
};

// Brings a local cell to the common form. Character 0 is a cell never written and stays a space; a
// character outside code page 437 becomes -1, which matches no real byte. Negative colours mean
// the terminal's default, taken as 7 on 0.
Look LocalLook(const Emulator& screen, int column, int row) {
  ShownCell cell = screen.Cell(column, row);
  Look look;
  if (cell.character != 0) {
    std::optional<std::uint8_t> byte = UnicodeToCp437(cell.character);
    look.byte = byte ? *byte : -1;
  }
  look.foreground = cell.foreground < 0 ? 7 : cell.foreground;
  look.background = cell.background < 0 ? 0 : cell.background;
  look.blink = cell.blink;
  return look;
}

// The caller's counterpart of LocalLook. Only a UTF-8 caller's character needs mapping back to
// code page 437; otherwise the character already is the byte.
Look CallerLook(const CallerScreen& screen, int column, int row) {
  CallerCell cell = screen.Cell(column, row);
  Look look;
  if (screen.charset() == CallerCharset::kUtf8) {
    std::optional<std::uint8_t> byte = UnicodeToCp437(cell.character);
    look.byte = byte ? *byte : -1;
  } else {
    look.byte = cell.character < 256 ? static_cast<int>(cell.character) : -1;
  }
  // This screen keeps bold apart from the colour, while a Look has one number for both: colour 3
  // with bold becomes 11.
  look.foreground = (cell.foreground < 0 ? 7 : cell.foreground) + (cell.bold ? 8 : 0);
  look.background = cell.background < 0 ? 0 : cell.background;
  look.blink = cell.blink;
  return look;
}

// The cells of the rows where the two screens differ; the first few are
// reported as failures when `report` says so.
template <typename Want>
int Mismatches(Want wantAt, const CallerScreen& caller, std::initializer_list<int> rows,
               bool report) {
  // Columns and rows count from 1. The wanted side is a function, so a local screen or another
  // caller's can stand there.
  int mismatches = 0;
  for (int row : rows) {
    for (int column = 1; column <= 80; ++column) {
      Look want = wantAt(column, row);
      Look got = CallerLook(caller, column, row);
      if (want == got) continue;
      ++mismatches;
      // Counting goes on after the fifth report, so the result is the full number while the
      // failure output stays short.
      if (report && mismatches <= 5) {
        ADD_FAILURE() << "cell " << column << "," << row << ": wanted byte " << want.byte << " fg "
                      << want.foreground << " bg " << want.background
                      << (want.blink ? " blink" : "") << "; caller byte " << got.byte << " fg "
                      << got.foreground << " bg " << got.background << (got.blink ? " blink" : "");
      }
    }
  }
  return mismatches;
}

// The local screen is the wanted side here, the caller's the one under test.
int Mismatches(const Emulator& local, const CallerScreen& caller, std::initializer_list<int> rows,
               bool report) {
  return Mismatches([&](int column, int row) { return LocalLook(local, column, row); }, caller,
                    rows, report);
}

int Mismatches(const CallerScreen& reference, const CallerScreen& caller,
               std::initializer_list<int> rows, bool report) {
  return Mismatches([&](int column, int row) { return CallerLook(reference, column, row); }, caller,
                    rows, report);
}

// A code page 437 row made readable in a failure message.
std::string Readable(std::string_view row) {
  std::string text;
  // The cast matters for bytes from 128 up, which a signed char would pass on as negative numbers.
  for (char c : row) text += Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return text;
}

}  // namespace

const char* NameOf(LineForm form) {
  switch (form) {
    case LineForm::kFd:
      return "fd:N";
    case LineForm::kStdioSocket:
      return "stdio on a socket";
    case LineForm::kStdioPty:
      return "stdio on a pty";
    case LineForm::kTcp:
      return "tcp:";
    case LineForm::kUnix:
      return "unix:";
    case LineForm::kDevice:
      return "a pty as a serial device";
    case LineForm::kDoor32Handle:
      return "the DOOR32.SYS handle";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new enumerator lacks its name.
  return "?";
}

const char* NameOf(Driver driver) {
  switch (driver) {
    case Driver::kFossil:
      return "FOSSIL";
    case Driver::kInternal:
      return "internal";
    case Driver::kDigi:
      return "DIGI";
  }
  return "?";
}

const std::vector<ListedUser>& ListedUsers() {
  // Built once, on first use. The language makes that initialisation thread-safe, which sessions
  // run through InParallel depend on.
  static const std::vector<ListedUser> listed = [] {
    std::vector<ListedUser> users;
    for (const tools::UserRecord& user : FileUsers()) {
      if (user.deleted || user.hidden) continue;
      users.push_back({user.alias, user.location, user.calls, user.uploads, user.downloads});
    }
    return users;
  }();
  return listed;
}

// A page has 17 rows, so its last user is number top + 16. For top 1 that is the 17th listed user,
// Sysop Sam (n = 18 after the two left out), with 100 + 18 * 7 = 226. For top 23 the slot is 39,
// past the 38 users, hence "0".
std::string LastCellOfPage(int top) {
  std::size_t slot = static_cast<std::size_t>(top) + 16;
  const std::vector<ListedUser>& users = ListedUsers();
  return slot <= users.size() ? std::to_string(users[slot - 1].downloads) : "0";
}

// The parameter is moved from first, so the caller's screen takes its character set from session_;
// session_ therefore has to stay declared before caller_.
RemoteCaller::RemoteCaller(Session session)
    : session_(std::move(session)),
      caller_(session_.utf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437) {
  if (session_.line == LineForm::kDoor32Handle && session_.drop != DropFile::kDoor32) {
    throw std::invalid_argument("only DOOR32.SYS names the door's line by itself");
  }
  // The order counts: the configuration and drop file must be there before the door starts, and
  // Start needs both the line's descriptor and the console's name.
  WriteBbs();
  peer_ = MakePeer(PeerFor(session_.line));
  OpenCallerPty(consoleMaster_, consoleSlave_, consoleName_);
  // The size has to match the 25 by 80 Emulator that renders this console. The master is made
  // non-blocking so that neither Pump nor SysopTypes can hang on it.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(consoleMaster_, TIOCSWINSZ, &size);
  ::fcntl(consoleMaster_, F_SETFL, O_NONBLOCK);
  Start();
}

RemoteCaller::~RemoteCaller() {
  // A door already reaped is left alone, since its process id may belong to another process by
  // now. A living one is killed and waited for, so no zombie stays behind.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  for (int fd : {pidFd_, errorPipe_, consoleMaster_, consoleSlave_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Writes what does not depend on the line. DOOR32.SYS is the exception among the drop files, as it
// carries a descriptor number.
void RemoteCaller::WriteBbs() const {
  const std::string folder = bbs_.folder();
  std::vector<tools::UserRecord> users = FileUsers();
  WriteFile(folder + "/users.bbs", tools::BuildUsersBbs(users));
  if (!session_.userBase.empty()) {
    // The files are copied, so whatever the door writes to its user folder leaves the given folder
    // unchanged. Only the door's arguments, built in Start, decide which folder it uses.
    std::filesystem::create_directory(folder + "/base");
    for (const auto& file : std::filesystem::directory_iterator(session_.userBase)) {
      std::filesystem::copy_file(file.path(), folder + "/base/" + file.path().filename().string());
    }
  }
  const char* type = session_.drop == DropFile::kDorinfo1 ? "DORINFO1"
                     : session_.drop == DropFile::kTribbs ? "TRIBBS"
                                                          : "DOOR32";
  // The internal driver has no keyword of its own: its configuration simply lacks the line.
  const char* keyword = session_.driver == Driver::kFossil ? "FOSSIL\r\n"
                        : session_.driver == Driver::kDigi ? "DIGI\r\n"
                                                           : "";
  bbs_.Configure(std::string("; a remote session\r\nBBSTYPE ") + type + "\r\n" + keyword +
                 session_.moreConfig);
  if (!session_.screenFile.empty()) WriteFile(folder + "/quorvix.ans", session_.screenFile);
  switch (session_.drop) {
    case DropFile::kDorinfo1:
      WriteFile(
          folder + "/DORINFO1.DEF",
          DosLines({"QUORVIX TEST BBS", "DEMO", "SYSOP", "COM" + std::to_string(session_.comPort),
                    session_.dorinfoSpeed, "0", "John", "Doe", "Springfield", "1", "0", "60"}));
      break;
    case DropFile::kTribbs:
      // The session's comPort and dorinfoSpeed do not enter this file; comPort still picks the
      // DOOR_COMn name in Start unless lineSetting replaces it.
      WriteFile(folder + "/TRIBBS.SYS",
                DosLines({"1", "John Doe", "SECRET", "10", "Y", "Y", "60", "555-1212",
                          "Springfield", "01-01-99", "1", "1", "38400", "38400"}));
      break;
    case DropFile::kDoor32:
      // The handle is written in when the line exists (Start).
      break;
  }
}

// Prepares everything that allocates memory, forks, and then lets the harness side of the line
// connect.
void RemoteCaller::Start() {
  const std::string folder = bbs_.folder();
  const int doorEnd = peer_->doorEnd();
  // For these two forms the door gets the descriptor under its own number, which survives both
  // fork and exec, so the number written below is valid in the child.
  const bool inherit = session_.line == LineForm::kFd || session_.line == LineForm::kDoor32Handle;
  if (session_.drop == DropFile::kDoor32) {
    WriteFile(
        folder + "/DOOR32.SYS",
        DosLines({std::to_string(session_.door32CommType), inherit ? std::to_string(doorEnd) : "-1",
                  "38400", "Quorvix Test BBS", "1", "John Doe", "Johnny", "100", "60", "1", "1"}));
  }
  std::vector<std::string> settings = {
      "RA=" + folder, "DOOR_DRIVE_C=" + folder + "/c",
      "DOOR_CONSOLE=" + (session_.headless ? std::string("none") : consoleName_),
      "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  const bool stdio =
      session_.line == LineForm::kStdioSocket || session_.line == LineForm::kStdioPty;
  // A lineSetting other than 0 wins over the drop file's port: comPort 1 with lineSetting 2 gives
  // DOOR_COM2.
  const std::string lineName =
      "DOOR_COM" +
      std::to_string(session_.lineSetting != 0 ? session_.lineSetting : session_.comPort);
  std::string options;
  if (session_.telnet) options += ",telnet";
  if (session_.utf8) options += ",utf8";
  if (stdio) {
    settings.push_back(lineName + "=stdio" + options);
  } else if (session_.line != LineForm::kDoor32Handle) {
    // A DOOR32.SYS session gets no DOOR_COMn setting to hang options on, so its character set
    // travels in a variable of its own.
    settings.push_back(lineName + "=" + peer_->setting() + options);
  } else if (session_.utf8) {
    settings.push_back("DOOR_CHARSET=utf8");
  }
  settings.insert(settings.end(), session_.moreSettings.begin(), session_.moreSettings.end());
  std::vector<std::string> environment = Environment(settings);
  // These pointers lead into the strings of `environment`, which must neither change nor go away
  // before execve. The same holds for argv and `words`.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = QUORVIX_BINARY;
  const std::string userFolder = session_.userBase.empty() ? folder + "/" : folder + "/base/";
  std::vector<std::string> words = {userFolder, folder + "/", "/P" + folder + "/"};
  std::vector<char*> argv = {program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int errors[2];
  // Close-on-exec keeps the pipe out of doors that other test threads start at the same moment; a
  // stray copy of the write end would hold back the end of file. The child's dup2 onto 2 clears
  // the flag for its copy.
  if (::pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const bool controlling = session_.line == LineForm::kStdioPty;
  const rlimit noCore{0, 0};

  // Only async-signal-safe calls after the fork: the test may run threads.
  pid_t pid = ::fork();
  // The child leads a session of its own, which TIOCSCTTY requires. Descriptors 0 and 1 become the
  // line or /dev/null, and standard error goes to the pipe. Status 127 means that execve failed.
  if (pid == 0) {
    ::setsid();
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::chdir(folder.c_str());
    if (stdio) {
      if (controlling) ::ioctl(doorEnd, TIOCSCTTY, 0);
      ::dup2(doorEnd, 0);
      ::dup2(doorEnd, 1);
    } else {
      ::dup2(nullFd, 0);
      ::dup2(nullFd, 1);
    }
    ::dup2(errors[1], 2);
    // Cleared in the child alone, so the line's end passes to this door and not to one forked by
    // another thread.
    if (inherit) ::fcntl(doorEnd, F_SETFD, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(errors[1]);
  ::close(nullFd);
  if (pid < 0) throw std::runtime_error("fork failed");
  pid_ = pid;
  errorPipe_ = errors[0];
  // A pidfd turns readable when the process ends, so Pump can wait for the end in the same poll as
  // for bytes.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidFd_ < 0) throw std::runtime_error("pidfd_open failed");
  // Comes after the fork because on tcp: and unix: lines it is the door that connects.
  peer_->Accept();
  if (peer_->callerIn() >= 0) {
    ::fcntl(peer_->callerIn(), F_SETFL, ::fcntl(peer_->callerIn(), F_GETFL) | O_NONBLOCK);
    // Remembered because a socket can be written with MSG_NOSIGNAL, which turns a closed far side
    // into an error instead of a SIGPIPE that would end the test run. A pty needs plain write.
    callerSocket_ = IsSocket(peer_->callerOut());
  } else {
    callerGone_ = true;
  }
}

// One poll and at most one read from each source. A timeout or an interrupted poll just returns,
// as the callers loop anyway. The five slots are enough for the caller's two directions, the
// console, the error pipe and the pidfd.
void RemoteCaller::Pump(int ms, bool wantRoom) {
  pollfd fds[5];
  int count = 0;
  // After StopReading the descriptor is not even polled: waiting bytes would otherwise end every
  // poll at once.
  const bool readCaller = reading_ && !callerGone_;
  auto add = [&](int fd, short events) {
    // Gives the slot's index; -1 in the variables below marks a source left out of this round.
    fds[count++] = {fd, events, 0};
    return count - 1;
  };
  int callerAt = readCaller ? add(peer_->callerIn(), POLLIN) : -1;
  if (wantRoom && !callerGone_) add(peer_->callerOut(), POLLOUT);  // only wakes the poll
  int consoleAt = add(consoleMaster_, POLLIN);
  int errorsAt = errorPipe_ >= 0 ? add(errorPipe_, POLLIN) : -1;
  int endAt = exited_ ? -1 : add(pidFd_, POLLIN);
  if (::poll(fds, static_cast<nfds_t>(count), ms) <= 0) return;
  char buffer[65536];
  // Any event leads to a read, not just POLLIN, since a hang-up shows itself only as end of file
  // or an error of the read.
  if (callerAt >= 0 && fds[callerAt].revents != 0) {
    ssize_t n = ::read(peer_->callerIn(), buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      caller_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      callerGone_ = true;  // the door's side is closed (end of file, EIO of a pty)
    }
  }
  if ((fds[consoleAt].revents & POLLIN) != 0) {
    ssize_t n = ::read(consoleMaster_, buffer, sizeof buffer);
    if (n > 0) {
      localOutput_.append(buffer, static_cast<std::size_t>(n));
      local_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  if (errorsAt >= 0 && fds[errorsAt].revents != 0) {
    ssize_t n = ::read(errorPipe_, buffer, sizeof buffer);
    if (n > 0) {
      errors_.append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(errorPipe_);
      errorPipe_ = -1;
    }
  }
  if (endAt >= 0 && fds[endAt].revents != 0) {
    // Taken before waitpid, so that reaping does not add to the time reported by AwaitEnd.
    auto now = Clock::now();
    if (::waitpid(pid_, &status_, 0) == pid_) {
      exited_ = true;
      endTime_ = now;
    }
  }
}

template <typename Condition>
bool RemoteCaller::Await(Condition done, int lookEveryMs, int guardMs) {
  // The condition is tested before the first Pump, so one that already holds costs no wait and
  // wins even over a deadline of 0 ms.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(guardMs);
  for (;;) {
    if (done()) return true;
    if (exited_) {
      // What the door wrote before it ended is still to be read.
      std::size_t before = 0;
      // One Pump reads at most 64 KiB from each source, so this repeats until a round brings
      // nothing new; only then is the condition judged for the last time.
      do {
        before = received_.size() + localOutput_.size();
        Pump(0);
      } while (received_.size() + localOutput_.size() != before);
      return done();
    }
    if (Clock::now() > deadline) return false;
    // Without an interval the poll may sleep until the deadline, because arriving bytes or the
    // door's end wake it. With one, it wakes at least that often to test the condition again.
    Pump(lookEveryMs < 0 ? MsLeft(deadline) : std::min(lookEveryMs, MsLeft(deadline)));
  }
}

bool RemoteCaller::AwaitReceived(std::string_view bytes) {
  // Searches all bytes since the start of the session, so an earlier occurrence counts. To wait
  // for a repeat, note the size of received() and wait for more.
  return Await([&] { return received_.find(bytes) != std::string::npos; });
}

bool RemoteCaller::AwaitReceivedCount(std::size_t count) {
  return Await([&] { return received_.size() >= count; });
}

std::optional<std::chrono::milliseconds> RemoteCaller::AwaitMoreThan(
    std::size_t count, std::chrono::milliseconds limit) {
  const Clock::time_point start = Clock::now();
  // The limit takes the place of the usual guard, and a door that ends without sending more gives
  // nothing as well.
  if (!Await([&] { return received_.size() > count; }, -1, static_cast<int>(limit.count()))) {
    return std::nullopt;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

bool RemoteCaller::AwaitLocal(std::string_view text) {
  return Await([&] {
    for (int row = 1; row <= 25; ++row) {
      // Rows are searched one by one with trailing blanks gone, so text that wraps to the next row
      // or ends in blanks at a row's end is not found.
      if (LocalRow(row).find(text) != std::string::npos) return true;
    }
    return false;
  });
}

bool RemoteCaller::AwaitBoth(int column, int row, std::string_view text) {
  auto at = [&](const std::string& line) {
    // Rows come without trailing blanks and may be short. The size test must come first, as
    // compare throws when it starts past the end: "226" at column 76 needs at least 78 characters.
    return line.size() >= column - 1 + text.size() &&
           line.compare(column - 1, text.size(), text) == 0;
  };
  return Await([&] { return at(CallerRow(row)) && at(LocalRow(row)); });
}

bool RemoteCaller::AwaitPage(int top) {
  // The list starts in row 5, so its 17th row is 21. That cell is drawn last, and awaiting it on
  // both screens covers the rows above.
  return AwaitBoth(76, 21, LastCellOfPage(top));
}

bool RemoteCaller::ReachTheList() {
  return AnswerRip(kRipAnswer) && AwaitPage(1);
}

bool RemoteCaller::AwaitAgreement(std::initializer_list<int> rows) {
  // Asked without reports, since differences are normal while an update is on its way; the Expect
  // functions report once the wait has failed.
  return Await([&] { return Mismatches(local_, caller_, rows, false) == 0; });
}

bool RemoteCaller::AwaitCallerLike(const RemoteCaller& other, std::initializer_list<int> rows) {
  // Only this session is pumped. The other's screen stays as its last Pump left it, so it should
  // be brought to rest beforehand.
  return Await([&] { return Mismatches(other.caller_, caller_, rows, false) == 0; });
}

bool RemoteCaller::AwaitIdle() {
  // Empty both ways before and after the look at /proc: a door asleep in
  // between has taken every key and sent all it had, and nothing wakes it.
  return Await(
      [&] {
        return unreadByDoor() == 0 && unreadByCaller() == 0 && SleepsInPoll(pid_) &&
               unreadByDoor() == 0 && unreadByCaller() == 0;
      },
      5);
}

bool RemoteCaller::AwaitStuck(int unread) {
  // StopReading has to come first, or the Pump inside the wait would itself read the bytes that
  // are to pile up.
  return Await([&] { return unreadByCaller() >= unread && SleepsInPoll(pid_); }, 5);
}

// Reads after each write, because a door stuck on a full output might stop taking input, and both
// sides would then wait for each other. Short writes are carried on from where they stopped.
void RemoteCaller::Type(std::string_view bytes) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  while (!bytes.empty() && !callerGone_ && !exited_ && Clock::now() < deadline) {
    ssize_t n = callerSocket_ ? ::send(peer_->callerOut(), bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : ::write(peer_->callerOut(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      Pump(0);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The line is full: sleeps until it has room, still reading what the door sends.
      Pump(MsLeft(deadline), true);
    } else {
      return;  // the door's side is gone
    }
  }
}

std::size_t RemoteCaller::Flood(std::string_view bytes, std::chrono::milliseconds budget) {
  Clock::time_point deadline = Clock::now() + budget;
  std::size_t sent = 0;
  while (sent < bytes.size() && !callerGone_ && !exited_ && Clock::now() < deadline) {
    // Slices of at most 64 KiB give Pump its turn between writes. The count returned can be
    // smaller than the text when the budget runs out or the line closes.
    std::string_view rest = bytes.substr(sent, 65536);
    ssize_t n = callerSocket_ ? ::send(peer_->callerOut(), rest.data(), rest.size(), MSG_NOSIGNAL)
                              : ::write(peer_->callerOut(), rest.data(), rest.size());
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      Pump(0);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      Pump(MsLeft(deadline), true);
    } else {
      break;
    }
  }
  return sent;
}

void RemoteCaller::SysopTypes(std::string_view bytes) {
  while (!bytes.empty() && !exited_) {
    const ssize_t n = ::write(consoleMaster_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    // Also runs after a full write buffer, so the console's output is drained and the door's end
    // is noticed before the next try.
    Pump(0);
  }
}

// True says only that the query came and the answer was typed, not that the door took it.
bool RemoteCaller::AnswerRip(std::string_view answer) {
  if (!AwaitReceived(kRipQuery)) return false;
  Type(answer);
  return true;
}

void RemoteCaller::HangUp() {
  peer_->HangUp();
  // Keeps Pump and the typing methods off the descriptors just closed.
  callerGone_ = true;
  mark_ = Clock::now();
}

// Meant for after the door's end: harness and door share this end of the line, and a running door
// would compete for the bytes read here.
bool RemoteCaller::BbsKeepsTheCaller() {
  const int bbs = peer_->doorEnd();
  if (bbs < 0 || callerGone_) return false;
  const std::string_view toCaller = "\r\nBack at the BBS.\r\n";
  if (::write(bbs, toCaller.data(), toCaller.size()) != static_cast<ssize_t>(toCaller.size()) ||
      !AwaitReceived(toCaller)) {
    return false;
  }
  const std::string_view toBbs = "menu";
  if (::write(peer_->callerOut(), toBbs.data(), toBbs.size()) !=
      static_cast<ssize_t>(toBbs.size())) {
    return false;
  }
  std::string got;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
  // Read directly, as Pump serves only the caller's side; the four bytes may arrive in pieces, so
  // they are gathered until complete.
  while (got.size() < toBbs.size() && Clock::now() < deadline) {
    pollfd waiting{bbs, POLLIN, 0};
    if (::poll(&waiting, 1, MsLeft(deadline)) <= 0) break;
    char buffer[64];
    ssize_t n = ::read(bbs, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got == toBbs;
}

void RemoteCaller::Signal(int signal) {
  ::kill(pid_, signal);
  mark_ = Clock::now();
}

Ending RemoteCaller::AwaitEnd() {
  bool ended = Await([&] { return exited_; });
  // Killing the door here makes `status` tell of SIGKILL, so `ended` has to be looked at before
  // the status.
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    exited_ = true;
    endTime_ = Clock::now();
  }
  Ending ending;
  ending.ended = ended;
  ending.status = status_;
  // Measured from mark_, which only HangUp and Signal set; without either the figure has no
  // meaning.
  ending.afterMark = std::chrono::duration_cast<std::chrono::milliseconds>(endTime_ - mark_);
  return ending;
}

std::string RemoteCaller::LocalRow(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    Look look = LocalLook(local_, column, row);
    // A character outside code page 437 appears as '?', so the columns keep their places for
    // AwaitBoth.
    text.push_back(look.byte < 0 ? '?' : static_cast<char>(look.byte));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string RemoteCaller::CallerRow(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    Look look = CallerLook(caller_, column, row);
    text.push_back(look.byte < 0 ? '?' : static_cast<char>(look.byte));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// FIONREAD counts the bytes waiting without taking any, so asking on the door's own end does not
// disturb it. A failed request counts as 0.
int RemoteCaller::unreadByDoor() const {
  int unread = 0;
  if (peer_->doorEnd() < 0 || ::ioctl(peer_->doorEnd(), FIONREAD, &unread) != 0) return 0;
  return unread;
}

int RemoteCaller::unreadByCaller() const {
  int unread = 0;
  // After a hang-up the descriptor is closed, so it is not asked.
  if (callerGone_ || ::ioctl(peer_->callerIn(), FIONREAD, &unread) != 0) return 0;
  return unread;
}

// Shows what has been pumped so far and reads nothing more. The bar marks column 1, which makes
// leading blanks visible.
std::string RemoteCaller::Describe() const {
  std::string text = "caller's screen:\n";
  for (int row = 1; row <= 25; ++row) text += "  |" + Readable(CallerRow(row)) + "\n";
  text += "local screen:\n";
  for (int row = 1; row <= 25; ++row) text += "  |" + Readable(LocalRow(row)) + "\n";
  if (!errors_.empty()) text += "standard error: " + errors_ + "\n";
  return text;
}

void ExpectCallersAgree(RemoteCaller& session, const RemoteCaller& reference,
                        std::initializer_list<int> rows) {
  // The wait compares silently; only after it fails does a second pass name the differing cells
  // and print both sessions.
  if (session.AwaitCallerLike(reference, rows)) return;
  EXPECT_EQ(Mismatches(reference.caller(), session.caller(), rows, true), 0)
      << session.Describe() << "the reference:\n"
      << reference.Describe();
}

void ExpectScreensAgree(RemoteCaller& session, std::initializer_list<int> rows) {
  // The local terminal's update may still be on its way.
  if (session.AwaitAgreement(rows)) return;
  EXPECT_EQ(Mismatches(session.local(), session.caller(), rows, true), 0) << session.Describe();
}

}  // namespace quorvix::testing
