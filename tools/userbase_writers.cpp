/*
 * Turns one list of users into the user files of several BBS programs. For the record-based kinds,
 * BuildRecordBase appends one fixed-size record per user to a string, which the caller gets back;
 * most of these are filled at fixed offsets through Record. For ENiGMA, both WriteEnigmaBase
 * overloads feed a shared SQLite writer through a callback and write straight to a path. Deleted
 * users stay in the record files with their mark set, but are skipped when a ListUser list goes to
 * SQLite. SQLite errors surface as std::runtime_error.
 */
#include "userbase_writers.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace quorvix::tools {

namespace {

// Byte by byte into a record of zeros.
class Record {
 public:
  explicit Record(std::size_t size, char filler = '\0') : bytes_(size, filler) {}

  // Replaces as many bytes as it writes, so the record never changes size. Longer text is cut to
  // room; shorter text leaves the filler behind it. No terminator is written: a zero-ended field
  // needs a room one less than its width.
  void Text(std::size_t offset, std::string_view text, std::size_t room) {
    bytes_.replace(offset, std::min(text.size(), room), text.substr(0, room));
  }
  // A length byte, then up to most characters, so the field takes most + 1 bytes: Mystic's handle
  // at 8 with 30 characters ends right before the real name at 39.
  void Pascal(std::size_t offset, std::string_view text, std::size_t most) {
    const std::size_t length = std::min(text.size(), most);
    bytes_[offset] = static_cast<char>(length);
    Text(offset + 1, text, length);
  }
  void U8(std::size_t offset, std::uint8_t value) { bytes_[offset] = static_cast<char>(value); }
  // Low byte first. Larger values stop at the top instead of wrapping: 70000 is stored as 65535,
  // not as 4464.
  void U16(std::size_t offset, std::uint32_t value) {
    const auto cut = std::min<std::uint32_t>(value, 0xFFFF);
    U8(offset, static_cast<std::uint8_t>(cut));
    U8(offset + 1, static_cast<std::uint8_t>(cut >> 8));
  }
  // Low byte first and with no clipping: 0x01020304 is stored as 04 03 02 01.
  void U32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Every user joined on one day and called last on another.
constexpr std::uint16_t kDosDate = (46 << 9) | (12 << 5) | 24;  // 2026-12-24
constexpr std::uint16_t kDosTime = (21 << 11) | (30 << 5);      // 21:30
// The date is the high half, so U32 puts the time bytes first in the file. Maximus stores the two
// separately, date first, and cannot use this.
constexpr std::uint32_t kDosStamp = (static_cast<std::uint32_t>(kDosDate) << 16) | kDosTime;

// Each field is followed by a tab, the empty ones too, so an index here is the column a reader
// counts to. Handle and location must hold no tab, or the later columns shift.
std::string SynchronetTab(std::uint32_t number, const ListUser& user) {
  // The fields up to DLS, the last the list reads; the rest stay empty.
  std::vector<std::string> fields(46);
  fields[0] = std::to_string(number);
  fields[1] = user.handle;
  fields[9] = user.location;
  fields[16] = user.deleted ? "6923" : "6922";  // MISC, hex; bit 0 deleted
  fields[30] = "20261224T213000Z";
  fields[32] = std::to_string(user.calls);
  fields[43] = std::to_string(user.uploads);
  fields[45] = std::to_string(user.downloads);
  std::string line;
  for (const std::string& field : fields) line += field + "\t";
  // Tabs fill the line to 999 bytes, and the newline makes every record 1000, so user N starts at
  // (N - 1) * 1000. A longer line would be cut here.
  line.resize(999, '\t');
  return line + "\n";
}

std::string SynchronetDat(const ListUser& user) {
  // Unused room holds 0x03, not zero, so a short text ends at the first such byte. The line ends
  // are at fixed places; the last, at 832, closes the 834 bytes.
  Record record(834, '\x03');
  for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832}) {
    record.Text(at, "\r\n", 2);
  }
  record.Text(0, user.handle, 25);
  record.Text(276, user.location, 30);
  // 3.19 keeps its counts in 16 bits.
  const auto count = [](std::uint32_t value) {
    // The limit also keeps the number within its five characters: 100000 would otherwise be cut to
    // "10000", but becomes "65535".
    return std::to_string(std::min<std::uint32_t>(value, 0xFFFF));
  };
  record.Text(388, count(user.calls), 5);
  record.Text(455, count(user.uploads), 5);
  record.Text(470, count(user.downloads), 5);
  record.Text(538, user.deleted ? "0000691f" : "0000691e", 8);
  return record.bytes();
}

