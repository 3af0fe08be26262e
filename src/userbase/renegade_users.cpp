// Renegade 1.20: USERS.DAT, a file of Pascal records (UserRecordType, never
// padded), user N in record N. Record 0 holds the new-user defaults.
#include "userbase/record_fields.h"
#include "userbase/record_formats.h"

namespace quorvix {

namespace {

constexpr std::size_t kRecordSize = 562;

constexpr std::size_t kName = 0;         // String[36]
constexpr std::size_t kRealName = 37;    // String[36]
constexpr std::size_t kCityState = 105;  // String[30]
constexpr std::size_t kNote = 330;       // String[35]
constexpr std::size_t kUploads = 482;    // LongInt counts of files
constexpr std::size_t kDownloads = 486;
constexpr std::size_t kLoggedOn = 498;
constexpr std::size_t kSFlags = 560;

constexpr std::uint16_t kLockedOut = 0x0001;
constexpr std::uint16_t kDeleted = 0x0002;

RecordVerdict DecodeRenegade(std::span<const std::uint8_t> record, BaseUser& user,
                             const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  BaseUser read;
  read.handle = reader.Pascal(kName, 36, "the Name is no string of at most 36 characters");
  reader.Pascal(kRealName, 36, "the RealName is no string of at most 36 characters");
  read.location =
      reader.Pascal(kCityState, 30, "the CityState is no string of at most 30 characters");
  reader.Pascal(kNote, 35, "the Note is no string of at most 35 characters");
  read.calls = fields::CountOf(fields::LoadI32(record, kLoggedOn));
  read.uploads = fields::CountOf(fields::LoadI32(record, kUploads));
  read.downloads = fields::CountOf(fields::LoadI32(record, kDownloads));
  const bool cannotCall = (fields::LoadU16(record, kSFlags) & (kLockedOut | kDeleted)) != 0;
  return fields::Verdict(reader, cannotCall, read, user, problem);
}

}  // namespace

const RecordFormat kRenegadeFormat{"Renegade", kRecordSize, 1, DecodeRenegade};

HeadFit RenegadeHeadFits(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // Record 0, the new-user defaults, and the users after it in the head all
  // read as Renegade's.
  const bool fits = fileSize >= kRecordSize &&
                    fields::HeadRecordsSound(kRenegadeFormat, head, head.size() / kRecordSize);
  return fits ? HeadFit::kYes : HeadFit::kNo;
}

}  // namespace quorvix
