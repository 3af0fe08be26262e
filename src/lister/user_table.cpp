/*
 * Keeps the listed users in a deque and answers lookups numbered from 1 by reference, with shared
 * constant slots standing in for numbers that have no user.
 */
#include "lister/user_table.h"

namespace quorvix {

namespace {

const BaseUser kEmptySlot{};

BaseUser ResetSlot() {
  BaseUser slot;
  slot.handle = " ";
  slot.location = " ";
  return slot;
}
const BaseUser kResetSlot = ResetSlot();

}  // namespace

void UserTable::Clear() {
  users.clear();
  userCount = 1;
  countsSigned = false;
  resetSlotAfterLast = false;
}

void UserTable::Add(const BaseUser& user) {
  users.push_back(user);
  userCount = static_cast<std::uint32_t>(users.size() + 1);
  // The mark described the slot this user now fills.
  resetSlotAfterLast = false;
}

const BaseUser& UserTable::Slot(std::uint32_t n) const {
  if (n >= 1 && n <= users.size()) return users[n - 1];
  // With 3 users kept, slot 4 can read as blanks; slot 5 is empty.
  if (resetSlotAfterLast && n == users.size() + 1) return kResetSlot;
  return kEmptySlot;
}

}  // namespace quorvix
