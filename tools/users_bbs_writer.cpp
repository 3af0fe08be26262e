/*
 * Lays each user out as a 1016-byte record and joins the records in table order with no header, so
 * user i starts at byte 1016 * i. The filler pattern goes in first, because the fields are written
 * over it.
 */
#include "users_bbs_writer.h"

namespace quorvix::tools {

namespace {

// Stores the low byte first: 258 becomes 02 01 00 00.
void PutInt32(std::string& record, std::size_t offset, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The length byte comes on top of capacity, so 25 at offset 36 fills bytes 36 to 61. Longer text
// is cut; a given length changes only the stored byte.
void PutText(std::string& record, std::size_t offset, std::size_t capacity, const std::string& text,
             std::optional<std::uint8_t> length) {
  std::size_t n = text.size() < capacity ? text.size() : capacity;
  record[offset] = static_cast<char>(length.value_or(static_cast<std::uint8_t>(n)));
  for (std::size_t i = 0; i < n; ++i) record[offset + 1 + i] = text[i];
}

}  // namespace

std::string BuildUserRecord(const UserRecord& user) {
  std::string record(1016, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('#' + i % 7);
  // The text fields are zero-padded as BBS software writes them.
  for (std::size_t i = 36; i < 62; ++i) record[i] = '\0';
  for (std::size_t i = 266; i < 302; ++i) record[i] = '\0';
  PutText(record, 36, 25, user.location, user.locationLength);
  PutText(record, 266, 35, user.alias, user.aliasLength);
  // The flag alone decides bit 0: attribute1 0x05 with deleted false stores 0x04.
  record[434] = static_cast<char>((user.attribute1 & ~0x01) | (user.deleted ? 0x01 : 0));
  record[435] = static_cast<char>((user.attribute2 & ~0x08) | (user.hidden ? 0x08 : 0));
  PutInt32(record, 456, user.calls);
  PutInt32(record, 460, user.uploads);
  PutInt32(record, 464, user.downloads);
  return record;
}

std::string BuildUsersBbs(const std::vector<UserRecord>& users) {
  std::string file;
  file.reserve(users.size() * 1016);
  for (const UserRecord& user : users) file += BuildUserRecord(user);
  return file;
}

}  // namespace quorvix::tools
