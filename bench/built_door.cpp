/*
 * Prepares a BBS folder, starts the door in it as a child process and plays the caller at the
 * other end. A BenchBbs writes the configuration and the user base and hands out the arguments and
 * settings; RunningDoor passes them to Spawn and then owns the child and the descriptors.
 * ReadUntilQuiet and ReadAvailable give what arrives to Answer, which replies to the door's
 * opening questions, but ReadCount does not, so the door has to be past those questions before it
 * is used. The BenchBbs removes its folder when it goes, so it must outlive its doors.
 */
#include "built_door.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "fakes/exec_words.h"
#include "userbase_writers.h"
#include "users_bbs_writer.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quorvix::bench {

namespace {

// Only a guard against a hang: no figure depends on it.
constexpr int kGuardMs = 30'000;
// The descriptor the door finds the caller's socket on.
constexpr int kLineFd = 5;
constexpr std::string_view kRipQuery = "\x1b[!";
constexpr std::string_view kNamePrompt = "enter your name";

// The values depend only on the index, so every run gets the same base. Upload counts wrap at
// 70000: user 300 has 90000 % 70000 = 20000.
std::vector<tools::UserRecord> Users() {
  std::vector<tools::UserRecord> users;
  for (int i = 1; i <= 698; ++i) {
    tools::UserRecord user;
    user.alias = "Caller number " + std::to_string(i);
    user.location = "Somewhere near " + std::to_string(i % 97);
    user.calls = i * 37;
    user.uploads = (i * i) % 70000;
    user.downloads = i * 3;
    users.push_back(user);
  }
  return users;
}

// The same callers for any package's base: handles and places of every
// length the list shows, counts of every width.
std::vector<tools::ListUser> ListUsers(std::size_t count) {
  std::vector<tools::ListUser> users;
  users.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) {
    // Unsigned on purpose: the square below passes 32 bits from 65,536 on, where unsigned
    // arithmetic wraps in a defined way (65,536 squared gives 0) and signed arithmetic would not.
    const auto n = static_cast<std::uint32_t>(i);
    users.push_back({.handle = "Caller number " + std::to_string(i),
                     .location = "Somewhere near " + std::to_string(i % 97),
                     .calls = n * 37,
                     .uploads = (n * n) % 70000,
                     .downloads = n * 3});
  }
  return users;
}

// Records past the first 698 are written but marked deleted. With 700 records the last two are, so
// the file has the same record count as the other bases while the live users still fit the table.
std::vector<tools::UserRecord> UsersBbsRecords(std::size_t count) {
  std::vector<tools::UserRecord> users;
  for (const tools::ListUser& user : ListUsers(count)) {
    users.push_back({.alias = user.handle,
                     .location = user.location,
                     .calls = static_cast<std::int32_t>(user.calls),
                     .uploads = static_cast<std::int32_t>(user.uploads),
                     .downloads = static_cast<std::int32_t>(user.downloads)});
  }
  // The table takes 698 users.
  for (std::size_t i = 698; i < users.size(); ++i) users[i].deleted = true;
  return users;
}

// The two bases with a writer of their own, USERS.BBS and ENiGMA, must not come here: the default
// would turn them into Renegade. So would a new base without a case.
tools::RecordBase RecordBaseOf(BenchBase base) {
  switch (base) {
    case BenchBase::kSynchronetTab:
      return tools::RecordBase::kSynchronetTab;
    case BenchBase::kSynchronetDat:
      return tools::RecordBase::kSynchronetDat;
    case BenchBase::kMystic:
      return tools::RecordBase::kMystic;
    case BenchBase::kWwiv:
      return tools::RecordBase::kWwiv;
    case BenchBase::kMaximusDos:
      return tools::RecordBase::kMaximusDos;
    case BenchBase::kMaximusUnix:
      return tools::RecordBase::kMaximusUnix;
    default:
      return tools::RecordBase::kRenegade;
  }
}

