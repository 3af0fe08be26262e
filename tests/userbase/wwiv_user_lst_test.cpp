// WWIV 5, user.lst: C records of 1024 bytes, user N in record N (record 0
// is none); inact marks the deleted and the inactive.
#include <gtest/gtest.h>

#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

const RecordFormat& kFormat = kWwivFormat;

// Byte offsets into the 1024-byte record. The gap to the next field is a text's room, closing zero
// included: the name has bytes 0 to 30, so at most 30 characters, and the state has 147 to 149, so
// two.
constexpr std::size_t kName = 0;
constexpr std::size_t kRealName = 31;
constexpr std::size_t kCity = 116;
constexpr std::size_t kState = 147;
constexpr std::size_t kCountry = 150;
constexpr std::size_t kLastOn = 174;
constexpr std::size_t kFirstOn = 183;
constexpr std::size_t kInact = 576;
constexpr std::size_t kUploaded = 714;
constexpr std::size_t kDownloaded = 716;
constexpr std::size_t kLogons = 720;

// A complete, valid record that the cases below spoil or change in one respect at a time. It sets
// no state, so the expected location is the bare city. A change here must be matched in kAnn.
RecordBytes Ann() {
  return RecordBytes(1024)
      .Put(kName, "ANN")
      .Put(kRealName, "Ann Other")
      .Put(kCity, "Berlin")
      .Put(kCountry, "DEU")
      .Put(kLastOn, "12/24/26")
      .Put(kFirstOn, "01/15/24")
      .U16(kLogons, 40)
      .U16(kUploaded, 3)
      .U16(kDownloaded, 7);
}

// What Ann() must be read as: name, location, then calls, uploads and downloads. Real name,
// country and dates are checked by the reader but do not show up here.
const BaseUser kAnn{"ANN", "Berlin", 40, 3, 7};

TEST(Wwiv, ListsTheSampleUsers) {
  // Record 0 is none; the counts are 16-bit; the location is city and state.
  EXPECT_EQ(kFormat.firstUserRecord, 1u);
  // The numbers jump from 4 to 7: a user keeps the number of its record, and records that are not
  // listed still use theirs up. 65535 is the top of a 16-bit count.
  ExpectListed(kFormat, "wwiv/user.lst",
               {
                   {1, {"DARK LORD", "Portland, OR", 1234, 321, 45}},
                   {2, {"NEON RIDER", "Austin, TX", 65535, 300, 65535}},
                   {3, {kReneeUpper, kLaCoruna, 256, 7, 256}},
                   {4, {"QUIET STORM", "", 5, 0, 1}},
                   {7, {"SHADOW", "Berlin", 88, 4, 12}},
                   {8, {"BYTEBANDIT", "Leeds", 65535, 1, 999}},
               });
}

// Only kListed cases carry an expected user. A record without a name is left out even when its
// first call is empty too, while a named one without a first call is broken. An empty last call is
// accepted.
TEST(Wwiv, RecordCases) {
  // Thirty characters still leave the closing zero in the 31-byte field; the case with 31 has none
  // and is broken.
  const std::string full30(30, 'N');
  // City and state are joined by a comma and a space, then cut to 25 characters. A city of 30
  // fills that alone; one of 23 leaves room for just the separator, so the state drops out. Of
  // inact, the bits 0x01 and 0x02 each hide a user, and 0xFC, all the others, does not.
  CheckRecordCases(
      kFormat,
      {
          {"a user", Ann().bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(1024, 0), RecordVerdict::kLeftOut},
          {"no name", Ann().Byte(kName, 0).bytes(), RecordVerdict::kLeftOut},
          {"deleted", Ann().Byte(kInact, 0x01).bytes(), RecordVerdict::kLeftOut},
          {"inactive", Ann().Byte(kInact, 0x02).bytes(), RecordVerdict::kLeftOut},
          {"deleted and inactive", Ann().Byte(kInact, 0x03).bytes(), RecordVerdict::kLeftOut},
          {"every other inact bit", Ann().Byte(kInact, 0xFC).bytes(), RecordVerdict::kListed, kAnn},
          {"city and state", Ann().Put(kState, "BE").bytes(), RecordVerdict::kListed,
           BaseUser{"ANN", "Berlin, BE", 40, 3, 7}},
          {"a state without a city", Ann().Byte(kCity, 0).Put(kState, "BE").bytes(),
           RecordVerdict::kListed, BaseUser{"ANN", "BE", 40, 3, 7}},
          {"no location", Ann().Byte(kCity, 0).bytes(), RecordVerdict::kListed,
           BaseUser{"ANN", "", 40, 3, 7}},
          {"the longest name, city and state",
           Ann().Put(kName, full30).Put(kCity, std::string(30, 'C')).Put(kState, "ST").bytes(),
           RecordVerdict::kListed, BaseUser{full30, std::string(25, 'C'), 40, 3, 7}},
          {"a city of 23 and the state, cut",
           Ann().Put(kCity, std::string(23, 'C')).Put(kState, "ST").bytes(), RecordVerdict::kListed,
           BaseUser{"ANN", std::string(23, 'C') + ", ", 40, 3, 7}},
          {"the largest counts",
           Ann().U16(kLogons, 65535).U16(kUploaded, 65535).U16(kDownloaded, 65535).bytes(),
           RecordVerdict::kListed, BaseUser{"ANN", "Berlin", 65535, 65535, 65535}},
          {"no last call yet", Ann().Byte(kLastOn, 0).bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot with old bytes", Ann().Byte(kName, 0).Byte(kFirstOn, 0).bytes(),
           RecordVerdict::kLeftOut},
          {"a user without a first call", Ann().Byte(kFirstOn, 0).bytes(), RecordVerdict::kBroken},
          {"a name that fills its field", Ann().Put(kName, std::string(31, 'N')).bytes(),
           RecordVerdict::kBroken},
          {"a real name that fills its field", Ann().Put(kRealName, std::string(21, 'R')).bytes(),
           RecordVerdict::kBroken},
          {"a city that fills its field", Ann().Put(kCity, std::string(31, 'C')).bytes(),
           RecordVerdict::kBroken},
          {"a state that fills its field", Ann().Put(kState, "STA").bytes(),
           RecordVerdict::kBroken},
          {"a country that fills its field", Ann().Put(kCountry, "DEUT").bytes(),
           RecordVerdict::kBroken},
          {"a last call of another form", Ann().Put(kLastOn, "2026-12-2").bytes(),
           RecordVerdict::kBroken},
          {"a first call that is cut", Ann().Put(kFirstOn, "01/15").Byte(kFirstOn + 5, 0).bytes(),
           RecordVerdict::kBroken},
          {"a date without its slashes", Ann().Put(kLastOn, "12-24-26").bytes(),
           RecordVerdict::kBroken},
          {"a date with a letter", Ann().Put(kFirstOn, "01/1x/24").bytes(), RecordVerdict::kBroken},
      });
}

// By the rule in RecordCases a nameless slot is left out, not broken, so the rejection rests on a
// file that yields no user at all.
TEST(Wwiv, OtherKindsAreNoUsers) {
  // Renegade's records, cut at WWIV's size, hold only nameless slots.
  ExpectOtherKindsRejected(kFormat, "wwiv/user.lst", {"renegade/USERS.DAT"});
}

}  // namespace
}  // namespace quorvix::testing
