// Maximus 3, USER.BBS in both layouts: the packed DOS/OS2 record of 460
// bytes and the Unix port's of 468. Left out: deleted, "no user list", and
// the stock Hidden class (privilege 65535). The place of the record's length
// field tells the layouts apart.
#include <gtest/gtest.h>

#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

// Both layouts keep these fields in the same place. A text must end with a NUL inside its field:
// name and city have 36 bytes, so 35 letters at most, and the alias has 21, so 20 at most.
constexpr std::size_t kName = 0;
constexpr std::size_t kCity = 36;
constexpr std::size_t kAlias = 72;
constexpr std::size_t kTimes = 128;

// The Unix offsets are larger by 1 for bits, by 2 from structLen to ludate and by 8 from nup on,
// so no single shift turns one layout into the other, and a new field needs its offset looked up
// for both.
struct Layout {
  const RecordFormat& format;
  const char* sample;
  std::size_t bits;
  std::size_t structLen;
  std::size_t delflag;
  std::size_t ludate;
  std::size_t nup;
  std::size_t ndown;
  std::size_t priv;
};
// The tests use the addresses of these two objects as parameters, and sample must match a name in
// KindFiles() exactly, or the own file would be treated as another kind's.
const Layout kDos{kMaximusDosFormat, "maximus/USER.BBS", 135, 161, 164, 192, 248, 252, 404};
const Layout kUnix{kMaximusUnixFormat, "maximus-unix/user.bbs", 136, 163, 166, 194, 256, 260, 412};

// A sound record that the cases below spoil in one place or a few. What is not put in stays zero,
// delflag among them. The last call is two 16-bit words, the date at ludate and the time two bytes
// on.
RecordBytes Ann(const Layout& l) {
  return RecordBytes(l.format.recordSize)
      .Put(kName, "Ann Other")
      .Put(kCity, "Berlin")
      .Put(kAlias, "Ann")
      .U16(kTimes, 40)
      .Byte(l.bits, 0x01)
      .Byte(l.structLen, 23)
      .U16(l.ludate, DosDate(2026, 12, 24))
      .U16(l.ludate + 2, DosTime(21, 30))
      .U32(l.nup, 3)
      .U32(l.ndown, 7)
      .U16(l.priv, 30);
}

// What Ann(l) decodes to: the handle is the alias, not the name "Ann Other", and the counts are
// calls, uploads, downloads, from kTimes, nup and ndown.
const BaseUser kAnn{"Ann", "Berlin", 40, 3, 7};

class Maximus : public ::testing::TestWithParam<const Layout*> {};

// The numbers count records, so the gap from 4 to 8 shows that users left out still use up a
// number. Downloads reach 70123 because ndown has 32 bits.
TEST_P(Maximus, ListsTheSampleUsers) {
  // times is 16-bit; user 6 is of the Hidden class and user 7 asks not to be listed.
  ExpectListed(GetParam()->format, GetParam()->sample,
               {
                   {1, {"Dark Lord", "Portland, OR", 1234, 321, 45}},
                   {2, {"Neon Rider", "Austin, TX", 65535, 300, 70123}},
                   {3, {kRenee, kLaCorunaEspana, 256, 7, 256}},
                   {4, {"Quiet Storm", "", 5, 0, 1}},
                   {8, {"ByteBandit", "Leeds, UK", 65535, 1, 999}},
               });
}

// The limits come in pairs, one on either side. In bits, 0x11 adds 0x10 to Ann's 0x01 and hides
// her, while 0xEF is all bits but 0x10 and does not. The same goes for delflag 0x01 against 0xFFFE
// and priv 65535 against 65534. A city of 35 letters is sound but comes out cut to 25.
TEST_P(Maximus, RecordCases) {
  const Layout& l = *GetParam();
  // Byte(kAlias, 0) clears just the first letter, so "nn" stays behind and must not be read. A
  // name of 36 letters leaves no NUL before the city's first byte, which makes the record broken.
  // U32 at ludate clears date and time together, and that pair of zeros is accepted, unlike month
  // 0 with a day set.
  CheckRecordCases(
      l.format,
      {
          {"a user", Ann(l).bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(l.format.recordSize, 0), RecordVerdict::kLeftOut},
          {"no alias: the name", Ann(l).Byte(kAlias, 0).bytes(), RecordVerdict::kListed,
           BaseUser{"Ann Other", "Berlin", 40, 3, 7}},
          {"neither alias nor name", Ann(l).Byte(kAlias, 0).Byte(kName, 0).bytes(),
           RecordVerdict::kLeftOut},
          {"deleted", Ann(l).U16(l.delflag, 0x01).bytes(), RecordVerdict::kLeftOut},
          {"no user list", Ann(l).Byte(l.bits, 0x11).bytes(), RecordVerdict::kLeftOut},
          {"the Hidden class", Ann(l).U16(l.priv, 65535).bytes(), RecordVerdict::kLeftOut},
          {"deleted, unlisted and hidden",
           Ann(l).U16(l.delflag, 0x01).Byte(l.bits, 0x10).U16(l.priv, 65535).bytes(),
           RecordVerdict::kLeftOut},
          {"every other bit and delflag bit, the highest other class",
           Ann(l).Byte(l.bits, 0xEF).U16(l.delflag, 0xFFFE).U16(l.priv, 65534).bytes(),
           RecordVerdict::kListed, kAnn},
          {"no city", Ann(l).Byte(kCity, 0).bytes(), RecordVerdict::kListed,
           BaseUser{"Ann", "", 40, 3, 7}},
          {"the longest alias and city",
           Ann(l).Put(kAlias, std::string(20, 'A')).Put(kCity, std::string(35, 'C')).bytes(),
           RecordVerdict::kListed, BaseUser{std::string(20, 'A'), std::string(25, 'C'), 40, 3, 7}},
          {"the longest name, no alias",
           Ann(l).Byte(kAlias, 0).Put(kName, std::string(35, 'N')).bytes(), RecordVerdict::kListed,
           BaseUser{std::string(35, 'N'), "Berlin", 40, 3, 7}},
          {"the largest counts",
           Ann(l).U16(kTimes, 65535).U32(l.nup, 0xFFFFFFFF).U32(l.ndown, 0xFFFFFFFF).bytes(),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 65535, 0xFFFFFFFF, 0xFFFFFFFF}},
          {"no last call yet", Ann(l).U32(l.ludate, 0).bytes(), RecordVerdict::kListed, kAnn},
          {"a length field of 0", Ann(l).Byte(l.structLen, 0).bytes(), RecordVerdict::kBroken},
          {"a length field of 24", Ann(l).Byte(l.structLen, 24).bytes(), RecordVerdict::kBroken},
          {"a name that fills its field", Ann(l).Put(kName, std::string(36, 'N')).bytes(),
           RecordVerdict::kBroken},
          {"a city that fills its field", Ann(l).Put(kCity, std::string(36, 'C')).bytes(),
           RecordVerdict::kBroken},
          {"an alias that fills its field", Ann(l).Put(kAlias, std::string(21, 'A')).bytes(),
           RecordVerdict::kBroken},
          {"a last call in month 0", Ann(l).U16(l.ludate, DosDate(2026, 0, 24)).bytes(),
           RecordVerdict::kBroken},
          {"a last call at minute 60",
           Ann(l).U16(l.ludate + 2, static_cast<std::uint16_t>(60 << 5)).bytes(),
           RecordVerdict::kBroken},
      });
}

