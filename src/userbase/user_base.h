// The BBS's user base: found in the user folder (the first argument) by its
// files, or named by quorvix.ctl's USERBASE, and loaded into the list's table.
//
// Without USERBASE (or with AUTO) the first of these names, in any case of
// letters, decides: USERS.BBS (RemoteAccess), user.tab (Synchronet 3.20 and
// later), user.dat (Synchronet 3.19 and older), users.dat (Mystic),
// user.sqlite3 (ENiGMA½), user.lst (WWIV), USER.BBS (Maximus, either
// layout), USERS.DAT (Renegade). Mystic's and Renegade's files are one name
// when case does not count: what their first records hold tells them apart.
// An empty file is an empty base.
#pragma once

#include <string>

namespace quorvix {

struct Run;

// The text the door shows when no user base can be listed.
inline constexpr const char* kNoUserFile =
    "USERS.BBS not found or Path incorrect. Inform your Sysop";

// Finds and loads the base into run.users. Gives an empty text when the list
// can be shown, else the line to show instead: the missing-user-file text, or
// which file is wrong and how. The USERS.BBS overrun ends the program in here.
std::string LoadUserBase(Run& run);

}  // namespace quorvix
