// The table of users the list shows: the five fields of each listed user, in
// the base's order, and nothing else of their records.
#pragma once

#include <cstdint>
#include <deque>

#include "userbase/record_formats.h"

namespace quorvix {

struct UserTable {
  // Slot n is users[n - 1]. Blocks of slots: the table grows without ever
  // moving what it holds, so a large base needs no second copy while it loads.
  std::deque<BaseUser> users;
  // The next free slot: one more than the number of users kept; 0 before a load.
  std::uint32_t userCount = 0;
  // USERS.BBS keeps its counts as signed 32-bit numbers; the other bases
  // keep numbers of files, which are never negative.
  bool countsSigned = false;
  // USERS.BBS: the record after the last listed user was left out, which
  // leaves the slot after that user holding one blank in each text.
  bool resetSlotAfterLast = false;

  // Empties the table for a load: no users, userCount 1.
  void Clear();
  // Stores a user in the next free slot.
  void Add(const BaseUser& user);
  // Slot n (from 1), or an empty slot past the users kept.
  const BaseUser& Slot(std::uint32_t n) const;
  // A count of a slot as the list shows it.
  std::int64_t Shown(std::uint32_t count) const {
    return countsSigned ? static_cast<std::int64_t>(static_cast<std::int32_t>(count)) : count;
  }
};

}  // namespace quorvix
