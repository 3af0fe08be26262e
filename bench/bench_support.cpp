/*
 * Produces test input for the benchmarks and takes their readings. A DrainingReader empties a
 * descriptor in its own thread and adds up the bytes, while the measuring thread sleeps in
 * AwaitTotal until the sum is reached; a mutex and a condition variable join the two. ReadProcess
 * takes a snapshot from several /proc files, where a value that cannot be read stays 0. Folders,
 * sockets and the thread last as long as the objects that own them.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace quorvix::bench {

namespace {

// Only a guard against a hang: no figure depends on it.
constexpr auto kGuard = std::chrono::seconds(30);

std::string ProcPath(pid_t pid, const char* file) {
  return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + file;
}

// The number after "Name:" in a /proc status-like file, 0 when absent.
std::int64_t Field(const std::string& text, const std::string& name) {
  // The line break in front pins the name to the start of a line. Without it
  // "voluntary_ctxt_switches:" would also be found inside "nonvoluntary_ctxt_switches:".
  std::size_t at = text.find("\n" + name);
  if (at == std::string::npos) {
    if (!text.starts_with(name)) return 0;
    at = 0;
  } else {
    ++at;
  }
  // atoll skips the blanks after the colon and stops at the unit, so "  5120 kB" gives 5120.
  return std::atoll(text.c_str() + at + name.size());
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string AnsiScreen(std::size_t size) {
  const std::vector<std::string> pieces = {
      "\x1b[1;33m",    Repeat(219, 12), "\x1b[0;35m",  "User list ", "\x1b[44m",
      Repeat(177, 20), "\x1b[0m",       "\x1b[12;40H", "\x1b[3C",    "\r\n"};
  std::string screen;
  screen.reserve(size);
  // The pieces repeat in order until the size is reached, and the resize below then cuts to the
  // exact byte, possibly in the middle of an escape sequence.
  for (std::size_t i = 0; screen.size() < size; ++i) screen += pieces[i % pieces.size()];
  screen.resize(size);
  return screen;
}

ScratchFolder::ScratchFolder(const std::string& stem) {
  path_ = std::filesystem::temp_directory_path() /
          (stem + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(Clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw on a failed removal, which matters in a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

DrainingReader::DrainingReader(int fd) : fd_(fd) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
  // The stop pipe is made first because Drain polls its read end from the first round on.
  thread_ = std::thread([this] { Drain(); });
}

DrainingReader::~DrainingReader() {
  // One byte wakes the poll, which has no timeout. The pipe is closed only after the join, while
  // the thread can no longer use it; the drained descriptor stays the owner's to close.
  [[maybe_unused]] ssize_t ignored = ::write(stop_[1], "x", 1);
  thread_.join();
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void DrainingReader::Drain() {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n <= 0) {
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) return;
      continue;
    }
    {
      // The count is atomic for received(), but the lock is still needed: without it the count
      // could change between a waiter's test and its sleep, and the wake-up would be lost.
      std::lock_guard<std::mutex> lock(mutex_);
      received_ += static_cast<std::uint64_t>(n);
    }
    arrived_.notify_all();
  }
}

// The total counts from the reader's creation, not from this call, so a repeated measurement has
// to add its bytes to what was received before.
bool DrainingReader::AwaitTotal(std::uint64_t total) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, kGuard, [&] { return received_.load() >= total; });
}

SocketPair::SocketPair() {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
    door = fds[0];
    caller = fds[1];
  }
}

SocketPair::~SocketPair() {
  if (door >= 0) ::close(door);
  if (caller >= 0) ::close(caller);
}

ProcessFigures ReadProcess(pid_t pid) {
  ProcessFigures figures;
  std::ifstream schedstat(ProcPath(pid, "schedstat"));
  schedstat >> figures.cpuNs;
  // utime and stime are fields 14 and 15, counted after the name in brackets.
  const std::string stat = Slurp(ProcPath(pid, "stat"));
  // The program's name may itself hold blanks or brackets, so counting starts after the last
  // closing bracket, where field 3 follows.
  const std::size_t afterName = stat.rfind(')');
  if (afterName != std::string::npos) {
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) figures.cpuTicks += std::atoll(field.c_str());
    }
  }
  const std::string status = Slurp(ProcPath(pid, "status"));
  figures.contextSwitches =
      Field(status, "voluntary_ctxt_switches:") + Field(status, "nonvoluntary_ctxt_switches:");
  figures.peakKiB = Field(status, "VmHWM:");
  figures.residentKiB = Field(status, "VmRSS:");
  const std::string rollup = Slurp(ProcPath(pid, "smaps_rollup"));
  figures.proportionalKiB = Field(rollup, "Pss:");
  return figures;
}

double Median(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // An even count gives the upper of the two middle samples: 1, 2, 3, 4 gives 3.
  return samples[samples.size() / 2];
}

double Percentile99(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The nearest rank, counted from 1: 50 samples give 49.5, rounded up to 50, which is index 49
  // and the largest sample.
  const auto at = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(samples.size())));
  return samples[std::min(samples.size(), std::max<std::size_t>(at, 1)) - 1];
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace quorvix::bench