std::string Mystic(std::uint32_t number, const ListUser& user) {
  Record record(1536);
  record.U32(0, number);                   // PermIdx
  record.U32(4, user.deleted ? 0x04 : 0);  // Flags
  record.Pascal(8, user.handle, 30);       // Handle
  record.Pascal(39, user.handle, 30);      // RealName
  record.Pascal(117, user.location, 25);   // City
  record.U32(1044, kDosStamp);             // FirstOn
  record.U32(1048, kDosStamp);             // LastOn
  record.U32(1052, user.calls);            // Calls
  record.U16(1058, user.downloads);        // DLs, a Word
  record.U32(1070, user.uploads);          // ULs
  return record.bytes();
}

// The rooms of 30, 20 and 30 leave the closing zero in place. The whole location goes into the
// city field and the state stays empty.
std::string Wwiv(const ListUser& user) {
  Record record(1024);
  record.Text(0, user.handle, 30);
  record.Text(31, user.handle, 20);
  record.Text(116, user.location, 30);
  record.Text(174, "12/24/26", 8);
  // The first call has to be filled in: the WWIV test takes a named record without one as broken.
  record.Text(183, "12/24/26", 8);
  record.U8(576, user.deleted ? 0x01 : 0);
  record.U16(714, user.uploads);
  record.U16(716, user.downloads);
  record.U16(720, user.calls);
  return record.bytes();
}

// The two layouts agree up to the call count at 128, then drift apart: the Unix offsets are 1
// higher at the bits, 2 higher from 161 to 194 and 8 higher from the uploads on. A new field needs
// its offset for both.
std::string Maximus(const ListUser& user, bool onUnix) {
  const std::size_t shift = onUnix ? 1 : 0;
  Record record(onUnix ? 468 : 460);
  record.Text(0, user.handle, 35);  // name
  record.Text(36, user.location, 35);
  record.Text(72, user.handle, 20);  // alias
  record.U16(128, user.calls);
  record.U8(135 + shift, 0x01);  // bits: hot keys
  record.U8(onUnix ? 163 : 161, 23);
  record.U16(onUnix ? 166 : 164, user.deleted ? 1 : 0);
  record.U16(onUnix ? 194 : 192, kDosDate);
  record.U16(onUnix ? 196 : 194, kDosTime);
  record.U32(onUnix ? 256 : 248, user.uploads);
  record.U32(onUnix ? 260 : 252, user.downloads);
  record.U16(onUnix ? 412 : 404, 30);  // priv: Normal
  return record.bytes();
}

std::string Renegade(const ListUser& user) {
  Record record(562);
  record.Pascal(0, user.handle, 36);
  record.Pascal(37, user.handle, 36);
  record.Pascal(105, user.location, 30);
  record.U8(406, 20);  // SL
  record.U32(482, user.uploads);
  record.U32(486, user.downloads);
  record.U32(498, user.calls);
  record.U16(560, user.deleted ? 0x0002 : 0);
  return record.bytes();
}

// Renegade's record 0: the new-user defaults.
std::string RenegadeDefaults() {
  Record record(562);
  record.U8(406, 10);  // SL
  record.U8(407, 10);  // DSL
  return record.bytes();
}

// Hex digits that stand in for a password hash: no two users alike.
std::string Hex(std::uint64_t seed, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // The multiplication wraps at 64 bits by design. Digits come from the top four bits, as the
    // low bits of such a generator repeat quickly. The same seed always gives the same text, so
    // the output is repeatable.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text += kDigits[(seed >> 60) & 0x0F];
  }
  return text;
}

