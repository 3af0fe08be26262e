// Processor time used by a key wait in which nothing happens, on the real host
// machine with a headless console: the caller's key arrives only after a fixed
// stretch of real time. The wait should cost well under 1% of a core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>

#include "door/keys.h"
#include "platform/host/host_machine.h"
#include "run.h"
#include "serial/port_driver.h"
#include "serial/port_switch.h"

namespace quorvix {
namespace {

using Clock = std::chrono::steady_clock;

// A line on which the caller types one key once the deadline has passed.
class LateKeyPort final : public PortDriver {
 public:
  explicit LateKeyPort(Clock::time_point deadline) : deadline_(deadline) {}
  bool Open(std::uint8_t) override { return true; }
  void SetSpeed(std::int32_t) override {}
  void SendByte(std::uint8_t) override {}
  std::uint8_t ReceiveByte() override { return DataWaiting() ? 'k' : 0; }
  bool Carrier() override { return true; }
  bool DataWaiting() override { return Clock::now() >= deadline_; }
  void DrainOutput() override {}
  void PurgeOutput() override {}
  void Close(std::uint8_t) override {}

 private:
  Clock::time_point deadline_;
};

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
    HostMachine machine({}, MakeHeadlessConsole());
    Run run(machine);
    DoorSession& s = run.session;
    s.localMode = false;
    s.statusRow = 25;
    s.statusLineOn = statusLineOn;
    s.statusRedraw = true;
    s.timeLimitOn = true;
    s.timeLimitMargin = 1;
    s.minutesLeft = 60;
    TimeOfDay now = machine.GetTime();
    s.startHour = now.hour;
    s.startMinute = now.minute;
    s.startSecond = now.second;
    machine.screen().SetWindow(1, 1, 80, 24);

    InterruptHandler dosIdle = machine.GetIntVec(0x28);
    machine.SetIntVec(0x28, [&](Registers& r) {
      ++idleCalls;
      dosIdle(r);
    });

    Clock::time_point start = Clock::now();
    LateKeyPort port(start + waitSeconds);
    InstallPortDriver(run, kInternalDriver, &port);
    run.serial.portDriver = kInternalDriver;

    double cpuBefore = ProcessCpuSeconds();
    std::uint8_t key = 0;
    WaitForKey(run, key);
    cpuSeconds += ProcessCpuSeconds() - cpuBefore;
    wallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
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
}  // namespace quorvix
