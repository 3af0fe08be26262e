// Loading USERS.BBS: 698 kept users among dropped ones, the most a load
// keeps; and 100,000 users of each other package's base of fixed records.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "fakes/fake_machine.h"
#include "run.h"
#include "userbase/record_loader.h"
#include "userbase/user_base.h"
#include "userbase_writers.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

using tools::BuildUsersBbs;
using tools::UserRecord;

namespace {

// Builds the image with 1,071 records: 698 ordinary ones, 233 deleted (every i divisible by 3) and
// 140 hidden (every i divisible by 5). The extras are spread through the file, so the loader meets
// them all along; i = 15 adds one of each after its user.
std::string FullUserFile() {
  std::vector<UserRecord> users;
  for (int i = 0; i < 698; ++i) {
    users.push_back(UserRecord{.alias = "User number " + std::to_string(i),
                               .location = "Somewhere " + std::to_string(i),
                               .calls = i,
                               .uploads = i * 3,
                               .downloads = i * 7});
    if (i % 3 == 0) users.push_back(UserRecord{.alias = "Gone", .deleted = true});
    if (i % 5 == 0) users.push_back(UserRecord{.alias = "Shy", .hidden = true});
  }
  return BuildUsersBbs(users);
}

void BM_LoadUsers698(benchmark::State& state) {
  FakeMachine machine;
  std::string bytes = FullUserFile();
  machine.WriteFile("users.bbs", bytes);
  for (auto _ : state) {
    // A new Run in each pass starts the load from an unused user table; building it is part of the
    // measured time.
    Run run(machine);
    RecordFile file(machine);
    if (file.Reset("C:\\USERS.BBS") != 0) state.SkipWithError("no user file");
    LoadRecords(run, file, kRemoteAccessFormat);
    benchmark::DoNotOptimize(run.users.userCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  // Deleted and hidden records count here too, since the figure comes from the file's length and
  // not from the users kept.
  state.counters["records"] = static_cast<double>(bytes.size() / kRemoteAccessFormat.recordSize);
}
BENCHMARK(BM_LoadUsers698)->Unit(benchmark::kMicrosecond);

// 100,000 users of each other package's base through the loader and its
// decoder, on the fake machine's disk: the load alone, without the door.
void BM_LoadBase100k(benchmark::State& state) {
  // The benchmark's argument is the enumerator's number, so the range registered below must match
  // the values of RecordBase.
  const auto base = static_cast<tools::RecordBase>(state.range(0));
  std::vector<tools::ListUser> users;
  for (std::uint32_t i = 1; i <= 100'000; ++i) {
    users.push_back({.handle = "Caller number " + std::to_string(i),
                     .location = "Somewhere near " + std::to_string(i % 97),
                     .calls = i * 37,
                     .uploads = i % 70000,
                     .downloads = i * 3});
  }
  FakeMachine machine;
  machine.WriteFile("base/" + std::string(tools::FileNameOf(base)),
                    tools::BuildRecordBase(base, users));
  Run run(machine);
  // The same folder as "base/" above, as the door names it; LoadUserBase gets the place to look
  // only through this path.
  run.paths.userDir = "C:\\BASE\\";
  for (auto _ : state) {
    // An empty result means the base was listed; other text is the problem.
    if (!LoadUserBase(run).empty()) state.SkipWithError("not listed");
    benchmark::DoNotOptimize(run.users.userCount);
  }
  state.SetLabel(tools::FileNameOf(base));
  // userCount is one more than the users listed, so a full load reports 100,000.
  state.counters["users"] = static_cast<double>(run.users.userCount - 1);
}
// DenseRange includes both ends, which makes seven runs, one for each base from 0 to 6.
BENCHMARK(BM_LoadBase100k)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// ENiGMA's database of 700 or 100,000 users through SQLite.
void BM_LoadEnigma(benchmark::State& state) {
  std::vector<tools::ListUser> users;
  for (std::int64_t i = 1; i <= state.range(0); ++i) {
    users.push_back({.handle = "Caller number " + std::to_string(i),
                     .location = "Somewhere near " + std::to_string(i % 97)});
  }
  FakeMachine machine;
  // The database is written through a host path and not through WriteFile, and SQLite does not
  // create missing folders.
  std::filesystem::create_directories(machine.root() / "base");
  tools::WriteEnigmaBase((machine.root() / "base" / "user.sqlite3").string(), users);
  Run run(machine);
  run.paths.userDir = "C:\\BASE\\";
  for (auto _ : state) {
    if (!LoadUserBase(run).empty()) state.SkipWithError("not listed");
    benchmark::DoNotOptimize(run.users.userCount);
  }
  state.counters["users"] = static_cast<double>(run.users.userCount - 1);
}
BENCHMARK(BM_LoadEnigma)->Arg(700)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix::testing
