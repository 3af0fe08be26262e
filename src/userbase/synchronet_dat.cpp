// Synchronet 3.19 and older: user.dat, fixed-width ASCII fields padded with
// ETX, with CR LF pairs between groups of fields at fixed places.
#include <array>
#include <string_view>

#include "userbase/record_fields.h"
#include "userbase/record_formats.h"
#include "userbase/synchronet_misc.h"

namespace quorvix {

namespace {

constexpr std::size_t kRecordSize = 834;

// Where the record's CR LF pairs stand: a record without them all is no
// user.dat record (and its fields would stand elsewhere).
constexpr std::array<std::size_t, 14> kLineEnds = {58,  120, 182, 244, 316, 386, 443,
                                                   495, 533, 574, 650, 732, 828, 832};

struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field kAlias{0, 25};
constexpr Field kLocation{276, 30};
constexpr Field kLogons{388, 5};
constexpr Field kUploadFiles{455, 5};
constexpr Field kDownloadFiles{470, 5};
constexpr Field kMisc{538, 8};

// A field ends at ETX, CR or LF, or fills its width; NUL ends it as it ends
// the C string Synchronet reads it into.
constexpr std::string_view kFieldEnds("\x03\r\n\0", 4);

RecordVerdict DecodeSynchronetDat(std::span<const std::uint8_t> record, BaseUser& user,
                                  const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  for (std::size_t at : kLineEnds) {
    reader.Require(record[at] == '\r' && record[at + 1] == '\n',
                   "a CR LF of the record is not in its place");
  }
  const auto text = [&](Field f) { return reader.EndedBy(f.offset, f.width, kFieldEnds); };
  const std::uint32_t misc = reader.Hex(text(kMisc), "misc is not a hexadecimal number");

  BaseUser read;
  read.handle = text(kAlias);
  read.location = text(kLocation);
  read.calls = reader.Decimal(text(kLogons), "logons is not a decimal number");
  read.uploads = reader.Decimal(text(kUploadFiles), "the upload count is not a decimal number");
  read.downloads =
      reader.Decimal(text(kDownloadFiles), "the download count is not a decimal number");
  return fields::Verdict(reader, synchronet::CannotCall(misc), read, user, problem);
}

}  // namespace

const RecordFormat kSynchronetDatFormat{"Synchronet 3.19", kRecordSize, 0, DecodeSynchronetDat};

}  // namespace quorvix
