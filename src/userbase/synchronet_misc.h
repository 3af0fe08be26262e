// The MISC flags that both Synchronet user-record layouts keep.
#pragma once

#include <cstdint>

namespace quorvix::synchronet {

inline constexpr std::uint32_t kDeleted = 0x01;
inline constexpr std::uint32_t kInactive = 0x40;

// Synchronet keeps a deleted user's record, and its statistics, until the
// slot is reused; only MISC says that the user is gone.
inline bool CannotCall(std::uint32_t misc) {
  return (misc & (kDeleted | kInactive)) != 0;
}

}  // namespace quorvix::synchronet