// Accepts the good results of exec, prepare and step alike. Call it right after the SQLite call it
// judges, since the message is that of the connection's latest error.
void Check(sqlite3* db, int code, const char* what) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return;
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) {
  Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

}  // namespace

const char* FileNameOf(RecordBase base) {
  switch (base) {
    case RecordBase::kSynchronetTab:
      return "user.tab";
    case RecordBase::kSynchronetDat:
      return "user.dat";
    case RecordBase::kMystic:
      return "users.dat";
    case RecordBase::kWwiv:
      return "user.lst";
    case RecordBase::kMaximusDos:
      return "USER.BBS";
    case RecordBase::kMaximusUnix:
      return "user.bbs";
    case RecordBase::kRenegade:
      return "USERS.DAT";
  }
  // Reached only by a value outside the enumerators, as each of those returns above.
  return "";
}

// Users are numbered from 1 by position, deleted ones included. WWIV and Renegade get a record 0
// first, so their user N starts at N record sizes; elsewhere it is N - 1, which puts user 3 of a
// DOS Maximus file at 920. An empty list still gives that record 0, and an empty string for the
// other kinds.
std::string BuildRecordBase(RecordBase base, const std::vector<ListUser>& users) {
  std::string file;
  if (base == RecordBase::kWwiv) file = Record(1024).bytes();
  if (base == RecordBase::kRenegade) file = RenegadeDefaults();
  std::uint32_t number = 0;
  for (const ListUser& user : users) {
    ++number;
    switch (base) {
      case RecordBase::kSynchronetTab:
        file += SynchronetTab(number, user);
        break;
      case RecordBase::kSynchronetDat:
        file += SynchronetDat(user);
        break;
      case RecordBase::kMystic:
        file += Mystic(number, user);
        break;
      case RecordBase::kWwiv:
        file += Wwiv(user);
        break;
      case RecordBase::kMaximusDos:
      case RecordBase::kMaximusUnix:
        file += Maximus(user, base == RecordBase::kMaximusUnix);
        break;
      case RecordBase::kRenegade:
        file += Renegade(user);
        break;
    }
  }
  return file;
}

