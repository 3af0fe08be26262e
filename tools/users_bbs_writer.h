// Builds USERS.BBS files from a table of users, for tests, benchmarks and the demo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvix::tools {

struct UserRecord {
  std::string alias;
  std::string location;
  std::int32_t calls = 0;
  std::int32_t uploads = 0;
  std::int32_t downloads = 0;
  bool deleted = false;
  bool hidden = false;
  std::uint8_t attribute1 = 0;              // further bits, besides the deleted bit
  std::uint8_t attribute2 = 0;              // further bits, besides the hidden bit
  std::optional<std::uint8_t> aliasLength;  // a length byte that lies about the text
  std::optional<std::uint8_t> locationLength;
};

// One 1016-byte record; unused bytes are filled with a pattern, not zeros,
// so that a reader that looks at the wrong offset is caught.
std::string BuildUserRecord(const UserRecord& user);
std::string BuildUsersBbs(const std::vector<UserRecord>& users);

}  // namespace quorvix::tools
