// Synchronet 3.20 and later: user.tab, one line of TAB-separated fields per
// user, 999 characters padded with TABs and then a line feed.
#include <array>
#include <string_view>

#include "userbase/record_fields.h"
#include "userbase/record_formats.h"
#include "userbase/synchronet_misc.h"

namespace quorvix {

namespace {

constexpr std::size_t kRecordSize = 1000;
constexpr std::size_t kLineLength = kRecordSize - 1;

// Field indexes after splitting the line at TABs.
constexpr std::size_t kNumber = 0;
constexpr std::size_t kAlias = 1;
constexpr std::size_t kLocation = 9;
constexpr std::size_t kMisc = 16;
constexpr std::size_t kLogons = 32;
constexpr std::size_t kUploadFiles = 43;
constexpr std::size_t kDownloadFiles = 45;
constexpr std::size_t kFieldsRead = kDownloadFiles + 1;

RecordVerdict DecodeSynchronetTab(std::span<const std::uint8_t> record, BaseUser& user,
                                  const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  const std::string_view line = reader.Bytes(0, kLineLength);
  reader.Require(record[kLineLength] == '\n', "the record does not end in a line feed");
  // A fast search per byte value: find_first_of looks every byte of the
  // line up in the set, a call per byte.
  reader.Require(line.find('\0') == std::string_view::npos &&
                     line.find('\r') == std::string_view::npos &&
                     line.find('\n') == std::string_view::npos,
                 "the record's line holds a NUL or a line end");

  std::array<std::string_view, kFieldsRead> field{};
  std::size_t fieldCount = 0;
  for (std::size_t start = 0; fieldCount < kFieldsRead;) {
    const std::size_t tab = line.find('\t', start);
    field[fieldCount++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  reader.Require(fieldCount == kFieldsRead, "the line holds too few fields");

  reader.Decimal(field[kNumber], "the user number is not a decimal number");
  const std::uint32_t misc = reader.Hex(field[kMisc], "MISC is not a hexadecimal number");

  BaseUser read;
  read.handle = field[kAlias];
  read.location = field[kLocation];
  read.calls = reader.Decimal(field[kLogons], "LOGONS is not a decimal number");
  read.uploads = reader.Decimal(field[kUploadFiles], "ULS is not a decimal number");
  read.downloads = reader.Decimal(field[kDownloadFiles], "DLS is not a decimal number");
  return fields::Verdict(reader, synchronet::CannotCall(misc), read, user, problem);
}

}  // namespace

const RecordFormat kSynchronetTabFormat{"Synchronet", kRecordSize, 0, DecodeSynchronetTab};

}  // namespace quorvix
