// USERS.BBS, RemoteAccess's user file: records of 1016 bytes.
#include "userbase/record_fields.h"
#include "userbase/record_formats.h"

namespace quorvix {

namespace {

// Where the five listed values and the two drop tests lie in a record.
constexpr std::size_t kRecordSize = 1016;
constexpr std::size_t kLocationOffset = 36;  // length byte and 25 characters
constexpr std::size_t kAliasOffset = 266;    // length byte and 35 characters
constexpr std::size_t kAttributeOffset = 434;
constexpr std::size_t kAttribute2Offset = 435;
constexpr std::size_t kCallsOffset = 456;
constexpr std::size_t kUploadsOffset = 460;
constexpr std::size_t kDownloadsOffset = 464;

constexpr std::uint8_t kDeletedBit = 0x01;  // attribute byte 1
constexpr std::uint8_t kHiddenBit = 0x08;   // attribute byte 2

// A length byte above the field's capacity is cut to the capacity.
template <std::size_t Capacity>
Text<Capacity> ReadLengthText(const std::uint8_t* p) {
  const std::size_t length = p[0] > Capacity ? Capacity : p[0];
  return Text<Capacity>(std::string_view(reinterpret_cast<const char*>(p + 1), length));
}

// Every record is a user: only the two bits leave one out.
RecordVerdict DecodeRemoteAccess(std::span<const std::uint8_t> record, BaseUser& user,
                                 const char*& /*problem*/) {
  const std::uint8_t* r = record.data();
  if ((r[kAttributeOffset] & kDeletedBit) != 0 || (r[kAttribute2Offset] & kHiddenBit) != 0) {
    return RecordVerdict::kLeftOut;
  }
  user.location = ReadLengthText<25>(r + kLocationOffset);
  user.handle = ReadLengthText<35>(r + kAliasOffset);
  // The signed counts' bits as they stand; the table reads them as signed.
  user.calls = fields::LoadU32(record, kCallsOffset);
  user.uploads = fields::LoadU32(record, kUploadsOffset);
  user.downloads = fields::LoadU32(record, kDownloadsOffset);
  return RecordVerdict::kListed;
}

}  // namespace

const RecordFormat kRemoteAccessFormat = {"RemoteAccess", kRecordSize, 0, DecodeRemoteAccess};

}  // namespace quorvix
