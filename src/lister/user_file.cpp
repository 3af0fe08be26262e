#include "lister/user_file.h"

#include <array>

#include "run.h"

namespace quorvix {

namespace {

// Where the five listed values and the two drop tests lie in a record.
constexpr std::size_t kLocationOffset = 36;  // length byte and 25 characters
constexpr std::size_t kAliasOffset = 266;    // length byte and 35 characters
constexpr std::size_t kAttributeOffset = 434;
constexpr std::size_t kAttribute2Offset = 435;
constexpr std::size_t kCallsOffset = 456;
constexpr std::size_t kUploadsOffset = 460;
constexpr std::size_t kDownloadsOffset = 464;

constexpr std::uint8_t kDeletedBit = 0x01;  // attribute byte 1
constexpr std::uint8_t kHiddenBit = 0x08;   // attribute byte 2

std::int32_t ReadInt32(const std::uint8_t* p) {
  std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                       (static_cast<std::uint32_t>(p[2]) << 16) |
                       (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(bits);
}

// A length byte above the field's capacity is cut to the capacity.
template <std::size_t Capacity>
Text<Capacity> ReadLengthText(const std::uint8_t* p) {
  std::size_t length = p[0] > Capacity ? Capacity : p[0];
  return Text<Capacity>(std::string_view(reinterpret_cast<const char*>(p + 1), length));
}

void ResetSlot(UserSlot& slot) {
  slot = UserSlot{};
  slot.userAlias = " ";
  slot.userLocation = " ";
}

}  // namespace

const UserSlot& UserTable::Slot(std::uint32_t n) const {
  static const UserSlot kEmpty{};
  return (n >= 1 && n <= kUserSlots) ? slots[n] : kEmpty;
}

void LoadUsers(Run& run, RecordFile& file) {
  UserTable& table = run.users;
  table.userCount = 1;
  std::array<std::uint8_t, kUserRecordSize> record{};
  // The size is taken once: users the BBS adds while the door reads are not
  // listed, and a file that keeps growing cannot hold the door here.
  const std::uint64_t size = file.FileSize();
  // A partial last record is treated as absent.
  while (file.FilePos() + kUserRecordSize <= size) {
    const std::uint64_t start = file.FilePos();
    // A file cut short meanwhile (the BBS packed it) ends where its data
    // ends: the buffer still holds the record before, which must not count again.
    if (file.BlockRead(record.data(), record.size()) < record.size()) break;
    file.Seek(start + kUserRecordSize);

    UserSlot& slot = table.slots[table.userCount];
    slot.userLocation = ReadLengthText<25>(&record[kLocationOffset]);
    slot.userAlias = ReadLengthText<35>(&record[kAliasOffset]);
    slot.userCalls = ReadInt32(&record[kCallsOffset]);
    slot.userUploads = ReadInt32(&record[kUploadsOffset]);
    slot.userDownloads = ReadInt32(&record[kDownloadsOffset]);

    bool dropped = (record[kAttributeOffset] & kDeletedBit) != 0 ||
                   (record[kAttribute2Offset] & kHiddenBit) != 0;
    if (dropped) {
      ResetSlot(slot);
    } else {
      ++table.userCount;
    }
    if (table.userCount >= kUserOverrun) {
      Machine& machine = run.machine;
      machine.screen().ClearWindow();
      machine.ConsoleWriteLine("Internal Overrun!!!!! Program stoped.");
      machine.Delay(2000);
      machine.Halt(1);
    }
  }
  file.Close();
}

}  // namespace quorvix
