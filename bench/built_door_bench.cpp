// The built door as a sysop runs it, measured from outside through /proc:
// start-up to the first list page, the list's key wait left alone for ten
// seconds (processor time and wake-ups), how soon a key and a hang-up are
// noticed after it, a caller's key to the last byte of the redraw, and 250
// doors waiting at once. Beside them, the socket pair's own poll round trip,
// the door's --version (the cost of starting the program at all) and 250
// minimal C programs waiting in poll (the least memory a waiting program takes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "built_door.h"

namespace quorvix::bench {
namespace {

constexpr auto kIdleTime = std::chrono::seconds(10);
// The first page is complete once the door sent nothing for this long.
constexpr int kQuietMs = 500;
constexpr int kRedrawRounds = 100;

double CpuPercent(const ProcessFigures& before, const ProcessFigures& after, double seconds) {
  return 100.0 * static_cast<double>(after.cpuNs - before.cpuNs) / (seconds * 1e9);
}

// The built-door benchmarks' argument: a driver, or kLocal for a local
// log-on on the sysop's terminal.
constexpr int kLocal = -1;

void Drivers(benchmark::internal::Benchmark* b) {
  b->Arg(static_cast<int>(DoorDriver::kFossil))
      ->Arg(static_cast<int>(DoorDriver::kDigi))
      ->Arg(static_cast<int>(DoorDriver::kInternal))
      ->ArgName("driver");
}

void LocalAndDrivers(benchmark::internal::Benchmark* b) {
  b->Arg(kLocal);
  Drivers(b);
}

// The side the argument names, and a BBS for it.
struct Side {
  explicit Side(benchmark::State& state)
      : local(state.range(0) == kLocal),
        driver(local ? DoorDriver::kFossil : static_cast<DoorDriver>(state.range(0))),
        bbs(driver, local) {
    state.SetLabel(local ? "local" : NameOf(driver));
  }
  RunningDoor Start() const { return local ? RunningDoor::Local(bbs) : RunningDoor::Remote(bbs); }