// Drops inherited variables that could change how the door behaves, then appends the benchmark's
// own. Dropping first also avoids two entries of one name, where a lookup would usually find the
// inherited one.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name == "TERM" || name == "LANG" || name.starts_with("LC_") || name == "RA" ||
        name.starts_with("DOOR_") || name == "LINES" || name == "COLUMNS") {
      continue;
    }
    result.push_back(text);
  }
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

// Only async-signal-safe calls between fork and exec: the benchmark has threads.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& settings, int lineFd, int terminalFd) {
  // All allocation is done here, ahead of the fork: another thread may hold the heap's lock at
  // that moment, and in the child nobody would ever release it.
  const testing::ExecWords words(program, arguments, Environment(settings));
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // The setsid above makes the child a session leader without a terminal, which it must be to
    // take this one as its controlling terminal.
    if (terminalFd >= 0) {
      ::ioctl(terminalFd, TIOCSCTTY, 0);
      ::dup2(terminalFd, 0);
      ::dup2(terminalFd, 1);
    } else {
      ::dup2(nullFd, 0);
      ::dup2(nullFd, 1);
    }
    ::dup2(nullFd, 2);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the door would
    // start without its line; here the flag is cleared by hand.
    if (lineFd == kLineFd) {
      ::fcntl(kLineFd, F_SETFD, 0);
    } else if (lineFd >= 0) {
      ::dup2(lineFd, kLineFd);  // without close-on-exec
    }
    ::execve(words.program(), words.argv(), words.envp());
    ::_exit(127);
  }
  ::close(nullFd);
  // A failed fork gives -1, which Stop treats as no child. A failed exec is not seen here; it
  // shows only as exit status 127.
  return pid;
}

}  // namespace

const char* NameOf(DoorDriver driver) {
  switch (driver) {
    case DoorDriver::kFossil:
      return "fossil";
    case DoorDriver::kDigi:
      return "digi";
    default:
      return "internal";
  }
}

const char* NameOf(BenchBase base) {
  switch (base) {
    case BenchBase::kRemoteAccess:
      return "USERS.BBS";
    case BenchBase::kSynchronetTab:
      return "Synchronet user.tab";
    case BenchBase::kSynchronetDat:
      return "Synchronet user.dat";
    case BenchBase::kMystic:
      return "Mystic users.dat";
    case BenchBase::kEnigma:
      return "ENiGMA user.sqlite3";
    case BenchBase::kWwiv:
      return "WWIV user.lst";
    case BenchBase::kMaximusDos:
      return "Maximus USER.BBS";
    case BenchBase::kMaximusUnix:
      return "Maximus (Unix) user.bbs";
    case BenchBase::kRenegade:
      return "Renegade USERS.DAT";
  }
  return "?";
}

std::string DoorProgram() {
  // The environment can point the benchmarks at another build; an empty value counts as not set
  // and the path fixed at build time is used.
  const char* given = std::getenv("QUORVIX_BINARY");
  return given != nullptr && *given != '\0' ? given : QUORVIX_BINARY;
}

std::string PollReferenceProgram() {
  return QUORVIX_POLL_REFERENCE;
}

BenchBbs::BenchBbs(DoorDriver driver, bool local)
    : scratch_("quorvix-bench-bbs"), folder_(scratch_.path().string()) {
  const std::string command = std::string(QUORVIX_DEMO_WRITER) + " " + folder_ + " >/dev/null";
  // The demo writer runs before the files below are written, so these win where the names agree.
  // On a throw the scratch folder, already built, is removed again.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the demo writer failed");
  scratch_.Write("users.bbs", tools::BuildUsersBbs(Users()));
  std::string config = "SYSOPFIRST Bench\r\nSYSOPLAST Sysop\r\nSTATUS ON\r\n";
  // The internal driver has no line of its own: it is what remains when neither FOSSIL nor DIGI is
  // written.
  config += local ? "BBSTYPE LOCAL\r\n" : "BBSTYPE DORINFO1\r\n";
  if (driver == DoorDriver::kFossil) config += "FOSSIL\r\n";
  if (driver == DoorDriver::kDigi) config += "DIGI\r\n";
  scratch_.Write("quorvix.ctl", config);
  // Line 10: graphics 1, which DORINFO1 counts as ANSI.
  scratch_.Write("DORINFO1.DEF",
                 "BENCH BBS\r\nBENCH\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\n"
                 "CALLER\r\nSOMEWHERE\r\n1\r\n100\r\n60\r\n");
}