// The other Maximus layout is among the other kinds here, so its sample must give at least one
// broken record when cut at this layout's record size.
TEST_P(Maximus, OtherKindsAreNoUsers) {
  ExpectOtherKindsRejected(GetParam()->format, GetParam()->sample);
}

// The lambda tells the layouts apart by address and calls whatever is not kDos "Unix". A third
// layout needs its own name here, since test names in a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Layouts, Maximus, ::testing::Values(&kDos, &kUnix),
                         [](const auto& info) { return info.param == &kDos ? "Dos" : "Unix"; });

TEST(MaximusFormatOf, EachSampleAndNoOtherKind) {
  for (const KindFile& file : KindFiles()) {
    // The names are compared as text, so the result is a null pointer for all files but the two
    // samples, including Maximus's own USER.IDX.
    const RecordFormat* expected = file.name == kDos.sample    ? &kMaximusDosFormat
                                   : file.name == kUnix.sample ? &kMaximusUnixFormat
                                                               : nullptr;
    EXPECT_EQ(MaximusFormatOf(HeadOf(file.bytes)), expected) << file.name;
  }
}

// Takes both by reference and appends to a copy, so dos and unix can be reused from case to case.
Bytes Joined(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

TEST(MaximusFormatOf, HeadCases) {
  // bytes() returns a reference into a temporary RecordBytes, so the result has to be copied into
  // a Bytes and not bound to a reference.
  const Bytes dos = Ann(kDos).bytes();
  const Bytes unix = Ann(kUnix).bytes();
  // One record whose length byte stands in both places, and which reads
  // soundly in both layouts (a DOS reading of a Unix record mostly fails
  // at the date of the last call, which sits two bytes further on).
  const Bytes both = RecordBytes(Ann(kUnix)).U32(kUnix.ludate, 0).Byte(kDos.structLen, 23).bytes();
  // size must not exceed the bytes given. A cut to 162 still holds the DOS length byte at 161,
  // which shows that this byte alone does not settle the layout.
  const auto cut = [](const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // The first record alone can leave the layout open, and then the second decides. With both
  // followed by unix, a second DOS record would start at 460 and have its length byte at 621,
  // which is byte 153 of the second Unix record and zero. The DOS reading fails there, and Unix
  // remains. An empty slot may come second but not first.
  const struct {
    const char* name;
    Bytes head;
    const RecordFormat* format;
  } cases[] = {
      {"empty", {}, nullptr},
      {"up to the DOS length field", cut(dos, 162), nullptr},
      {"a DOS record", dos, &kMaximusDosFormat},
      {"a Unix record", unix, &kMaximusUnixFormat},
      {"a DOS record but for its last byte", cut(dos, 459), nullptr},
      {"two DOS records", Joined(dos, dos), &kMaximusDosFormat},
      {"two Unix records", Joined(unix, unix), &kMaximusUnixFormat},
      {"a DOS record, then a broken one",
       Joined(dos, RecordBytes(Ann(kDos)).Byte(kDos.structLen, 0).bytes()), nullptr},
      {"a DOS record, then an empty slot", Joined(dos, Bytes(460, 0)), &kMaximusDosFormat},
      {"a Unix record read as DOS", RecordBytes(Ann(kUnix)).Byte(kDos.structLen, 23).bytes(),
       &kMaximusUnixFormat},
      {"a first record with the length field in both places", both, nullptr},
      {"the same, then a second Unix record", Joined(both, unix), &kMaximusUnixFormat},
      {"an empty first slot", Joined(Bytes(460, 0), dos), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(MaximusFormatOf(c.head), c.format) << c.name;
}

}  // namespace
}  // namespace quorvix::testing
