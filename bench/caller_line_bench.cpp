// A megabyte screen file shown to a caller on a real socket pair, through each
// of the door's three drivers on the host machine (headless console, the line
// fd:N), while a thread on the caller's end reads everything; beside it, in
// the same run, the same megabyte written straight to the socket in 4 KiB
// writes. The time runs until the caller has the last byte.
//
// Also: the same file shown in a local session only (the sysop's mirror: the
// file, the key tests and the local ANSI interpreter, no driver), the ANSI
// interpreter alone, a character at a time as the display feeds it, and the
// file shown in a local session on a real terminal (a pty), as processor time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ansi/ansi_interpreter.h"
#include "bench_support.h"
#include "door/display_file.h"
#include "host_session.h"
#include "platform/host/host_machine.h"
#include "platform/host/terminal_console.h"
#include "run.h"
#include "serial/port_switch.h"

namespace quorvix::bench {
namespace {

// Processor time of the calling thread: the door's display runs in it.
double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct ScreenFile {
  ScreenFile() : folder("quorvix-bench-mib"), bytes(AnsiScreen(kMiB)) {
    path = folder.Write("big.ans", bytes);
  }
  ScratchFolder folder;
  std::string bytes;
  std::string path;
};

// Counters: ms_per_MiB through the driver, direct_ms_per_MiB (4 KiB writes),
// ratio, and the local mirror's share (local_ms_per_MiB); the same as
// processor time of this thread (the display, or the writes, alone):
// cpu_ms_per_MiB, direct_cpu_ms_per_MiB, local_cpu_ms_per_MiB.
void BM_MiBToCaller(benchmark::State& state) {
  const ScreenFile file;
  SocketPair pair;
  DrainingReader caller(pair.caller);
  HostSession session(MakeHeadlessConsole(), pair.door, state.range(0));
  HostSession local(MakeHeadlessConsole(), -1, 0);
  if (!session.opened()) return state.SkipWithError("the port did not open");
  state.SetLabel(DriverName(state.range(0)));
  double driverMs = 0, directMs = 0, localMs = 0;
  double driverCpu = 0, directCpu = 0, localCpu = 0;
  for (auto _ : state) {
    std::uint64_t before = caller.received();
    Clock::time_point start = Clock::now();
    double cpu = ThreadCpuMs();
    for (std::size_t at = 0; at < file.bytes.size(); at += 4096) {
      const std::size_t length = std::min<std::size_t>(4096, file.bytes.size() - at);
      std::size_t sent = 0;
      while (sent < length) {
        ssize_t n = ::send(pair.door, file.bytes.data() + at + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) return state.SkipWithError("the direct write failed");
        sent += static_cast<std::size_t>(n);
      }
    }
    directCpu += ThreadCpuMs() - cpu;
    if (!caller.AwaitTotal(before + file.bytes.size())) {
      return state.SkipWithError("the caller did not get the direct writes");
    }
    directMs += MsSince(start);

    before = caller.received();
    start = Clock::now();
    cpu = ThreadCpuMs();
    session.Show(file.path);
    driverCpu += ThreadCpuMs() - cpu;
    if (!caller.AwaitTotal(before + file.bytes.size())) {
      return state.SkipWithError("the caller did not get the whole file");
    }
    driverMs += MsSince(start);

    start = Clock::now();
    cpu = ThreadCpuMs();
    local.Show(file.path);
    localCpu += ThreadCpuMs() - cpu;
    localMs += MsSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_MiB"] = driverMs / n;
  state.counters["direct_ms_per_MiB"] = directMs / n;
  state.counters["ratio"] = driverMs / directMs;
  state.counters["local_ms_per_MiB"] = localMs / n;
  state.counters["cpu_ms_per_MiB"] = driverCpu / n;
  state.counters["direct_cpu_ms_per_MiB"] = directCpu / n;
  state.counters["local_cpu_ms_per_MiB"] = localCpu / n;
}
BENCHMARK(BM_MiBToCaller)
    ->Arg(kFossilArg)
    ->Arg(kDigiArg)
    ->Arg(kInternalArg)
    ->ArgName("driver")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The same through a run traced into a file (DOOR_TRACE), emptied before
// every display: ms_per_MiB and the trace's size, trace_MiB_per_MiB. Beside
// it the figures without a trace are BM_MiBToCaller's of the same run.
void BM_MiBToCallerTraced(benchmark::State& state) {
  const ScreenFile file;
  const std::string trace = (file.folder.path() / "bench.trace").string();
  SocketPair pair;
  DrainingReader caller(pair.caller);
  HostSession session(MakeHeadlessConsole(), pair.door, state.range(0), trace);
  if (!session.opened()) return state.SkipWithError("the port did not open");
  state.SetLabel(DriverName(state.range(0)));
  double ms = 0, traceBytes = 0;
  for (auto _ : state) {
    std::filesystem::resize_file(trace, 0);
    const std::uint64_t before = caller.received();
    const Clock::time_point start = Clock::now();
    session.Show(file.path);
    if (!caller.AwaitTotal(before + file.bytes.size())) {
      return state.SkipWithError("the caller did not get the whole file");
    }
    ms += MsSince(start);
    traceBytes += static_cast<double>(std::filesystem::file_size(trace));
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_MiB"] = ms / n;
  state.counters["trace_MiB_per_MiB"] = traceBytes / n / kMiB;
}
BENCHMARK(BM_MiBToCallerTraced)
    ->Arg(kFossilArg)
    ->Arg(kDigiArg)
    ->Arg(kInternalArg)
    ->ArgName("driver")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The local ANSI interpreter alone, fed as a displayed file feeds it: one
// character per call.
void BM_AnsiInterpreterPerMiB(benchmark::State& state) {
  const std::string screen = AnsiScreen(kMiB);
  HostSession session(MakeHeadlessConsole(), -1, 0);
  Run& run = *session.run;
  double ms = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (char c : screen) AnsiWriteChar(run, static_cast<std::uint8_t>(c));
    ms += MsSince(start);
  }
  state.counters["ms_per_MiB"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnsiInterpreterPerMiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A pseudo-terminal whose terminal side is read away by a thread.
struct DrainedPty {
  DrainedPty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    reader = std::make_unique<DrainingReader>(master);
  }
  ~DrainedPty() {
    reader.reset();
    ::close(slave);
    ::close(master);
  }
  int master = -1;
  int slave = -1;
  std::unique_ptr<DrainingReader> reader;
};

// The file in a local session on a terminal: processor time of the door's
// thread per MiB (drawing included; the terminal's side reads in another
// thread). Beside it the same display on a headless console.
void BM_MiBLocalOnPty(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const ScreenFile file;
  DrainedPty pty;
  std::string error;
  std::unique_ptr<HostConsole> console = MakeTerminalConsole(pty.slave, "xterm-256color", error);
  if (!console) return state.SkipWithError(("no terminal console: " + error).c_str());
  HostSession session(std::move(console), -1, 0);
  HostSession headless(MakeHeadlessConsole(), -1, 0);
  double cpuMs = 0, headlessCpuMs = 0;
  for (auto _ : state) {
    double before = ThreadCpuMs();
    session.Show(file.path);
    cpuMs += ThreadCpuMs() - before;
    before = ThreadCpuMs();
    headless.Show(file.path);
    headlessCpuMs += ThreadCpuMs() - before;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_MiB"] = cpuMs / n;
  state.counters["headless_cpu_ms_per_MiB"] = headlessCpuMs / n;
  session.machine->console().Restore();
}
BENCHMARK(BM_MiBLocalOnPty)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace quorvix::bench
