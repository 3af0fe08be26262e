// Loads arbitrary bytes as USERS.BBS and draws pages of what was kept. The
// first two bytes give a number of records (below 800, so the table can
// overrun), the third the length of a cut record after them; the file is
// that long, the rest of the input repeated over it. The files are in memory.
//
// The loader must keep exactly the records that are neither deleted nor
// hidden, or end with code 1 once they overrun the table; no page drawn from
// what it kept may reach column 80 of the list rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/door_fixture.h"
#include "fuzz_checks.h"
#include "lister/list_page.h"
#include "userbase/record_loader.h"

namespace {

using quorvix::fuzz::Require;
using quorvix::testing::DoorFixture;
using quorvix::testing::FileStore;

constexpr std::size_t kMostRecords = 800;
constexpr std::size_t kRecordSize = 1016;
constexpr std::size_t kDeletedAt = 434;  // bit 0
constexpr std::size_t kHiddenAt = 435;   // bit 3

std::string FileFrom(const std::uint8_t* data, std::size_t size) {
  const std::size_t records = (data[0] | (data[1] << 8)) % kMostRecords;
  const std::size_t length = records * kRecordSize + data[2];
  const std::string_view pattern = quorvix::fuzz::Bytes(data + 3, size - 3);
  if (pattern.empty()) return std::string(length, '\0');
  // Doubling keeps the repeats in step and costs a few copies, not one step a byte.
  std::string file(pattern);
  file.reserve(length);  // the copies below never move the bytes they copy from
  while (file.size() * 2 <= length) file += file;
  file += std::string_view(file).substr(0, length - std::min(length, file.size()));
  file.resize(length);
  return file;
}

std::size_t KeptRecords(const std::string& file) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize) {
    const bool deleted = (file[at + kDeletedAt] & 0x01) != 0;
    const bool hidden = (file[at + kHiddenAt] & 0x08) != 0;
    if (!deleted && !hidden) ++kept;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string file = FileFrom(data, size);
  DoorFixture f(FileStore::kMemory);
  f.machine.WriteFile("users.bbs", file);
  quorvix::RecordFile users(f.machine);
  Require(users.Reset("C:\\USERS.BBS") == quorvix::kDosOk);
  std::string problem;
  const int exitCode = f.machine.RunToEnd(
      [&] { problem = quorvix::LoadRecords(f.run, users, quorvix::kRemoteAccessFormat); });

  const std::size_t kept = KeptRecords(file);
  if (kept + 1 >= quorvix::kUserOverrun) {
    Require(exitCode == 1);
    return 0;
  }
  Require(exitCode == -1);
  Require(problem.empty());
  Require(f.run.users.userCount == kept + 1);

  // The first page, the last one, and one from a row past the end.
  f.machine.screen().ClearWindow();
  for (std::size_t top : {std::size_t{1}, kept > 16 ? kept - 16 : 1, kept + 5}) {
    f.run.list.topIndex = static_cast<std::uint32_t>(top);
    quorvix::DrawUserPage(f.run);
    quorvix::fuzz::RequireListRowsShortOfColumn80(f.machine.screen());
  }
  return 0;
}
