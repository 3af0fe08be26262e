// The caller's key stream into the list screen and its search line: a table
// of users of every width, a background screen, the text lines, and the
// fuzz bytes as what the caller types, followed by Return, ESC and ESC so
// that every state ends (a search line ends only on Return). The first byte
// spaces the caller's bytes in time (0, 30, 60 or 90 ms apart), so that key
// sequences arrive whole or broken by the wait after an ESC. The files are in
// memory.
//
// The list must return, never wait for more than it was given, and never
// write column 80 of its rows on the local screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/door_fixture.h"
#include "fuzz_checks.h"
#include "lister/list_screen.h"
#include "userbase/record_loader.h"
#include "users_bbs_writer.h"

namespace {

using quorvix::fuzz::Require;
using quorvix::testing::DoorFixture;
using quorvix::testing::FileStore;
using quorvix::testing::ScriptExhausted;
using quorvix::tools::UserRecord;

constexpr std::string_view kEnd = "\r\x1b\x1b";
constexpr std::string_view kBackground = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[1;36m  The user list\x1b[0m";

// Forty users, some at the widest their fields and counts go, so that
// scrolling and searching have somewhere to go.
const std::string& UsersBbs() {
  static const std::string file = [] {
    std::vector<UserRecord> users;
    for (int i = 1; i <= 40; ++i) {
      const std::string n = std::to_string(i);
      users.push_back(UserRecord{.alias = (i % 7 == 0 ? std::string(35, 'W') : "Caller " + n),
                                 .location = (i % 5 == 0 ? std::string(25, 'L') : "Town " + n),
                                 .calls = i % 3 == 0 ? -2147483647 - 1 : i * 1000,
                                 .uploads = i % 4 == 0 ? 2147483647 : i * 97,
                                 .downloads = i % 6 == 0 ? -1 : i});
    }
    users.push_back(UserRecord{.alias = "Gone", .deleted = true});
    return quorvix::tools::BuildUsersBbs(users);
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  DoorFixture f(FileStore::kMemory);
  f.MakeRemote();
  f.machine.set_idleLimitMs(60'000);
  f.machine.WriteFile("users.bbs", UsersBbs());
  f.machine.WriteFile("screens/quorvix.ans", kBackground);
  f.run.paths.screenDir = "C:\\SCREENS\\";
  f.run.textLines.lines[1] = "Search by (H)andle or (L)ocation?";
  f.run.textLines.lines[2] = "Handle starts with ....: ";
  f.run.textLines.lines[3] = "Location starts with ....: ";
  f.run.textLines.lines[4] = "Y=down A=up S=search ESC=quit";
  quorvix::RecordFile users(f.machine);
  Require(users.Reset("C:\\USERS.BBS") == quorvix::kDosOk);
  Require(quorvix::LoadRecords(f.run, users, quorvix::kRemoteAccessFormat).empty());

  // After the background screen is shown, which would take them otherwise.
  const std::uint64_t gapMs = 30u * (data[0] % 4);
  std::string keys(quorvix::fuzz::Bytes(data + 1, size - 1));
  keys += kEnd;
  std::uint64_t at = f.machine.nowMs() + 1000;
  if (gapMs == 0) {
    f.port.PushInputAt(at, keys);
  } else {
    for (char c : keys) {
      f.port.PushInputAt(at, std::string(1, c));
      at += gapMs;
    }
  }

  int exitCode = 0;
  try {
    exitCode = f.machine.RunToEnd([&] { quorvix::ShowUserList(f.run); });
  } catch (const ScriptExhausted&) {
    Require(false);  // the list waited for a key after the end it was given
  }
  Require(exitCode == -1);
  quorvix::fuzz::RequireListRowsShortOfColumn80(f.machine.screen());
  return 0;
}
