// Renegade 1.20, USERS.DAT: Pascal records of 562 bytes, user N in record N
// (record 0 holds the new-user defaults); SFlags mark the locked out and the
// deleted. The head of a file tells it from Mystic's users.dat.
#include <gtest/gtest.h>

#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

const RecordFormat& kFormat = kRenegadeFormat;

// Byte offsets within one record, counted from 0. A Pascal text starts with its length byte, so
// the name's 36 characters take bytes 1 to 36 and kRealName follows at 37.
constexpr std::size_t kName = 0;
constexpr std::size_t kRealName = 37;
constexpr std::size_t kCityState = 105;
constexpr std::size_t kNote = 330;
constexpr std::size_t kSl = 406;
constexpr std::size_t kUploads = 482;
constexpr std::size_t kDownloads = 486;
constexpr std::size_t kLoggedOn = 498;
constexpr std::size_t kFlags = 557;
constexpr std::size_t kSFlags = 560;

// Returns the builder and not the bytes, so that a case can overwrite one field of a fresh record
// before it calls bytes(). The later call wins: Ann().Pascal(kName, "") replaces the name set
// here.
RecordBytes Ann() {
  return RecordBytes(562)
      .Pascal(kName, "ANN")
      .Pascal(kRealName, "Ann Other")
      .Pascal(kCityState, "Berlin")
      .Byte(kSl, 20)
      .U32(kUploads, 3)
      .U32(kDownloads, 7)
      .U32(kLoggedOn, 40);
}

const BaseUser kAnn{"ANN", "Berlin", 40, 3, 7};

TEST(Renegade, ListsTheSampleUsers) {
  // Record 0 is none; RUserList (user 7 has none, the others have other
  // flags) does not hide anyone.
  EXPECT_EQ(kFormat.firstUserRecord, 1u);
  // The numbers are record numbers, so 5 and 6 stay as gaps before 7. Counts such as 70000 and
  // 65536 need more than 16 bits: read from two bytes they would give 4464 and 0.
  ExpectListed(kFormat, "renegade/USERS.DAT",
               {
                   {1, {"DARK LORD", "Portland, OR", 1234, 321, 45}},
                   {2, {"NEON RIDER", "Austin, TX", 70000, 300, 70123}},
                   {3, {kReneeUpper, kLaCorunaEspana, 256, 7, 256}},
                   {4, {"QUIET STORM", "", 5, 0, 1}},
                   {7, {"SHADOW", "Berlin, Germany", 88, 4, 12}},
                   {8, {"BYTEBANDIT", "Leeds, UK", 65536, 1, 999}},
               });
}

