// Processor time used by a key wait in which nothing happens, on the real host
// machine with a headless console: the caller on a socket pair through the
// FOSSIL, whose key arrives only after a fixed stretch of real time. The wait
// should cost well under 1% of a core. (The built door at the list is
// measured from outside in built_door_bench.cpp.)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "bench_support.h"
#include "door/keys.h"
#include "host_session.h"
#include "platform/host/host_machine.h"
#include "run.h"

namespace quorvix::bench {
namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Arguments: seconds of waiting, status line on (1) or off (0).
void BM_IdleKeyWait(benchmark::State& state) {
  const auto waitSeconds = std::chrono::seconds(state.range(0));
  const bool statusLineOn = state.range(1) != 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::int64_t idleCalls = 0;
  for (auto _ : state) {
    SocketPair pair;
    HostSession session(MakeHeadlessConsole(), pair.door, kFossilArg);
    if (!session.opened()) return state.SkipWithError("the port did not open");
    HostMachine& machine = *session.machine;
    Run& run = *session.run;
    DoorSession& s = run.session;
    s.statusLineOn = statusLineOn;
    s.statusRedraw = true;
    s.timeLimitOn = true;
    s.timeLimitMargin = 1;
    s.minutesLeft = 60;
    TimeOfDay now = machine.GetTime();
    s.startHour = now.hour;
    s.startMinute = now.minute;
    s.startSecond = now.second;

    // The PC reports DOS 5 or later, so the wait gives its time away through
    // the multiplex interrupt.
    InterruptHandler multiplex = machine.GetIntVec(0x2F);
    machine.SetIntVec(0x2F, [&](Registers& r) {
      if (r.ax == 0x1680) ++idleCalls;
      multiplex(r);
    });

    const Clock::time_point start = Clock::now();
    std::thread caller([&] {
      std::this_thread::sleep_until(start + waitSeconds);
      [[maybe_unused]] ssize_t sent = ::write(pair.caller, "k", 1);
    });
    const double cpuBefore = ProcessCpuSeconds();
    std::uint8_t key = 0;
    WaitForKey(run, key);
    cpuSeconds += ProcessCpuSeconds() - cpuBefore;
    wallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    caller.join();
    if (key != 'k') state.SkipWithError("the wait ended without the caller's key");
  }
  state.counters["cpu_ms"] = cpuSeconds * 1000.0;
  state.counters["wall_ms"] = wallSeconds * 1000.0;
  state.counters["cpu_percent_of_core"] = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0;
  state.counters["idle_calls"] = static_cast<double>(idleCalls);
}
BENCHMARK(BM_IdleKeyWait)
    ->Args({10, 0})
    ->Args({10, 1})
    ->ArgNames({"seconds", "status"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::bench
