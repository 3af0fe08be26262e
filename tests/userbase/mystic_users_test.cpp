// Mystic BBS 1.10, users.dat: Pascal records of 1536 bytes; Flags mark the
// locked out and the deleted. The head of a file tells it from Renegade's
// USERS.DAT.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

// A reference and not a copy, so the tests decode with the very object that the program defines.
const RecordFormat& kFormat = kMysticFormat;

// The strings start with a length byte, so the text begins one byte after the offset. The handle
// has 1 + 30 bytes, from 8 to 38, and the real name follows at 39.
constexpr std::size_t kPermIdx = 0;
constexpr std::size_t kFlags = 4;
constexpr std::size_t kHandle = 8;
constexpr std::size_t kRealName = 39;
constexpr std::size_t kCity = 117;
constexpr std::size_t kUserInfo = 861;
constexpr std::size_t kFirstOn = 1044;
constexpr std::size_t kLastOn = 1048;
constexpr std::size_t kCalls = 1052;
constexpr std::size_t kDownloads = 1058;
constexpr std::size_t kUploads = 1070;

// The date goes into the high half. As U32 writes the low half first, the time word comes first in
// the record, the reverse of the order in Maximus's USER.BBS.
constexpr std::uint32_t Stamp(std::uint16_t date, std::uint16_t time) {
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// permIdx must be above 0 for a sound user, and 1 for the first record of a file, which is why the
// head cases pass their own. The flags and the user info stay zero, which means no flag set and an
// empty string.
RecordBytes Ann(std::uint32_t permIdx = 12) {
  return RecordBytes(1536)
      .U32(kPermIdx, permIdx)
      .Pascal(kHandle, "Ann")
      .Pascal(kRealName, "Ann Other")
      .Pascal(kCity, "Berlin")
      .U32(kFirstOn, Stamp(DosDate(2024, 1, 15), DosTime(10, 0)))
      .U32(kLastOn, Stamp(DosDate(2026, 12, 24), DosTime(21, 30)))
      .U32(kCalls, 40)
      .U32(kUploads, 3)
      .U16(kDownloads, 7);
}

// The handle is expected, not the real name. Uploads come before downloads here, although the
// record stores them the other way round.
const BaseUser kAnn{"Ann", "Berlin", 40, 3, 7};

// Users 5 and 6 are left out but keep their numbers. Calls of 70000 survive because that field has
// 32 bits, while 65535 is the most that downloads can hold.
TEST(Mystic, ListsTheSampleUsers) {
  // DLs is a Word.
  ExpectListed(kFormat, "mystic/users.dat",
               {
                   {1, {"Dark Lord", "Portland, OR", 1234, 321, 45}},
                   {2, {"Neon Rider", "Austin, TX", 70000, 300, 65535}},
                   {3, {kRenee, kLaCorunaEspana, 256, 7, 256}},
                   {4, {"Quiet Storm", "", 5, 0, 1}},
                   {7, {"Shadow", "Berlin, Germany", 88, 4, 12}},
                   {8, {"ByteBandit", "Leeds, UK", 65536, 1, 999}},
               });
}

// A record without a handle is left out before its number matters: with number 0 it is still
// kLeftOut, but a handle with number 0 is kBroken. Of the flags, 0x01 and 0x04 hide a user, and
// ~0x05, all the others together, does not.
TEST(Mystic, RecordCases) {
  // Pascal with an empty text just sets the length byte to 0 and leaves the old letters behind.
  // The handle "Ann" ends at byte 11, so "old name" from byte 12 on lies past its length and is
  // ignored. A NUL at kHandle + 2 falls on the second letter and breaks the record. It is passed
  // as std::string(1, '\0') because a plain "\0" literal would convert to an empty text. Counts
  // with the top bit set, such as 0x80000000, are negative as signed numbers and come out as 0.
  CheckRecordCases(
      kFormat,
      {
          {"a user", Ann().bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(1536, 0), RecordVerdict::kLeftOut},
          {"no handle", Ann().Pascal(kHandle, "").bytes(), RecordVerdict::kLeftOut},
          {"no handle and no number", Ann(0).Pascal(kHandle, "").bytes(), RecordVerdict::kLeftOut},
          {"locked out", Ann().U32(kFlags, 0x01).bytes(), RecordVerdict::kLeftOut},
          {"deleted", Ann().U32(kFlags, 0x04).bytes(), RecordVerdict::kLeftOut},
          {"locked out and deleted", Ann().U32(kFlags, 0x05).bytes(), RecordVerdict::kLeftOut},
          {"NoKill and NoLastCall do not hide", Ann().U32(kFlags, 0x18).bytes(),
           RecordVerdict::kListed, kAnn},
          {"every other flag", Ann().U32(kFlags, ~std::uint32_t{0x05}).bytes(),
           RecordVerdict::kListed, kAnn},
          {"old bytes after the strings' texts",
           Ann().Put(kHandle + 4, "old name").Put(kCity + 7, std::string(19, '\0') + "x").bytes(),
           RecordVerdict::kListed, kAnn},
          {"no city", Ann().Pascal(kCity, "").bytes(), RecordVerdict::kListed,
           BaseUser{"Ann", "", 40, 3, 7}},
          {"the longest handle and city",
           Ann().Pascal(kHandle, std::string(30, 'H')).Pascal(kCity, std::string(25, 'C')).bytes(),
           RecordVerdict::kListed, BaseUser{std::string(30, 'H'), std::string(25, 'C'), 40, 3, 7}},
          {"the largest counts",
           Ann().U32(kCalls, 0x7FFFFFFF).U32(kUploads, 0x7FFFFFFF).U16(kDownloads, 65535).bytes(),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 0x7FFFFFFF, 0x7FFFFFFF, 65535}},
          {"negative counts are none",
           Ann().U32(kCalls, 0xFFFFFFFF).U32(kUploads, 0x80000000).bytes(), RecordVerdict::kListed,
           BaseUser{"Ann", "Berlin", 0, 0, 7}},
          {"no dates yet", Ann().U32(kFirstOn, 0).U32(kLastOn, 0).bytes(), RecordVerdict::kListed,
           kAnn},
          {"a handle longer than its field", Ann().Byte(kHandle, 31).bytes(),
           RecordVerdict::kBroken},
          {"a real name longer than its field", Ann().Byte(kRealName, 31).bytes(),
           RecordVerdict::kBroken},
          {"a city longer than its field", Ann().Byte(kCity, 26).bytes(), RecordVerdict::kBroken},
          {"user info longer than its field", Ann().Byte(kUserInfo, 31).bytes(),
           RecordVerdict::kBroken},
          {"a NUL inside the handle", Ann().Put(kHandle + 2, std::string(1, '\0')).bytes(),
           RecordVerdict::kBroken},
          {"a control byte inside the city", Ann().Put(kCity + 3, "\x1f").bytes(),
           RecordVerdict::kBroken},
          {"CP437 letters and graphics in the handle",
           Ann().Pascal(kHandle, "\x82\xb0\xfe ~").bytes(), RecordVerdict::kListed,
           BaseUser{"\x82\xb0\xfe ~", "Berlin", 40, 3, 7}},
          {"month 13", Ann().U32(kLastOn, Stamp(DosDate(2026, 13, 1), 0)).bytes(),
           RecordVerdict::kBroken},
          {"day 0", Ann().U32(kFirstOn, Stamp(DosDate(2026, 1, 0), 0)).bytes(),
           RecordVerdict::kBroken},
          {"hour 24", Ann().U32(kLastOn, Stamp(DosDate(2026, 1, 1), DosTime(24, 0))).bytes(),
           RecordVerdict::kBroken},
          {"a user without a number", Ann(0).bytes(), RecordVerdict::kBroken},
          {"a negative user number", Ann(0x80000000).bytes(), RecordVerdict::kBroken},
      });
}