BenchBbs::BenchBbs(DoorDriver driver, bool local, BenchBase base, std::size_t records)
    : BenchBbs(driver, local) {
  // The base under test gets a folder of its own, and Arguments names that one in place of the
  // main folder. The users.bbs from the first constructor stays where it was.
  userFolder_ = folder_ + "/base";
  switch (base) {
    case BenchBase::kRemoteAccess:
      scratch_.Write("base/USERS.BBS", tools::BuildUsersBbs(UsersBbsRecords(records)));
      break;
    case BenchBase::kEnigma:
      // The other bases go through ScratchFolder::Write, which makes parent folders; this writer
      // gets only a path, so the folder is made first.
      std::filesystem::create_directories(userFolder_);
      tools::WriteEnigmaBase(userFolder_ + "/user.sqlite3", ListUsers(records));
      break;
    default: {
      const tools::RecordBase kind = RecordBaseOf(base);
      scratch_.Write(std::string("base/") + tools::FileNameOf(kind),
                     tools::BuildRecordBase(kind, ListUsers(records)));
      break;
    }
  }
  // A door starts as a copy of this process: the memory a large base took
  // here would be the door's to let go of at its exec, in its processor time.
  ::malloc_trim(0);
}

std::vector<std::string> BenchBbs::Arguments() const {
  return {(userFolder_.empty() ? folder_ : userFolder_) + "/", folder_ + "/", "/P" + folder_};
}

std::vector<std::string> BenchBbs::Settings() const {
  return {"RA=" + folder_, "DOOR_DRIVE_C=" + folder_ + "/c", "TERM=xterm-256color",
          "LC_ALL=C.UTF-8"};
}

RunningDoor RunningDoor::Remote(const BenchBbs& bbs, const std::string& program) {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("no socket pair");
  }
  std::vector<std::string> settings = bbs.Settings();
  // The door is told the number its socket will have after Spawn has moved it, not the number it
  // has in this process.
  settings.push_back("DOOR_COM1=fd:" + std::to_string(kLineFd));
  settings.push_back("DOOR_CONSOLE=none");
  RunningDoor door;
  door.pid_ = Spawn(program, bbs.Arguments(), settings, fds[1], -1);
  ::close(fds[1]);
  // The parent's copy of the door's end is closed by now, so the door's exit ends the reads here
  // and does not leave them waiting.
  door.caller_ = fds[0];
  return door;
}

RunningDoor RunningDoor::Local(const BenchBbs& bbs) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave side cannot be opened until the master has been granted and unlocked.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // The size is set before the door starts, so the door finds 25 rows of 80 columns from its first
  // look.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &size);
  // O_NOCTTY keeps the benchmark from taking the terminal for itself; the child claims it in
  // Spawn.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::vector<std::string> settings = bbs.Settings();
  settings.push_back("DOOR_CONSOLE=auto");
  RunningDoor door;
  door.pid_ = Spawn(DoorProgram(), bbs.Arguments(), settings, -1, slave);
  door.caller_ = master;
  // Kept open here as well: on Linux, reads on the master fail once the last slave descriptor is
  // closed.
  door.ptySlave_ = slave;
  return door;
}

RunningDoor::RunningDoor(RunningDoor&& other) noexcept
    : pid_(other.pid_),
      caller_(other.caller_),
      ptySlave_(other.ptySlave_),
      ripAnswered_(other.ripAnswered_),
      nameAnswered_(other.nameAnswered_),
      seen_(std::move(other.seen_)) {
  // The source is emptied so that its destructor neither stops the door nor closes descriptors
  // that now belong to this object.
  other.pid_ = -1;
  other.caller_ = -1;
  other.ptySlave_ = -1;
}

RunningDoor::~RunningDoor() {
  Stop();
  if (caller_ >= 0) ::close(caller_);
  if (ptySlave_ >= 0) ::close(ptySlave_);
}

