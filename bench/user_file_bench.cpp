// Loading USERS.BBS: 698 kept users among dropped ones, the most a load keeps.
#include <benchmark/benchmark.h>

#include "fakes/fake_machine.h"
#include "run.h"
#include "userbase/record_loader.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

using tools::BuildUsersBbs;
using tools::UserRecord;

namespace {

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
    Run run(machine);
    RecordFile file(machine);
    if (file.Reset("C:\\USERS.BBS") != 0) state.SkipWithError("no user file");
    LoadRecords(run, file, kRemoteAccessFormat);
    benchmark::DoNotOptimize(run.users.userCount);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["records"] = static_cast<double>(bytes.size() / kRemoteAccessFormat.recordSize);
}
BENCHMARK(BM_LoadUsers698)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvix::testing
