/*
 * Fills the run's user table from a file of fixed-size records, whatever their layout. Blocks of
 * whole records are read in file order, and each record past the skipped ones goes through the
 * format's decode function, whose verdict adds it, passes over it or stops the load. The table is
 * cleared before reading and again after a broken record, so callers get a full list or none.
 */
#include "userbase/record_loader.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "run.h"

namespace quorvix {

namespace {

// How much one read takes: whole records, at least one.
constexpr std::size_t kBlockBytes = 64 * 1024;

[[noreturn]] void Overrun(Run& run) {
  Machine& machine = run.machine;
  machine.screen().ClearWindow();
  machine.ConsoleWriteLine("Internal Overrun!!!!! Program stoped.");
  machine.Delay(2000);
  machine.Halt(1);
}

std::string BrokenRecord(std::uint64_t index, const char* problem) {
  return "record " + std::to_string(index + 1) + ": " +
         (problem != nullptr && *problem != '\0' ? problem : "not a user record");
}

}  // namespace

std::string LoadRecords(Run& run, RecordFile& file, const RecordFormat& format) {
  UserTable& table = run.users;
  table.Clear();
  // Told by address, not by content: a copy of the format object would lose the signed counts, the
  // slot reset and the overrun.
  const bool remoteAccess = &format == &kRemoteAccessFormat;
  table.countsSigned = remoteAccess;
  const std::size_t recordSize = format.recordSize;
  // For records of 1016 bytes this gives 64 a block, 65024 bytes; a record larger than the block
  // size still gets a block of one.
  const std::size_t perBlock = std::max<std::size_t>(1, kBlockBytes / recordSize);
  std::vector<std::uint8_t> block(perBlock * recordSize);

  file.Seek(0);
  const std::uint64_t records = file.FileSize() / recordSize;
  std::string problem;
  for (std::uint64_t index = 0; index < records && problem.empty();) {
    const std::uint64_t wanted = std::min<std::uint64_t>(perBlock, records - index);
    const std::size_t got = file.BlockRead(block.data(), wanted * recordSize);
    // Fewer whole records than asked for: the file was cut meanwhile, and
    // what follows the last whole one is gone.
    const std::size_t whole = got / recordSize;
    for (std::size_t i = 0; i < whole; ++i, ++index) {
      if (index < format.firstUserRecord) continue;
      BaseUser user;
      const char* what = nullptr;
      const std::span<const std::uint8_t> record(block.data() + i * recordSize, recordSize);
      switch (format.decode(record, user, what)) {
        case RecordVerdict::kListed:
          // At the highest count further users are passed over, so the count cannot wrap to 0.
          if (table.userCount == std::numeric_limits<std::uint32_t>::max()) break;
          table.Add(user);
          break;
        case RecordVerdict::kLeftOut:
          table.resetSlotAfterLast = remoteAccess;
          break;
        case RecordVerdict::kBroken:
          problem = BrokenRecord(index, what);
          break;
      }
      // The break in the switch leaves only the switch; this one ends the block, and the outer
      // condition then ends the load.
      if (!problem.empty()) break;
      if (remoteAccess && table.userCount >= kUserOverrun) Overrun(run);
    }
    // Without this stop, a read that gives no whole record would leave index where it is and the
    // loop would never end.
    if (whole < wanted) break;
  }
  file.Close();
  if (!problem.empty()) table.Clear();
  return problem;
}

}  // namespace quorvix
