// Mystic BBS 1.10: users.dat, a file of Pascal records (RecUser, packed),
// user N in record N-1.
#include "userbase/record_fields.h"
#include "userbase/record_formats.h"

namespace quorvix {

namespace {

constexpr std::size_t kRecordSize = 1536;

constexpr std::size_t kPermIdx = 0;  // the user's number, kept for life
constexpr std::size_t kFlags = 4;
constexpr std::size_t kHandle = 8;      // String[30]
constexpr std::size_t kRealName = 39;   // String[30]
constexpr std::size_t kCity = 117;      // String[25]
constexpr std::size_t kUserInfo = 861;  // String[30]
constexpr std::size_t kFirstOn = 1044;  // DOS stamps: the date in the high word
constexpr std::size_t kLastOn = 1048;
constexpr std::size_t kCalls = 1052;
constexpr std::size_t kDownloads = 1058;  // a Word
constexpr std::size_t kUploads = 1070;

constexpr std::uint32_t kLockedOut = 0x01;
constexpr std::uint32_t kDeleted = 0x04;

// The stamp is one little-endian 32-bit number, so the time word lies first in the file and the
// date word after it. A stamp of 0x5A210000 splits into date 0x5A21, which is day 1 of month 1,
// and time 0, midnight.
bool IsStampOrNone(std::span<const std::uint8_t> record, std::size_t offset) {
  const std::uint32_t stamp = fields::LoadU32(record, offset);
  return fields::IsDosStampOrNone(static_cast<std::uint16_t>(stamp >> 16),
                                  static_cast<std::uint16_t>(stamp));
}

// Fills a local user and leaves it to Verdict to copy it out, so the caller's user stays untouched
// unless the record is listed. RealName and UserInfo are read only for their checks: bad text
// there marks the record as broken.
RecordVerdict DecodeMystic(std::span<const std::uint8_t> record, BaseUser& user,
                           const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  BaseUser read;
  read.handle = reader.Pascal(kHandle, 30, "the Handle is no string of at most 30 characters");
  reader.Pascal(kRealName, 30, "the RealName is no string of at most 30 characters");
  read.location = reader.Pascal(kCity, 25, "the City is no string of at most 25 characters");
  reader.Pascal(kUserInfo, 30, "the UserInfo is no string of at most 30 characters");
  reader.Require(IsStampOrNone(record, kFirstOn) && IsStampOrNone(record, kLastOn),
                 "FirstOn or LastOn is no date");
  // A record with an empty handle is excused from this check, so that Verdict can leave it out as
  // an unheld slot; a broken verdict would make the loader drop the whole list.
  reader.Require(read.handle.empty() || fields::LoadI32(record, kPermIdx) > 0,
                 "the user number (PermIdx) is not positive");
  read.calls = fields::CountOf(fields::LoadI32(record, kCalls));
  read.uploads = fields::CountOf(fields::LoadI32(record, kUploads));
  read.downloads = fields::LoadU16(record, kDownloads);
  // Either bit alone is enough to leave the user out, but a problem found above still wins, since
  // Verdict looks at problems first.
  const bool cannotCall = (fields::LoadU32(record, kFlags) & (kLockedOut | kDeleted)) != 0;
  return fields::Verdict(reader, cannotCall, read, user, problem);
}

}  // namespace

const RecordFormat kMysticFormat{"Mystic", kRecordSize, 0, DecodeMystic};

// The order of the tests matters: HeadRecordsSound fails when the head holds no whole record, so
// the number is read only from bytes that are there. A blank first record passes as sound, being
// merely left out, and is then refused because its number is 0.
HeadFit MysticHeadFits(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // User 1, the sysop Mystic's set-up makes, holds the first record.
  const bool fits = fileSize >= kRecordSize && fields::HeadRecordsSound(kMysticFormat, head, 2) &&
                    fields::LoadI32(head, kPermIdx) == 1;
  return fits ? HeadFit::kYes : HeadFit::kNo;
}

}  // namespace quorvix
