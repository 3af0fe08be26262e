// The user bases kept as files of fixed-size records: how one record of each
// kind reads, and how a file tells which layout it holds.
//
// A decoder only looks at the bytes it is given: no file, no machine, no run.
// The loader (user_base.h) reads a file a block of records at a time, hands
// each record to its kind's decoder and keeps the five fields of the users
// the list shows, so memory follows what the list shows, not the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/text.h"

namespace quorvix {

// The five fields the list shows of one user. Counts are numbers of files.
struct BaseUser {
  Text<35> handle;
  Text<25> location;
  std::uint32_t calls = 0;
  std::uint32_t uploads = 0;
  std::uint32_t downloads = 0;
};

enum class RecordVerdict : std::uint8_t {
  kListed,   // a user who can call: `user` holds what the list shows
  kLeftOut,  // deleted, inactive, disabled, locked out, hidden, or an empty slot
  kBroken,   // no record of this kind: `problem` says what is wrong with it
};

struct RecordFormat {
  const char* kindName;  // for messages: "Mystic", "Synchronet 3.19" ...
  std::size_t recordSize;
  // Records before this one hold no user (WWIV's and Renegade's record 0).
  std::uint32_t firstUserRecord;
  // `record` is exactly recordSize bytes. On kBroken, `problem` is set to a
  // short text without the file's name ("the alias field holds no ETX").
  RecordVerdict (*decode)(std::span<const std::uint8_t> record, BaseUser& user,
                          const char*& problem);
};

extern const RecordFormat kRemoteAccessFormat;   // USERS.BBS; its counts are signed 32-bit
extern const RecordFormat kSynchronetTabFormat;  // user.tab, 3.20 and later
extern const RecordFormat kSynchronetDatFormat;  // user.dat, 3.19 and older
extern const RecordFormat kMysticFormat;         // users.dat
extern const RecordFormat kWwivFormat;           // user.lst
extern const RecordFormat kMaximusDosFormat;     // USER.BBS, packed DOS/OS2 layout
extern const RecordFormat kMaximusUnixFormat;    // user.bbs, the Unix port's layout
extern const RecordFormat kRenegadeFormat;       // USERS.DAT

// What the first bytes of a file (up to the first two records' worth of
// each layout, fewer when the file is shorter) say about its kind. Used to
// tell Mystic's users.dat from Renegade's USERS.DAT, which are one name when
// case does not count, and Maximus's two layouts, which share one name.
enum class HeadFit : std::uint8_t { kNo, kYes };
HeadFit MysticHeadFits(std::span<const std::uint8_t> head, std::uint64_t fileSize);
HeadFit RenegadeHeadFits(std::span<const std::uint8_t> head, std::uint64_t fileSize);
// The Maximus layout whose record length byte stands where the first record
// has it; null when neither does, or when both do and the head cannot tell
// them apart.
const RecordFormat* MaximusFormatOf(std::span<const std::uint8_t> head);

}  // namespace quorvix
