// ENiGMA½'s user base: the SQLite database user.sqlite3 of its db/ folder.
#pragma once

#include <string>

namespace quorvix {

struct Run;

// Reads the database at the host path into run.users through the machine's
// SQLite: the active accounts (account_status 2), by user id, each with its
// user_name, location, login_count, ul_total_count and dl_total_count; the
// texts turned from UTF-8 into code page 437. Gives an empty text, or what is
// wrong with the file in a few words on one line, with the table emptied.
std::string LoadEnigmaBase(Run& run, const std::string& hostPath);

}  // namespace quorvix
