// Builds user bases of today's BBS packages from a table of users, for tests
// and benchmarks: each in its package's own layout, with the fields a user
// list reads filled in and every other field as a new user of that package
// has it (or empty).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvix::tools {

struct ListUser {
  std::string handle;  // code page 437, except for ENiGMA (UTF-8)
  std::string location;
  std::uint32_t calls = 0;
  std::uint32_t uploads = 0;
  std::uint32_t downloads = 0;
  bool deleted = false;  // marked deleted as the package marks it
};

enum class RecordBase : std::uint8_t {
  kSynchronetTab,
  kSynchronetDat,
  kMystic,
  kWwiv,
  kMaximusDos,
  kMaximusUnix,
  kRenegade,
};

// The file the package keeps its users in.
const char* FileNameOf(RecordBase base);
// The whole file: user 1 first (after WWIV's empty record 0 and Renegade's
// record of new-user defaults). Numbers a layout keeps in 16 bits are cut to
// 65535, as the package itself cuts them.
std::string BuildRecordBase(RecordBase base, const std::vector<ListUser>& users);

// ENiGMA's user.sqlite3: users and their properties, all as text.
struct EnigmaUser {
  std::int64_t id = 0;
  std::string userName;
  std::vector<std::pair<std::string, std::string>> properties;
};
// Writes a database in WAL mode, as ENiGMA leaves it, fully checkpointed;
// throws when SQLite fails.
void WriteEnigmaBase(const std::string& path, const std::vector<EnigmaUser>& users);
// The same for users of the table: each with the properties ENiGMA's
// new-user application stores, with the list's fields and an account_status
// of 2 (active); a deleted user has no rows (ENiGMA removes them). Users are
// made one at a time, so that a large base takes no memory of its own here.
void WriteEnigmaBase(const std::string& path, const std::vector<ListUser>& users);

}  // namespace quorvix::tools
