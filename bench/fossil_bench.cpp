// The FOSSIL path's cost per byte: a 1 MiB screen file shown to a caller
// through the door's FOSSIL driver and the PC's resident FOSSIL, beside the
// same file through a driver double that only stores the bytes. The fake
// machine here keeps no log of the software interrupts, as the host keeps none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "door/display_file.h"
#include "fakes/door_fixture.h"
#include "platform/text.h"

namespace quorvix::testing {
namespace {

class QuietMachine final : public FakeMachine {
 protected:
  void InterruptIssued(std::uint8_t, const Registers&) override {}
};

struct Session {
  QuietMachine machine;
  Run run{machine};
  RecordingPort port{&machine};
};

std::string Screen(std::size_t size) {
  const std::vector<std::string> pieces = {"\x1b[1;33m", Repeat(219, 12), "\x1b[0;35m",
                                           "User list ", "\x1b[44m",      Repeat(177, 20),
                                           "\x1b[0m",    "\x1b[12;40H",   "\r\n"};
  std::string screen;
  for (std::size_t i = 0; screen.size() < size; ++i) screen += pieces[i % pieces.size()];
  screen.resize(size);
  return screen;
}

void MakeRemote(Session& s) {
  s.run.session.localMode = false;
  s.run.session.comPort = 2;
  s.run.session.portInUse = true;
  s.run.session.graphicsMode = 3;
  s.run.session.statusRow = 25;
  s.machine.screen().SetWindow(1, 1, 80, 24);
}

void BM_DisplayFileThroughTheFossil(benchmark::State& state) {
  const std::string screen = Screen(1 << 20);
  Session fossil;
  MakeRemote(fossil);
  ScriptedLine& line = fossil.machine.WireLine(2);
  fossil.machine.LoadSerialResident(SerialResident::kFossil);
  fossil.run.serial.portDriver = kFossilDriver;
  PortOpen(fossil.run, 2);
  fossil.machine.WriteFile("big.ans", screen);
  Session stored;
  MakeRemote(stored);
  stored.port.Attach(stored.run);
  stored.machine.WriteFile("big.ans", screen);
  using Clock = std::chrono::steady_clock;
  Clock::duration fossilTime{}, storedTime{};
  for (auto _ : state) {
    line.sent.clear();
    stored.port.sent.clear();
    Clock::time_point t0 = Clock::now();
    DisplayFile(fossil.run, "C:\\BIG.ANS");
    Clock::time_point t1 = Clock::now();
    DisplayFile(stored.run, "C:\\BIG.ANS");
    Clock::time_point t2 = Clock::now();
    fossilTime += t1 - t0;
    storedTime += t2 - t1;
    if (line.sent.size() + 4096 < screen.size()) state.SkipWithError("the file did not go out");
  }
  const double bytes = static_cast<double>(state.iterations() * screen.size());
  state.counters["ns_per_byte_fossil"] =
      std::chrono::duration<double, std::nano>(fossilTime).count() / bytes;
  state.counters["ns_per_byte_double"] =
      std::chrono::duration<double, std::nano>(storedTime).count() / bytes;
  state.counters["line_writes_per_MiB"] =
      static_cast<double>(line.sendCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayFileThroughTheFossil)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::testing