  bool local;
  DoorDriver driver;
  BenchBbs bbs;
};

// The reference for a redraw: a process that answers each key byte with one
// write of the redraw's bytes (down and up in turn), after a poll, as a
// program waiting for input does. From the key sent to the last byte back,
// and the answering process's processor time per answer.
struct WriteBack {
  double medianMs = -1;
  double p99Ms = -1;
  double cpuUs = -1;
};

WriteBack MeasureWriteBack(std::size_t down, std::size_t up) {
  SocketPair pair;
  const pid_t echo = ::fork();
  if (echo == 0) {
    ::close(pair.door);
    const std::string answer(std::max(down, up), 'x');
    char byte = 0;
    for (;;) {
      pollfd wait{pair.caller, POLLIN, 0};
      if (::poll(&wait, 1, -1) < 0) continue;
      if (::read(pair.caller, &byte, 1) != 1) ::_exit(0);
      const std::size_t bytes = byte == 'y' ? down : up;
      if (::write(pair.caller, answer.data(), bytes) != static_cast<ssize_t>(bytes)) ::_exit(0);
    }
  }
  ::close(pair.caller);
  pair.caller = -1;
  std::vector<double> samples;
  std::vector<char> into(std::max(down, up));
  const std::int64_t before = ReadProcess(echo).cpuNs;
  for (int i = 0; i < 2 * kRedrawRounds; ++i) {
    char key = i % 2 == 0 ? 'y' : 'a';
    const std::size_t bytes = key == 'y' ? down : up;
    const Clock::time_point start = Clock::now();
    if (::write(pair.door, &key, 1) != 1) break;
    std::size_t got = 0;
    while (got < bytes) {
      pollfd wait{pair.door, POLLIN, 0};
      ::poll(&wait, 1, -1);
      const ssize_t n = ::read(pair.door, into.data(), bytes - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    samples.push_back(MsSince(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the echo sleeps again
  }
  WriteBack figures;
  figures.cpuUs = static_cast<double>(ReadProcess(echo).cpuNs - before) / 1e3 /
                  static_cast<double>(samples.size());
  ::close(pair.door);
  pair.door = -1;
  ::waitpid(echo, nullptr, 0);
  figures.medianMs = Median(samples);
  figures.p99Ms = Percentile99(samples);
  return figures;
}

// A process that echoes every byte back on its end of a socket pair, each
// after a poll, as a program waiting for input does.
void BM_SocketPollRoundTrip(benchmark::State& state) {
  WriteBack figures;
  for (auto _ : state) figures = MeasureWriteBack(1, 1);
  state.counters["median_ms"] = figures.medianMs;
  state.counters["p99_ms"] = figures.p99Ms;
}
BENCHMARK(BM_SocketPollRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// The caller presses Y and A in turn (the page moves a row down and back):
// from the key sent to the last byte of the redraw, and to the first; the
// door's processor time per redraw; beside them one write of the same bytes.
void BM_BuiltDoorKeyToRedraw(benchmark::State& state) {
  const Side side(state);
  std::vector<double> lastByte, firstByte;
  std::size_t down = 0, up = 0;
  std::int64_t cpuNs = 0;
  for (auto _ : state) {
    RunningDoor door = side.Start();
    if (door.ReadUntilQuiet(kQuietMs).empty()) return state.SkipWithError("no first page");
    door.Send("y");
    down = door.ReadUntilQuiet(kQuietMs).size();
    door.Send("a");
    up = door.ReadUntilQuiet(kQuietMs).size();
    if (down == 0 || up == 0) return state.SkipWithError("no redraw");
    const std::int64_t cpuBefore = ReadProcess(door.pid()).cpuNs;
    for (int i = 0; i < 2 * kRedrawRounds; ++i) {
      const bool isDown = i % 2 == 0;
      Clock::time_point first, last;
      const Clock::time_point start = Clock::now();
      door.Send(isDown ? "y" : "a");
      if (!door.ReadCount(isDown ? down : up, first, last)) {
        return state.SkipWithError("the redraw did not come");
      }
      lastByte.push_back(std::chrono::duration<double, std::milli>(last - start).count());
      firstByte.push_back(std::chrono::duration<double, std::milli>(first - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the door waits again
    }
    cpuNs = ReadProcess(door.pid()).cpuNs - cpuBefore;
    if (!door.ReadUntilQuiet(50).empty()) return state.SkipWithError("a redraw was longer");
  }
  state.counters["median_ms"] = Median(lastByte);
  state.counters["p99_ms"] = Percentile99(lastByte);
  state.counters["first_byte_median_ms"] = Median(firstByte);
  state.counters["bytes_per_redraw"] = static_cast<double>(down + up) / 2;
  state.counters["cpu_us_per_redraw"] = static_cast<double>(cpuNs) / 1e3 / (2 * kRedrawRounds);
  // Beside it, in the same run, one write of the same bytes.
  const WriteBack reference = MeasureWriteBack(down, up);
  state.counters["write_median_ms"] = reference.medianMs;
  state.counters["write_cpu_us"] = reference.cpuUs;
}
BENCHMARK(BM_BuiltDoorKeyToRedraw)->Apply(Drivers)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten seconds at the list's key wait with nothing happening; then a key (to
// the first byte of the redraw) and, remote, the caller hanging up (to the
// end of the process).
void BM_BuiltDoorIdle(benchmark::State& state) {
  const Side side(state);
  const bool local = side.local;
  for (auto _ : state) {
    RunningDoor door = side.Start();
    if (door.ReadUntilQuiet(kQuietMs).empty()) return state.SkipWithError("no first page");
    const ProcessFigures before = ReadProcess(door.pid());
    std::this_thread::sleep_for(kIdleTime);
    const ProcessFigures after = ReadProcess(door.pid());
    const double seconds = std::chrono::duration<double>(kIdleTime).count();
    state.counters["idle_cpu_percent"] = CpuPercent(before, after, seconds);
    state.counters["idle_ticks"] = static_cast<double>(after.cpuTicks - before.cpuTicks);
    state.counters["wakeups_per_s"] =
        static_cast<double>(after.contextSwitches - before.contextSwitches) / seconds;

    Clock::time_point first, last;
    const Clock::time_point start = Clock::now();
    door.Send("y");
    if (!door.ReadCount(1, first, last)) return state.SkipWithError("the key went unnoticed");
    state.counters["key_to_first_byte_ms"] =
        std::chrono::duration<double, std::milli>(first - start).count();
    if (!local) {
      door.ReadUntilQuiet(kQuietMs);
      std::this_thread::sleep_for(std::chrono::seconds(1));  // back at the wait for a while
      int status = 0;
      state.counters["hangup_to_end_ms"] = door.HangUpAndAwaitEnd(status);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return state.SkipWithError("the door did not end with code 0 on the hang-up");
      }
    }
  }
}
BENCHMARK(BM_BuiltDoorIdle)->Apply(LocalAndDrivers)->Iterations(1)->Unit(benchmark::kMillisecond);

// What shows that the first page came: to a caller, the cursor placed on
// the last row's last cell; the sysop's console draws the whole screen at
// once with moves of its own, so there the last listed user's name.
constexpr std::string_view kCallerPageEnd = "\x1b[21;76f";
constexpr std::string_view kConsolePageEnd = "Caller number 17";

// The program started only to print its version, to its end: processor
// time in ms, and the peak memory.
double VersionCpuMs(double& peakKiB) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nullFd = ::open("/dev/null", O_WRONLY);
    ::dup2(nullFd, 1);
    const std::string program = DoorProgram();
    ::execl(program.c_str(), program.c_str(), "--version", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  peakKiB = static_cast<double>(usage.ru_maxrss);
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time and peak memory at the moment the first page had come (the
// door's waits cost it no processor time), the median of the starts; false
// when a start showed no page. The page is complete once the door was quiet
// for `quietMs`, and it is the list's once `pageEnd` came. A --version runs
// after each start, so that both meet the machine's same moments.
bool MeasureStartUps(benchmark::State& state, const std::function<RunningDoor()>& start,
                     int quietMs, std::string_view pageEnd = kCallerPageEnd) {
  std::vector<double> cpu, peak, version;
  for (auto _ : state) {
    RunningDoor door = start();
    ProcessFigures started;
    if (door.ReadUntilQuiet(quietMs, &started).find(pageEnd) == std::string::npos) {
      state.SkipWithError("no first page");
      return false;
    }
    door.Stop();
    cpu.push_back(static_cast<double>(started.cpuNs) / 1e6);
    peak.push_back(static_cast<double>(started.peakKiB));
    double versionPeak = 0;
    version.push_back(VersionCpuMs(versionPeak));
  }
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["peak_KiB"] = Median(peak);
  state.counters["version_cpu_ms"] = Median(version);
  return true;
}

void BM_BuiltDoorStartUp(benchmark::State& state) {
  const Side side(state);
  MeasureStartUps(
      state, [&side] { return side.Start(); }, kQuietMs,
      side.local ? kConsolePageEnd : kCallerPageEnd);
}
BENCHMARK(BM_BuiltDoorStartUp)
    ->Apply(LocalAndDrivers)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The same on each BBS package's user base, of 700 records (USERS.BBS: 698
// users and two deleted), and of 50,000 and 100,000 users: how the
// start-up grows with the base, and the memory a large one takes.
void BaseSizes(benchmark::internal::Benchmark* b) {
  b->Args({static_cast<int>(BenchBase::kRemoteAccess), 700});
  for (int base = 1; base < kBenchBases; ++base) {
    for (int records : {700, 50'000, 100'000}) b->Args({base, records});
  }
  b->ArgNames({"base", "records"});
}

void BM_BuiltDoorStartUpOnBase(benchmark::State& state) {
  const auto base = static_cast<BenchBase>(state.range(0));
  const auto records = static_cast<std::size_t>(state.range(1));
  state.SetLabel(NameOf(base));
  const BenchBbs bbs(DoorDriver::kFossil, false, base, records);
  // The door is quiet while it loads a large base, between the RIP answer
  // and the page: a load takes far less than a millisecond per 40 users.
  MeasureStartUps(
      state, [&bbs] { return RunningDoor::Remote(bbs); },
      kQuietMs + static_cast<int>(records / 40));
}
BENCHMARK(BM_BuiltDoorStartUpOnBase)
    ->Apply(BaseSizes)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The program started only to print its version: the floor of any start-up.
void BM_BuiltDoorVersion(benchmark::State& state) {
  std::vector<double> cpu;
  double peakKiB = 0;
  for (auto _ : state) cpu.push_back(VersionCpuMs(peakKiB));
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["peak_KiB"] = peakKiB;
}
BENCHMARK(BM_BuiltDoorVersion)->Iterations(20)->Unit(benchmark::kMillisecond);

// Many programs, each with its caller on a socket pair of its own, all
// waiting: processor time of all together, and their memory. Each must have
// sent more than `pageBytes` first (a door its page), then all are left
// alone until they have been quiet a while.
void IdleAtOnce(benchmark::State& state, const std::function<RunningDoor()>& start,
                std::size_t pageBytes) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<RunningDoor> doors;
    doors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) doors.push_back(start());
    std::vector<std::size_t> received(count, 0);
    std::vector<pollfd> fds(count);
    Clock::time_point lastByte = Clock::now();
    const Clock::time_point begin = Clock::now();
    for (;;) {
      for (std::size_t i = 0; i < count; ++i) fds[i] = pollfd{doors[i].caller(), POLLIN, 0};
      if (::poll(fds.data(), fds.size(), 100) > 0) {
        for (std::size_t i = 0; i < count; ++i) {
          if (fds[i].revents == 0) continue;
          const std::size_t got = doors[i].ReadAvailable();
          received[i] += got;
          if (got > 0) lastByte = Clock::now();
        }
      }
      const bool allShown = std::all_of(received.begin(), received.end(),
                                        [pageBytes](std::size_t n) { return n >= pageBytes; });
      if (allShown && MsSince(lastByte) > 2000) break;
      if (MsSince(begin) > 300'000) return state.SkipWithError("not every door showed its page");
    }
    auto total = [&doors] {
      ProcessFigures sum;
      for (const RunningDoor& door : doors) {
        const ProcessFigures one = ReadProcess(door.pid());
        sum.cpuNs += one.cpuNs;
        sum.contextSwitches += one.contextSwitches;
        sum.residentKiB += one.residentKiB;
        sum.proportionalKiB += one.proportionalKiB;
      }
      return sum;
    };
    const ProcessFigures before = total();
    std::this_thread::sleep_for(kIdleTime);
    const ProcessFigures after = total();
    const double seconds = std::chrono::duration<double>(kIdleTime).count();
    state.counters["total_cpu_percent"] = CpuPercent(before, after, seconds);
    state.counters["wakeups_per_s"] =
        static_cast<double>(after.contextSwitches - before.contextSwitches) / seconds;
    state.counters["rss_MiB"] = static_cast<double>(after.residentKiB) / 1024.0;
    state.counters["pss_MiB"] = static_cast<double>(after.proportionalKiB) / 1024.0;
    state.counters["pss_per_program_KiB"] =
        static_cast<double>(after.proportionalKiB) / static_cast<double>(count);
    for (RunningDoor& door : doors) {
      int status = 0;
      door.HangUpAndAwaitEnd(status);
    }
  }
}

// 250 doors waiting at the list.
void BM_BuiltDoorsIdleAtOnce(benchmark::State& state) {
  const auto driver = static_cast<DoorDriver>(state.range(1));
  state.SetLabel(NameOf(driver));
  const BenchBbs bbs(driver, false);
  IdleAtOnce(
      state, [&bbs] { return RunningDoor::Remote(bbs); }, 4097);
}
BENCHMARK(BM_BuiltDoorsIdleAtOnce)
    ->Args({250, static_cast<int>(DoorDriver::kFossil)})
    ->ArgNames({"doors", "driver"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same number of minimal C programs waiting in poll, started the same way.
void BM_PollReferenceIdleAtOnce(benchmark::State& state) {
  const BenchBbs bbs(DoorDriver::kFossil, false);
  const std::string program = PollReferenceProgram();
  IdleAtOnce(
      state, [&bbs, &program] { return RunningDoor::Remote(bbs, program); }, 0);
}
BENCHMARK(BM_PollReferenceIdleAtOnce)
    ->Arg(250)
    ->ArgName("programs")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::bench
