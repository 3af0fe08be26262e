// The list screen's cost: one full page redraw with a full user table, and a
// megabyte screen file shown to a caller through the recording port double.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "door/display_file.h"
#include "fakes/door_fixture.h"
#include "lister/list_page.h"

namespace quorvix::testing {
namespace {

// 698 users, the most a load keeps, with counts of every width.
void FillUsers(Run& run) {
  for (std::uint16_t i = 1; i <= 698; ++i) {
    UserSlot& slot = run.users.slots[i];
    slot.userAlias = "Caller number " + std::to_string(i) + " of the board";
    slot.userLocation = "Somewhere near " + std::to_string(i);
    slot.userCalls = i * 37;
    slot.userUploads = i * i;
    slot.userDownloads = i * 3;
  }
  run.users.userCount = 699;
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

// A megabyte of ANSI art: colour changes, cursor moves, block characters, line ends.
std::string AnsiScreen(std::size_t size) {
  const std::vector<std::string> pieces = {
      "\x1b[1;33m",    Repeat(219, 12), "\x1b[0;35m",  "User list ", "\x1b[44m",
      Repeat(177, 20), "\x1b[0m",       "\x1b[12;40H", "\x1b[3C",    "\r\n"};
  std::string screen;
  screen.reserve(size);
  for (std::size_t i = 0; screen.size() < size; ++i) screen += pieces[i % pieces.size()];
  screen.resize(size);
  return screen;
}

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
  using Clock = std::chrono::steady_clock;
  Clock::duration remoteTime{}, localTime{};
  for (auto _ : state) {
    remote.port.sent.clear();
    Clock::time_point t0 = Clock::now();
    DisplayFile(remote.run, "C:\\SCREENS\\BIG.ANS");
    Clock::time_point t1 = Clock::now();
    DisplayFile(local.run, "C:\\SCREENS\\BIG.ANS");
    Clock::time_point t2 = Clock::now();
    remoteTime += t1 - t0;
    localTime += t2 - t1;
  }
  double perByteRemote = std::chrono::duration<double, std::nano>(remoteTime).count() /
                         static_cast<double>(state.iterations() * screen.size());
  double perByteLocal = std::chrono::duration<double, std::nano>(localTime).count() /
                        static_cast<double>(state.iterations() * screen.size());
  state.counters["ns_per_byte_remote"] = perByteRemote;
  state.counters["ns_per_byte_local"] = perByteLocal;
  state.counters["port_path_share"] = (perByteRemote - perByteLocal) / perByteRemote;
}
BENCHMARK(BM_DisplayFilePortShare)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::testing
