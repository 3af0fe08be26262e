// Loads arbitrary bytes as ENiGMA's user.sqlite3, read by the system's SQLite
// as a database image in memory, and draws pages of what was listed.
//
// The reader lists at most the users the bytes can hold (each needs a row of
// the user table and one of account_status), or says in one line of text
// what is wrong with an empty table; every text fits its column, and no list
// row reaches column 80.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/door_fixture.h"
#include "fuzz_checks.h"
#include "lister/list_page.h"
#include "userbase/enigma_base.h"

namespace {

using quorvix::fuzz::Require;
using quorvix::testing::DoorFixture;
using quorvix::testing::FileStore;

// The fewest bytes a listed user takes: a row of each table, however small.
constexpr std::size_t kLeastBytesPerUser = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DoorFixture f(FileStore::kMemory);
  const std::string path = f.machine.WriteFile("user.sqlite3", quorvix::fuzz::Bytes(data, size));
  std::string problem;
  const int exitCode = f.machine.RunToEnd([&] { problem = quorvix::LoadEnigmaBase(f.run, path); });
  Require(exitCode == -1);

  const quorvix::UserTable& table = f.run.users;
  Require(table.userCount == table.users.size() + 1);
  if (!problem.empty()) {
    Require(table.users.empty());
    Require(problem.size() <= 50);
    for (char c : problem) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  Require(table.users.size() * kLeastBytesPerUser <= size);
  for (const quorvix::BaseUser& user : table.users) {
    Require(user.handle.size() <= decltype(user.handle)::capacity());
    Require(user.location.size() <= decltype(user.location)::capacity());
  }

  const std::size_t listed = table.users.size();
  f.machine.screen().ClearWindow();
  for (std::size_t top : {std::size_t{1}, listed > 16 ? listed - 16 : 1}) {
    f.run.list.topIndex = static_cast<std::uint32_t>(top);
    quorvix::DrawUserPage(f.run);
    quorvix::fuzz::RequireListRowsShortOfColumn80(f.machine.screen());
  }
  return 0;
}
