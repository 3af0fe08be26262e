// The key test a displayed file makes between every two characters, on the
// host machine with the sysop's console on a terminal: a MiB of key tests,
// beside the same number of looks at the console itself (a read() each,
// which is what every key test cost before it was limited to one look a
// millisecond).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/host_machine.h"
#include "platform/host/terminal_console.h"

namespace quorvix {
namespace {

constexpr int kKeyTests = 1 << 20;

// A pseudo-terminal for the console; what it draws is read away.
struct Terminal {
  Terminal() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    ::close(slave);
    ::close(master);
  }
  std::unique_ptr<HostConsole> Console() {
    std::string error;
    std::unique_ptr<HostConsole> console = MakeTerminalConsole(slave, "xterm-256color", error);
    Drain();
    return console;
  }
  void Drain() {
    char buffer[65536];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  }
  int master = -1;
  int slave = -1;
};

double MsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One iteration: a MiB of key tests through the host machine. Beside it, in
// the counters: the same through the console itself, and the ratio.
void BM_KeyTestsPerMiB(benchmark::State& state) {
  Terminal terminal;
  double eachTimeMs = 0;
  {
    std::unique_ptr<HostConsole> console = terminal.Console();
    eachTimeMs = MsOf([&] {
      for (int i = 0; i < kKeyTests; ++i) benchmark::DoNotOptimize(console->KeyPressed());
    });
    console->Restore();
  }
  HostMachine machine({}, terminal.Console());
  machine.Render();
  terminal.Drain();
  double machineMs = 0;
  for (auto _ : state) {
    machineMs += MsOf([&] {
      for (int i = 0; i < kKeyTests; ++i) benchmark::DoNotOptimize(machine.KeyPressed());
    });
  }
  machineMs /= static_cast<double>(state.iterations());
  state.counters["host_machine_ms"] = machineMs;
  state.counters["console_each_time_ms"] = eachTimeMs;
  state.counters["ratio"] = eachTimeMs / machineMs;
}
BENCHMARK(BM_KeyTestsPerMiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix
