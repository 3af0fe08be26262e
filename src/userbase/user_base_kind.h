// The kinds of user base the door reads, as quorvix.ctl's USERBASE names them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvix {

enum class UserBaseKind : std::uint8_t {
  kAuto,          // found by the files in the user folder
  kRemoteAccess,  // USERS.BBS
  kSynchronet,    // user.tab, or user.dat of 3.19 and older
  kMystic,        // users.dat
  kEnigma,        // user.sqlite3
  kWwiv,          // user.lst
  kMaximus,       // USER.BBS, either layout
  kRenegade,      // USERS.DAT
};

// The kind a USERBASE word names (already in upper case); none for another word.
std::optional<UserBaseKind> UserBaseKindOf(std::string_view word);

}  // namespace quorvix
