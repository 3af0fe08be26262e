// Maximus 3: USER.BBS, C records (struct _usr) of NUL-ended strings, user N
// in record N-1. DOS and OS/2 builds pack the record to 460 bytes; the Unix
// port leaves the compiler's padding in, 468 bytes, which moves every field
// from offset 131 on.
#include "userbase/record_fields.h"
#include "userbase/record_formats.h"

namespace quorvix {

namespace {

// The fields that stand in one place in both layouts.
constexpr std::size_t kName = 0;  // 36 bytes each, the NUL included
constexpr std::size_t kCity = 36;
constexpr std::size_t kAlias = 72;   // 21 bytes
constexpr std::size_t kTimes = 128;  // u16, calls

// The record's own length field holds this in every Maximus 3 user file.
constexpr std::uint8_t kStructLen = 23;

constexpr std::uint8_t kNoUserList = 0x10;     // in bits: "don't show in the user list"
constexpr std::uint16_t kDeleted = 0x01;       // in delflag
constexpr std::uint16_t kHiddenClass = 65535;  // priv of the stock class Hidden

struct Layout {
  std::size_t recordSize;
  std::size_t bits;
  std::size_t structLen;
  std::size_t delflag;
  std::size_t ludate;  // the date word, then the time word
  std::size_t nup;     // u32 counts of files
  std::size_t ndown;
  std::size_t priv;
};
constexpr Layout kDos{460, 135, 161, 164, 192, 248, 252, 404};
constexpr Layout kUnix{468, 136, 163, 166, 194, 256, 260, 412};

RecordVerdict Decode(const Layout& layout, std::span<const std::uint8_t> record, BaseUser& user,
                     const char*& problem) {
  if (fields::IsBlank(record)) return RecordVerdict::kLeftOut;
  fields::FieldReader reader(record);
  reader.Require(record[layout.structLen] == kStructLen, "the record's length field is not 23");
  const std::string_view name = reader.NulEnded(kName, 36, "the name holds no NUL within 36 bytes");
  const std::string_view alias =
      reader.NulEnded(kAlias, 21, "the alias holds no NUL within 21 bytes");
  reader.Require(fields::IsDosStampOrNone(fields::LoadU16(record, layout.ludate),
                                          fields::LoadU16(record, layout.ludate + 2)),
                 "the last call's date is no date");

  BaseUser read;
  // The alias, or the name of a user who has none. (Maximus itself shows
  // the name unless it runs in alias mode.)
  read.handle = alias.empty() ? name : alias;
  read.location = reader.NulEnded(kCity, 36, "the city holds no NUL within 36 bytes");
  read.calls = fields::LoadU16(record, kTimes);
  read.uploads = fields::LoadU32(record, layout.nup);
  read.downloads = fields::LoadU32(record, layout.ndown);
  const bool leftOut = (fields::LoadU16(record, layout.delflag) & kDeleted) != 0 ||
                       (record[layout.bits] & kNoUserList) != 0 ||
                       fields::LoadU16(record, layout.priv) == kHiddenClass;
  return fields::Verdict(reader, leftOut, read, user, problem);
}

RecordVerdict DecodeDos(std::span<const std::uint8_t> record, BaseUser& user,
                        const char*& problem) {
  return Decode(kDos, record, user, problem);
}

RecordVerdict DecodeUnix(std::span<const std::uint8_t> record, BaseUser& user,
                         const char*& problem) {
  return Decode(kUnix, record, user, problem);
}

}  // namespace

const RecordFormat kMaximusDosFormat{"Maximus", kDos.recordSize, 0, DecodeDos};
const RecordFormat kMaximusUnixFormat{"Maximus (Unix)", kUnix.recordSize, 0, DecodeUnix};

const RecordFormat* MaximusFormatOf(std::span<const std::uint8_t> head) {
  // The length field in its place, in the first record and in the second
  // when the head holds one, and both read without a fault.
  const auto fits = [&](const RecordFormat& format, const Layout& layout) {
    return fields::HeadRecordsSound(format, head, 2) && head[layout.structLen] == kStructLen;
  };
  const bool dos = fits(kMaximusDosFormat, kDos);
  const bool onUnix = fits(kMaximusUnixFormat, kUnix);
  if (dos == onUnix) return nullptr;  // neither, or a head that cannot tell them apart
  return dos ? &kMaximusDosFormat : &kMaximusUnixFormat;
}

}  // namespace quorvix