void RunningDoor::Stop() {
  // The test matters beyond saving work: kill with 0 would signal the benchmark's own group, and
  // with -1 every process it may signal. HangUpAndAwaitEnd leaves -1 here.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Gives the door up to 200 times 10 ms, about two seconds, to end by itself. Once it has been
  // reaped, the next waitpid returns -1 and not 0, so the SIGKILL below is skipped.
  for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void RunningDoor::Answer(std::string_view arrived) {
  // Text is collected across reads because a question may arrive split between two of them. The
  // flags see to it that each is answered once, even if its text stays in the buffer.
  seen_.append(arrived);
  if (!ripAnswered_ && seen_.find(kRipQuery) != std::string::npos) {
    ripAnswered_ = true;
    Send("NOTRIPANSWER14");
  }
  if (!nameAnswered_ && seen_.find(kNamePrompt) != std::string::npos) {
    nameAnswered_ = true;
    Send("\r");
  }
  // Trimmed only after both searches, so nothing is dropped unseen. The last 64 bytes are more
  // than enough for the start of a split question; the longer one has 15 characters.
  if (seen_.size() > 256) seen_.erase(0, seen_.size() - 64);
}

std::string RunningDoor::ReadUntilQuiet(int quietMs, ProcessFigures* atLastByte) {
  std::string got;
  const Clock::time_point start = Clock::now();
  char buffer[65536];
  while (MsSince(start) < kGuardMs) {
    pollfd wait{caller_, POLLIN, 0};
    // A wait of quietMs without a byte is the normal way out. The guard only stops a door that
    // never falls quiet.
    if (::poll(&wait, 1, quietMs) <= 0) break;
    const ssize_t n = ::read(caller_, buffer, sizeof buffer);
    if (n <= 0) break;
    // Overwritten after each read, so what remains was taken at the last arrival and leaves out
    // the quiet wait that follows it.
    if (atLastByte != nullptr) *atLastByte = ReadProcess(pid_);
    got.append(buffer, static_cast<std::size_t>(n));
    Answer(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return got;
}

std::size_t RunningDoor::ReadAvailable() {
  char buffer[65536];
  std::size_t got = 0;
  for (;;) {
    // MSG_DONTWAIT returns at once when nothing is waiting. recv needs a socket, so this fits
    // doors started by Remote.
    const ssize_t n = ::recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return got;
    got += static_cast<std::size_t>(n);
    Answer(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

bool RunningDoor::ReadCount(std::size_t count, Clock::time_point& first, Clock::time_point& last) {
  char buffer[65536];
  std::size_t got = 0;
  const Clock::time_point start = Clock::now();
  while (got < count) {
    pollfd wait{caller_, POLLIN, 0};
    // The poll's limit covers one wait and the second test the whole call, so a slow trickle of
    // bytes cannot go on for ever.
    if (::poll(&wait, 1, kGuardMs) <= 0 || MsSince(start) > kGuardMs) return false;
    // Asks for no more than is still due, so later bytes stay in the line for the next read.
    const ssize_t n = ::read(caller_, buffer, std::min(sizeof buffer, count - got));
    if (n <= 0) return false;
    // The time of the first bytes is taken right after their read; a count of 0 returns true and
    // leaves first untouched.
    if (got == 0) first = Clock::now();
    got += static_cast<std::size_t>(n);
  }
  last = Clock::now();
  return true;
}

void RunningDoor::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the rest goes round again. An interrupted call
    // is repeated; other errors end the sending without a report.
    const ssize_t n = ::write(caller_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

double RunningDoor::HangUpAndAwaitEnd(int& status) {
  const Clock::time_point start = Clock::now();
  ::close(caller_);
  // Marked as closed so that the destructor does not close the same number again, which might by
  // then belong to another descriptor.
  caller_ = -1;
  status = 0;
  ::waitpid(pid_, &status, 0);
  // The child has been reaped, so Stop must not signal this number any more. The status goes back
  // raw, as waitpid gives it, for the caller to take apart.
  pid_ = -1;
  return MsSince(start);
}

}  // namespace quorvix::bench
