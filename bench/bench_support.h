// What several benchmarks share: the megabyte screen file, a scratch folder,
// a reader that drains a descriptor in a thread, and a process's figures as
// /proc tells them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvix::bench {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMiB = 1 << 20;

// ANSI art of the given size: colour changes, cursor moves, block
// characters, line ends.
std::string AnsiScreen(std::size_t size);

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& stem);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file into the folder (parent folders made) and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Reads everything that arrives on a descriptor, in a thread of its own, and
// counts it, as a caller that keeps up with the door.
class DrainingReader {
 public:
  explicit DrainingReader(int fd);
  ~DrainingReader();
  DrainingReader(const DrainingReader&) = delete;
  DrainingReader& operator=(const DrainingReader&) = delete;

  std::uint64_t received() const { return received_.load(); }
  // Waits until this many bytes came in all; false after the guard.
  bool AwaitTotal(std::uint64_t total);

 private:
  void Drain();

  int fd_;
  int stop_[2] = {-1, -1};
  std::atomic<std::uint64_t> received_{0};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::thread thread_;
};

// A connected socket pair: the door's end and the caller's.
struct SocketPair {
  SocketPair();
  ~SocketPair();
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  int door = -1;
  int caller = -1;
};

// What /proc says about a process (or the benchmark itself, pid 0).
struct ProcessFigures {
  std::int64_t cpuNs = 0;            // time on a processor (schedstat)
  std::int64_t cpuTicks = 0;         // utime + stime (stat), in clock ticks
  std::int64_t contextSwitches = 0;  // voluntary + involuntary
  std::int64_t peakKiB = 0;          // VmHWM
  std::int64_t residentKiB = 0;      // VmRSS
  std::int64_t proportionalKiB = 0;  // Pss (smaps_rollup): shared pages counted once in all
};
ProcessFigures ReadProcess(pid_t pid);

// The median and the 99th percentile of samples (sorted in place).
double Median(std::vector<double>& samples);
double Percentile99(std::vector<double>& samples);

double MsSince(Clock::time_point start);

}  // namespace quorvix::bench
