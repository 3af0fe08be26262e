// The list screen's cost: one full page redraw with a full user table, and a
// megabyte screen file shown to a caller through the recording port double
// and through the FOSSIL.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "door/display_file.h"
#include "fakes/door_fixture.h"
#include "lister/list_page.h"
#include "platform/pc/fossil_resident.h"

namespace quorvix::testing {
namespace {

using bench::AnsiScreen;

// 698 users, the most a load keeps, with counts of every width.
void FillUsers(Run& run) {
  run.users.Clear();
  run.users.countsSigned = true;
  for (std::uint32_t i = 1; i <= 698; ++i) {
    BaseUser user;
    user.handle = "Caller number " + std::to_string(i) + " of the board";
    user.location = "Somewhere near " + std::to_string(i);
    user.calls = i * 37;
    user.uploads = i * i;
    user.downloads = i * 3;
    run.users.Add(user);
  }
}

// One redraw of the 17 rows from a top row in the middle of the table, as the
// list does after every key.
void BM_ListPageRedraw(benchmark::State& state) {
  DoorFixture f;
  f.MakeRemote();
  FillUsers(f.run);
  f.run.list.topIndex = 300;
  std::size_t bytes = 0;
  for (auto _ : state) {
    f.port.sent.clear();
    DrawUserPage(f.run);
    bytes = f.port.sent.size();
    benchmark::DoNotOptimize(f.port.sent.data());
  }
  state.counters["bytes_per_redraw"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ListPageRedraw)->Unit(benchmark::kMicrosecond);

void BM_DisplayFileOneMegabyte(benchmark::State& state) {
  DoorFixture f;
  f.MakeRemote();
  const std::string screen = AnsiScreen(1 << 20);
  f.machine.WriteFile("screens/big.ans", screen);
  f.port.sent.reserve(screen.size() + 64);
  for (auto _ : state) {
    f.port.sent.clear();
    DisplayFile(f.run, "C:\\SCREENS\\BIG.ANS");
    if (f.port.sent.size() < screen.size()) state.SkipWithError("the file was not shown whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(screen.size()));
}
BENCHMARK(BM_DisplayFileOneMegabyte)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

Clock::duration TimedDisplay(Run& run) {
  Clock::time_point start = Clock::now();
  DisplayFile(run, "C:\\SCREENS\\BIG.ANS");
  return Clock::now() - start;
}

double NanosecondsPerByte(Clock::duration total, const benchmark::State& state, std::size_t bytes) {
  return std::chrono::duration<double, std::nano>(total).count() /
         static_cast<double>(state.iterations() * bytes);
}

// The share of the time per byte spent in the port path: the same file shown
// in a remote and in a local session (no port path at all), one after the other.
void BM_DisplayFilePortShare(benchmark::State& state) {
  const std::string screen = AnsiScreen(1 << 20);
  DoorFixture remote;
  remote.MakeRemote();
  remote.machine.WriteFile("screens/big.ans", screen);
  remote.port.sent.reserve(screen.size() + 64);
  DoorFixture local;
  local.machine.WriteFile("screens/big.ans", screen);
  Clock::duration remoteTime{}, localTime{};
  for (auto _ : state) {
    remote.port.sent.clear();
    remoteTime += TimedDisplay(remote.run);
    localTime += TimedDisplay(local.run);
  }
  double perByteRemote = NanosecondsPerByte(remoteTime, state, screen.size());
  double perByteLocal = NanosecondsPerByte(localTime, state, screen.size());
  state.counters["ns_per_byte_remote"] = perByteRemote;
  state.counters["ns_per_byte_local"] = perByteLocal;
  state.counters["port_path_share"] = (perByteRemote - perByteLocal) / perByteRemote;
}
BENCHMARK(BM_DisplayFilePortShare)->Unit(benchmark::kMillisecond);

// The same file through the door's FOSSIL driver and the PC's resident FOSSIL
// to a scripted line, beside the recording double: what the two software
// interrupts a byte (status, send) and the FOSSIL's buffers cost.
void BM_DisplayFileThroughTheFossil(benchmark::State& state) {
  const std::string screen = AnsiScreen(1 << 20);
  DoorFixture fossil;
  fossil.machine.set_logInterrupts(false);  // the host keeps no log
  ScriptedLine& line = fossil.MakeRemoteOnFossil();
  fossil.machine.WriteFile("screens/big.ans", screen);
  DoorFixture stored;
  stored.MakeRemote();
  stored.machine.WriteFile("screens/big.ans", screen);
  Clock::duration fossilTime{}, storedTime{};
  for (auto _ : state) {
    line.sent.clear();
    stored.port.sent.clear();
    fossilTime += TimedDisplay(fossil.run);
    storedTime += TimedDisplay(stored.run);
    if (line.sent.size() + FossilResident::kTransmitBufferSize < screen.size()) {
      state.SkipWithError("the file did not reach the line");
    }
  }
  state.counters["ns_per_byte_fossil"] = NanosecondsPerByte(fossilTime, state, screen.size());
  state.counters["ns_per_byte_double"] = NanosecondsPerByte(storedTime, state, screen.size());
  state.counters["line_writes_per_MiB"] =
      static_cast<double>(line.sendCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayFileThroughTheFossil)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::testing
