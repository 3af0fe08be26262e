// The BBS's user file USERS.BBS and the table of users the list shows.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dos_files.h"
#include "platform/text.h"

namespace quorvix {

struct Run;

inline constexpr std::size_t kUserRecordSize = 1016;
inline constexpr std::uint16_t kUserSlots = 700;
// Storing the user that takes userCount to this value overruns the table.
inline constexpr std::uint16_t kUserOverrun = 700;

struct UserSlot {
  Text<35> userAlias;
  Text<25> userLocation;
  std::int32_t userCalls = 0;
  std::int32_t userUploads = 0;
  std::int32_t userDownloads = 0;
};

struct UserTable {
  // Slots 1 to 700; index 0 is never used.
  std::array<UserSlot, kUserSlots + 1> slots{};
  // The next free slot: one more than the number of users kept.
  std::uint16_t userCount = 0;

  // Slot n, or an empty slot when n lies outside 1 to 700.
  const UserSlot& Slot(std::uint32_t n) const;
};

// Reads the open user file from its start to its end into run.users and closes it.
// Ends the program with exit code 1 when the table overruns.
void LoadUsers(Run& run, RecordFile& file);

}  // namespace quorvix
