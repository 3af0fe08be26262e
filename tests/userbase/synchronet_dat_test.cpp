// Synchronet 3.19 and older, user.dat: fixed-width fields padded with ETX,
// CR LF pairs between groups of fields; misc (hex) marks the deleted and the
// inactive.
#include <gtest/gtest.h>

#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

const RecordFormat& kFormat = kSynchronetDatFormat;

// Byte offsets within the 834-byte record, counted from 0. The fields hold plain text with no
// length byte, numbers included, so a value ends at the first padding byte or at the field's
// width.
constexpr std::size_t kAlias = 0;
constexpr std::size_t kLocation = 276;
constexpr std::size_t kLogons = 388;
constexpr std::size_t kUploadFiles = 455;
constexpr std::size_t kDownloadFiles = 470;
constexpr std::size_t kMisc = 538;

// A record as Synchronet lays one out: ETX everywhere but the CR LF pairs.
RecordBytes Blank() {
  RecordBytes record(834, 0x03);
  // Where the pairs stand, two bytes each: the one at 386 ends right before kLogons at 388, and
  // the last, at 832, fills the record to 834. The reader checks them, so a record without them
  // would be broken whatever its fields say.
  for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832}) {
    record.Put(at, "\r\n");
  }
  return record;
}

// Put writes just the characters given, and the ETX left by Blank() ends each field. The misc
// value is hex: 26910 has neither bit 0x01 (deleted) nor bit 0x40 (inactive), so the user is
// listed.
RecordBytes Ann() {
  return Blank()
      .Put(kAlias, "Ann")
      .Put(kLocation, "Berlin")
      .Put(kLogons, "40")
      .Put(kUploadFiles, "3")
      .Put(kDownloadFiles, "7")
      .Put(kMisc, "26910");
}

const BaseUser kAnn{"Ann", "Berlin", 40, 3, 7};

// The numbers count records from 1 and keep their gaps: nobody is listed for 5 and 6, and Shadow
// is still 7.
TEST(SynchronetDat, ListsTheSampleUsers) {
  // 3.19 keeps calls and downloads in 16 bits.
  ExpectListed(kFormat, "synchronet-3.19/user.dat",
               {
                   {1, {"Dark Lord", "Portland, OR", 1234, 321, 45}},
                   {2, {"Neon Rider", "Austin, TX", 65535, 300, 65535}},
                   {3, {kRenee, kLaCorunaEspana, 256, 7, 256}},
                   {4, {"Quiet Storm", "", 5, 0, 1}},
                   {7, {"Shadow", "Berlin, Germany", 88, 4, 12}},
                   {8, {"ByteBandit", "Leeds, UK", 65535, 1, 999}},
               });
}

TEST(SynchronetDat, RecordCases) {
  // A lone ETX empties a field, as its first byte already ends it. "41" needs the three ETX after
  // it, or the old digits would make it 41910. 26911 adds bit 0x01, 26950 bit 0x40, and ffffffbe
  // is each bit but these two. The literal with the NUL is split because \01 would be one octal
  // escape; its four bytes are 4, 0, NUL and 1, and the reader must stop at 40. A location of 30
  // characters fills its field and is cut to 25.
  CheckRecordCases(
      kFormat,
      {
          {"a user", Ann().bytes(), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(834, 0), RecordVerdict::kLeftOut},
          {"a record of empty fields", Blank().bytes(), RecordVerdict::kLeftOut},
          {"no alias", Ann().Put(kAlias, "\x03").bytes(), RecordVerdict::kLeftOut},
          {"deleted", Ann().Put(kMisc, "26911").bytes(), RecordVerdict::kLeftOut},
          {"inactive", Ann().Put(kMisc, "26950").bytes(), RecordVerdict::kLeftOut},
          {"deleted and inactive", Ann().Put(kMisc, "41\x03\x03\x03").bytes(),
           RecordVerdict::kLeftOut},
          {"every other misc bit", Ann().Put(kMisc, "ffffffbe").bytes(), RecordVerdict::kListed,
           kAnn},
          {"no location", Ann().Put(kLocation, "\x03").bytes(), RecordVerdict::kListed,
           BaseUser{"Ann", "", 40, 3, 7}},
          {"fields that end at CR, LF or NUL",
           Ann()
               .Put(kAlias, "Ann\rX")
               .Put(kLocation, "Berlin\nX")
               .Put(kLogons, std::string("40\0"
                                         "1",
                                         4))
               .bytes(),
           RecordVerdict::kListed, kAnn},
          {"the longest alias and location",
           Ann().Put(kAlias, std::string(25, 'A')).Put(kLocation, std::string(30, 'L')).bytes(),
           RecordVerdict::kListed, BaseUser{std::string(25, 'A'), std::string(25, 'L'), 40, 3, 7}},
          {"five-digit counts", Ann().Put(kLogons, "99999").Put(kDownloadFiles, "65535").bytes(),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 99999, 3, 65535}},
          {"empty counts are none",
           Ann().Put(kLogons, "\x03").Put(kUploadFiles, "\x03").Put(kDownloadFiles, "\x03").bytes(),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 0, 0, 0}},
          {"a CR LF out of its place", Ann().Put(120, "\x03\x03").bytes(), RecordVerdict::kBroken},
          {"the last CR LF missing", Ann().Put(832, "\x03\x03").bytes(), RecordVerdict::kBroken},
          {"logons that is no number", Ann().Put(kLogons, "4 0").bytes(), RecordVerdict::kBroken},
          {"an upload count that is no number", Ann().Put(kUploadFiles, "-3").bytes(),
           RecordVerdict::kBroken},
          {"a download count that is no number", Ann().Put(kDownloadFiles, "7x").bytes(),
           RecordVerdict::kBroken},
          {"misc that is no hex", Ann().Put(kMisc, "2691g").bytes(), RecordVerdict::kBroken},
      });
}

TEST(SynchronetDat, OtherKindsAreNoUsers) {
  ExpectOtherKindsRejected(kFormat, "synchronet-3.19/user.dat");
}

}  // namespace
}  // namespace quorvix::testing