// No file is named as holding empty slots alone, so each other file of at least 1536 bytes must
// show a broken record.
TEST(Mystic, OtherKindsAreNoUsers) {
  ExpectOtherKindsRejected(kFormat, "mystic/users.dat");
}

// Passes the size of the whole file beside the shortened head, so the sniffer can tell that more
// follows.
HeadFit Fits(const Bytes& file) {
  return MysticHeadFits(HeadOf(file), file.size());
}

TEST(MysticHeadFits, TheSampleAndNoOtherKind) {
  ExpectHeadFitsOnly(MysticHeadFits, "mystic/users.dat");
}

// The sniffer looks at two records at most. The first must be a sound user 1, and the second, if
// there is one, must not be broken.
TEST(MysticHeadFits, HeadCases) {
  // The sample must hold at least two records, since cut takes up to 3072 bytes from it without a
  // check.
  const Bytes sample = SampleFile("mystic/users.dat");
  const auto cut = [&](std::size_t size) {
    return Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // The size is no longer a multiple of 1536, and the file must fit all the same. The added bytes
  // lie past the head.
  Bytes withPartial = sample;
  withPartial.resize(sample.size() + 100, 0x55);
  Bytes user2First = Ann(2).bytes();
  Bytes secondBroken = Ann(1).bytes();
  // A length byte of 200 is far above the handle's 30, so this record is broken wherever it is
  // placed.
  const Bytes broken = Ann().Byte(kHandle, 200).bytes();
  secondBroken.insert(secondBroken.end(), broken.begin(), broken.end());
  // resize fills the second record with zeros, which makes it an empty slot.
  Bytes secondBlank = Ann(1).bytes();
  secondBlank.resize(2 * 1536, 0);
  // Two sound records fill the head's 3072 bytes exactly, so the broken one starts at the first
  // byte that HeadOf cuts off.
  Bytes thirdBroken = cut(2 * 1536);
  thirdBroken.insert(thirdBroken.end(), broken.begin(), broken.end());

  const struct {
    const char* name;
    Bytes file;
    HeadFit fit;
  } cases[] = {
      {"empty", {}, HeadFit::kNo},
      {"a few bytes", cut(8), HeadFit::kNo},
      {"one byte short of a record", cut(1535), HeadFit::kNo},
      {"user 1 alone", cut(1536), HeadFit::kYes},
      {"a partial record after the users", withPartial, HeadFit::kYes},
      {"a first record that is not user 1", user2First, HeadFit::kNo},
      {"user 1 of Mystic, then a broken record", secondBroken, HeadFit::kNo},
      {"user 1, then an empty slot", secondBlank, HeadFit::kYes},
      {"a broken third record is past the head", thirdBroken, HeadFit::kYes},
      {"user 1 broken", RecordBytes(Ann(1)).Byte(kCity, 99).bytes(), HeadFit::kNo},
  };
  for (const auto& c : cases) EXPECT_EQ(Fits(c.file), c.fit) << c.name;
  // A head shorter than the file says, as a loader that read less would give.
  EXPECT_EQ(MysticHeadFits(std::span(sample).first(100), sample.size()), HeadFit::kNo);
}

}  // namespace
}  // namespace quorvix::testing