// A kListed row also gives the expected user, the other rows have none. Left out means a readable
// record that is not shown, broken means bytes that do not fit the layout.
TEST(Renegade, RecordCases) {
  // 0xFFFC is 0xFFFF without 0x0001 and 0x0002, so that row shows that no other SFlags bit hides a
  // user. A 36-character name fits its field and is cut to 35, while a length byte of 37 exceeds
  // the field and breaks the record. Counts are signed: 0x7FFFFFFF passes whole, 0x80000000 and
  // 0xFFFFFFFF are negative and become 0, and the uploads of 3 beside them stay.
  CheckRecordCases(
      kFormat,
      {
          {"a user", Ann().bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(562, 0), RecordVerdict::kLeftOut},
          {"the new-user defaults", RecordBytes(562).Byte(kSl, 10).Byte(kSl + 1, 10).bytes(),
           RecordVerdict::kLeftOut},
          {"no name", Ann().Pascal(kName, "").bytes(), RecordVerdict::kLeftOut},
          {"locked out", Ann().U16(kSFlags, 0x0001).bytes(), RecordVerdict::kLeftOut},
          {"deleted", Ann().U16(kSFlags, 0x0002).bytes(), RecordVerdict::kLeftOut},
          {"locked out and deleted", Ann().U16(kSFlags, 0x0003).bytes(), RecordVerdict::kLeftOut},
          {"every other SFlags bit", Ann().U16(kSFlags, 0xFFFC).bytes(), RecordVerdict::kListed,
           kAnn},
          {"RUserList does not hide", Ann().Byte(kFlags, 0x08).bytes(), RecordVerdict::kListed,
           kAnn},
          {"old bytes after the texts", Ann().Put(kName + 4, "OLD NAME").bytes(),
           RecordVerdict::kListed, kAnn},
          {"no location", Ann().Pascal(kCityState, "").bytes(), RecordVerdict::kListed,
           BaseUser{"ANN", "", 40, 3, 7}},
          {"the longest name and location are cut",
           Ann()
               .Pascal(kName, std::string(36, 'N'))
               .Pascal(kCityState, std::string(30, 'C'))
               .bytes(),
           RecordVerdict::kListed, BaseUser{std::string(35, 'N'), std::string(25, 'C'), 40, 3, 7}},
          {"the largest counts",
           Ann()
               .U32(kLoggedOn, 0x7FFFFFFF)
               .U32(kUploads, 0x7FFFFFFF)
               .U32(kDownloads, 0x7FFFFFFF)
               .bytes(),
           RecordVerdict::kListed, BaseUser{"ANN", "Berlin", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
          {"negative counts are none",
           Ann().U32(kLoggedOn, 0x80000000).U32(kDownloads, 0xFFFFFFFF).bytes(),
           RecordVerdict::kListed, BaseUser{"ANN", "Berlin", 0, 3, 0}},
          {"a name longer than its field", Ann().Byte(kName, 37).bytes(), RecordVerdict::kBroken},
          {"a real name longer than its field", Ann().Byte(kRealName, 37).bytes(),
           RecordVerdict::kBroken},
          {"a location longer than its field", Ann().Byte(kCityState, 31).bytes(),
           RecordVerdict::kBroken},
          {"a note longer than its field", Ann().Byte(kNote, 36).bytes(), RecordVerdict::kBroken},
          {"a control byte in the name", Ann().Put(kName + 2, "\x07").bytes(),
           RecordVerdict::kBroken},
          {"a NUL in the note", Ann().Pascal(kNote, std::string("a\0b", 3)).bytes(),
           RecordVerdict::kBroken},
      });
}

TEST(Renegade, OtherKindsAreNoUsers) {
  ExpectOtherKindsRejected(kFormat, "renegade/USERS.DAT");
}

HeadFit Fits(const Bytes& file) {
  return RenegadeHeadFits(HeadOf(file), file.size());
}

TEST(RenegadeHeadFits, TheSampleAndNoOtherKind) {
  ExpectHeadFitsOnly(RenegadeHeadFits, "renegade/USERS.DAT");
}

TEST(RenegadeHeadFits, HeadCases) {
  const Bytes sample = SampleFile("renegade/USERS.DAT");
  const auto cut = [&](std::size_t size) {
    return Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // Overwrites one record in a copy and keeps the file's size, so index must be a record the
  // sample has, and the bytes must be 562 long to replace it whole and spare its neighbours. Index
  // 4 starts at byte 2248, index 7 at 3934.
  const auto withRecord = [&](std::size_t index, const Bytes& record) {
    Bytes file = sample;
    std::copy(record.begin(), record.end(),
              file.begin() + static_cast<std::ptrdiff_t>(index * 562));
    return file;
  };
  const Bytes broken = Ann().Byte(kName, 99).bytes();
  Bytes withPartial = sample;
  withPartial.resize(sample.size() + 100, 0x55);

  // cut(800) holds record 0 and 238 bytes of record 1. Records 4 and 7 get the same damage; their
  // different answers show that the check judges the head and not the whole file.
  const struct {
    const char* name;
    Bytes file;
    HeadFit fit;
  } cases[] = {
      {"empty", {}, HeadFit::kNo},
      {"a few bytes", cut(8), HeadFit::kNo},
      {"one byte short of record 0", cut(561), HeadFit::kNo},
      {"the defaults alone", cut(562), HeadFit::kYes},
      {"the defaults and a cut user", cut(800), HeadFit::kYes},
      {"a partial record after the users", withPartial, HeadFit::kYes},
      {"broken defaults", withRecord(0, broken), HeadFit::kNo},
      {"a broken user in the head", withRecord(4, broken), HeadFit::kNo},
      {"a broken user past the head", withRecord(7, broken), HeadFit::kYes},
  };
  for (const auto& c : cases) EXPECT_EQ(Fits(c.file), c.fit) << c.name;
  // Calls the check directly to pass a head far shorter than the stated file size: 100 bytes
  // cannot hold record 0, and the size alone must not make up for that.
  EXPECT_EQ(RenegadeHeadFits(std::span(sample).first(100), sample.size()), HeadFit::kNo);
}

}  // namespace
}  // namespace quorvix::testing
