// Loads a user base of fixed-size records into the list's table.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"
#include "userbase/record_formats.h"

namespace quorvix {

struct Run;

// USERS.BBS's table holds 700 slots: storing the user that takes userCount
// to this value ends the door (exit code 1), even with no record after it.
inline constexpr std::uint32_t kUserOverrun = 700;

// Reads the open file from its start into run.users, a block of records at
// a time, and closes it. The size is taken once: records the BBS adds
// meanwhile are not listed, a partial record at the end is left out, and a
// file cut short meanwhile ends where its data ends. Every record is handed
// to the format's decoder; only the five fields of listed users are kept.
//
// USERS.BBS keeps its own rules: signed counts, the slot reset after a
// dropped last record, and the overrun, which ends the program in here.
// Gives an empty text, or what is wrong ("record 3: ..."), with the table
// emptied: a base with a broken record is listed not at all.
std::string LoadRecords(Run& run, RecordFile& file, const RecordFormat& format);

}  // namespace quorvix