namespace {

EnigmaUser EnigmaUserOf(std::int64_t id, const ListUser& user) {
  const std::string stamp = "2026-12-24T21:30:00.000+00:00";
  // The id seeds the key digits and its complement the salt, so the two differ. Their 128 and 64
  // hex digits match the 64 and 32 bytes named in pw_hash_params. Byte totals are multiplied in 64
  // bits, because 1048576 files of 4096 bytes already exceed 32.
  const auto seed = static_cast<std::uint64_t>(id);
  return EnigmaUser{
      id,
      user.handle,
      {
          {"account_created", stamp},
          {"account_status", "2"},
          {"affiliation", ""},
          {"birthdate", "1980-01-01T00:00:00.000+00:00"},
          {"dl_total_bytes", std::to_string(std::uint64_t{user.downloads} * 4096)},
          {"dl_total_count", std::to_string(user.downloads)},
          {"email_address", ""},
          {"last_login_timestamp", stamp},
          {"location", user.location},
          {"login_count", std::to_string(user.calls)},
          {"message_area_tag", ""},
          {"message_conf_tag", ""},
          {"newscan_min_timestamp", stamp},
          {"post_count", "0"},
          {"pw_hash_params", R"({"iterations":210000,"digest":"sha512","keyLen":64,"saltLen":32})"},
          {"pw_pbkdf2_dk", Hex(seed, 128)},
          {"pw_pbkdf2_salt", Hex(~seed, 64)},
          {"real_name", user.handle},
          {"sex", ""},
          {"term_height", "25"},
          {"term_width", "80"},
          {"theme_id", "luciano_blocktronics"},
          {"ul_total_bytes", std::to_string(std::uint64_t{user.uploads} * 4096)},
          {"ul_total_count", std::to_string(user.uploads)},
          {"web_address", ""},
      },
  };
}

// The users one at a time, from `next`, until it gives none.
void WriteEnigmaUsers(const std::string& path, const std::function<bool(EnigmaUser& user)>& next) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still leave a handle that must be released; closing a null one does
    // nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot make " + path);
  }
  try {
    // ENiGMA's own tables of its users.
    Exec(db, "PRAGMA journal_mode = WAL");
    // The tables are created unconditionally, so a database that already has them makes this
    // throw.
    Exec(db,
         "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, "
         "UNIQUE(user_name))");
    Exec(db,
         "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, "
         "prop_value VARCHAR, UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES "
         "user(id) ON DELETE CASCADE)");
    Exec(db, "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name)");
    Exec(db,
         "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT "
         "NULL, UNIQUE(group_name, user_id))");
    // One transaction for all rows; without it every insert would be a commit of its own.
    Exec(db, "BEGIN");
    sqlite3_stmt* addUser = nullptr;
    sqlite3_stmt* addProperty = nullptr;
    sqlite3_stmt* addMember = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO user VALUES (?, ?)", -1, &addUser, nullptr),
          "insert");
    Check(db,
          sqlite3_prepare_v2(db, "INSERT INTO user_property VALUES (?, ?, ?)", -1, &addProperty,
                             nullptr),
          "insert");
    Check(db,
          sqlite3_prepare_v2(db, "INSERT INTO user_group_member VALUES ('users', ?)", -1,
                             &addMember, nullptr),
          "insert");
    for (EnigmaUser user; next(user);) {
      sqlite3_bind_int64(addUser, 1, user.id);
      // SQLITE_STATIC means SQLite keeps the pointer and makes no copy. The strings must stay
      // unchanged until the step, which holds because user is only overwritten by the following
      // next().
      sqlite3_bind_text(addUser, 2, user.userName.data(), static_cast<int>(user.userName.size()),
                        SQLITE_STATIC);
      Check(db, sqlite3_step(addUser), "a user");
      // A stepped statement must be reset before it can take new values.
      sqlite3_reset(addUser);
      for (const auto& [name, value] : user.properties) {
        sqlite3_bind_int64(addProperty, 1, user.id);
        sqlite3_bind_text(addProperty, 2, name.data(), static_cast<int>(name.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(addProperty, 3, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
        Check(db, sqlite3_step(addProperty), "a property");
        sqlite3_reset(addProperty);
      }
      sqlite3_bind_int64(addMember, 1, user.id);
      Check(db, sqlite3_step(addMember), "a group member");
      sqlite3_reset(addMember);
    }
    sqlite3_finalize(addUser);
    sqlite3_finalize(addProperty);
    sqlite3_finalize(addMember);
    Exec(db, "COMMIT");
    // Moves the log's pages into the main file and empties the log, so the file at path is
    // complete by itself. It has to follow the COMMIT.
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  sqlite3_close_v2(db);
}

}  // namespace

// Writes the users with the ids they carry. A repeated id or user name breaks a table constraint
// and throws.
void WriteEnigmaBase(const std::string& path, const std::vector<EnigmaUser>& users) {
  std::size_t at = 0;
  WriteEnigmaUsers(path, [&](EnigmaUser& user) {
    if (at == users.size()) return false;
    user = users[at++];
    return true;
  });
}

void WriteEnigmaBase(const std::string& path, const std::vector<ListUser>& users) {
  std::size_t at = 0;
  WriteEnigmaUsers(path, [&](EnigmaUser& user) {
    while (at < users.size() && users[at].deleted) ++at;
    // Tested after the skipping, so a list that ends in deleted users ends cleanly.
    if (at == users.size()) return false;
    ++at;
    // at has already moved on, so it is the user's position counted from 1. With the second of
    // three users deleted, the ids are 1 and 3, the same numbers BuildRecordBase gives.
    user = EnigmaUserOf(static_cast<std::int64_t>(at), users[at - 1]);
    return true;
  });
}

}  // namespace quorvix::tools
