// WWIV 5: user.lst, C records (userrec) of NUL-ended strings, user N in
// record N; record 0 is never a user.
#include <string_view>

#include "userbase/record_fields.h"
#include "userbase/record_formats.h"

namespace quorvix {

namespace {

constexpr std::size_t kRecordSize = 1024;

struct Field {
  std::size_t offset;
  std::size_t width;  // the NUL included
};
constexpr Field kName{0, 31};
constexpr Field kRealName{31, 21};
constexpr Field kCity{116, 31};
constexpr Field kState{147, 3};
constexpr Field kCountry{150, 4};
constexpr Field kLastOn{174, 9};  // "MM/DD/YY"
constexpr Field kFirstOn{183, 9};
constexpr std::size_t kInact = 576;
constexpr std::size_t kUploaded = 714;  // u16 counts
constexpr std::size_t kDownloaded = 716;
constexpr std::size_t kLogons = 720;

constexpr std::uint8_t kDeleted = 0x01;
constexpr std::uint8_t kInactive = 0x02;

// WWIV writes its dates as MM/DD/YY.
bool IsDate(std::string_view date) {
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  return true;
}

RecordVerdict DecodeWwiv(std::span<const std::uint8_t> record, BaseUser& user,
                         const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  const auto text = [&](Field f, const char* fault) {
    return reader.NulEnded(f.offset, f.width, fault);
  };
  BaseUser read;
  read.handle = text(kName, "the name holds no NUL within 31 bytes");
  text(kRealName, "the real name holds no NUL within 21 bytes");
  const std::string_view city = text(kCity, "the city holds no NUL within 31 bytes");
  const std::string_view state = text(kState, "the state holds no NUL within 3 bytes");
  text(kCountry, "the country holds no NUL within 4 bytes");
  // A user gets the date of the first call when the record is made; the
  // last call's date may still be empty.
  const std::string_view lastOn = text(kLastOn, "the last call's date holds no NUL");
  reader.Require(lastOn.empty() || IsDate(lastOn), "the last call's date is not MM/DD/YY");
  const std::string_view firstOn = text(kFirstOn, "the first call's date holds no NUL");
  reader.Require(read.handle.empty() || IsDate(firstOn), "the first call's date is not MM/DD/YY");

  // As WWIV's own list shows it: the city, then the state.
  read.location = city;
  if (!city.empty() && !state.empty()) read.location.Append(", ");
  read.location.Append(state);
  read.calls = fields::LoadU16(record, kLogons);
  read.uploads = fields::LoadU16(record, kUploaded);
  read.downloads = fields::LoadU16(record, kDownloaded);
  const bool cannotCall = (record[kInact] & (kDeleted | kInactive)) != 0;
  return fields::Verdict(reader, cannotCall, read, user, problem);
}

}  // namespace

const RecordFormat kWwivFormat{"WWIV", kRecordSize, 1, DecodeWwiv};

}  // namespace quorvix
