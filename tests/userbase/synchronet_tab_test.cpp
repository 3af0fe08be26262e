// Synchronet 3.20 and later, user.tab: a line of TAB-separated fields per
// user; MISC (hex) marks the deleted and the inactive.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "userbase/record_fixture.h"

namespace quorvix::testing {
namespace {

const RecordFormat& kFormat = kSynchronetTabFormat;

// A user.tab line with these fields (by index) set and the rest empty,
// padded as Synchronet pads it or with another byte.
Bytes TabRecord(const std::map<std::size_t, std::string>& fields, std::size_t fieldCount = 67,
                char padding = '\t') {
  std::string line;
  // Indexes from fieldCount on are dropped without a word. 67 fields give 66 separating TABs, as
  // the first field has none before it.
  for (std::size_t i = 0; i < fieldCount; ++i) {
    if (i > 0) line += '\t';
    if (auto it = fields.find(i); it != fields.end()) line += it->second;
  }
  // Brings the line to 999 bytes, and the line feed makes it 1000; longer fields would be cut
  // here. TAB padding adds further empty fields, so a case about too few fields must pad with
  // something else: with blanks, 45 fields stay 45, and index 45, the downloads, is missing.
  line.resize(999, padding);
  line += '\n';
  return Bytes(line.begin(), line.end());
}

std::map<std::size_t, std::string> Fields(std::map<std::size_t, std::string> changes = {}) {
  // By index: 0 is the user number, 1 the alias, 9 the location, 16 MISC in hex, 32 the calls, 43
  // the uploads, 45 the downloads. 26914 has neither bit 0x01 nor bit 0x40, so this user is
  // listed.
  std::map<std::size_t, std::string> fields = {
      {0, "12"}, {1, "Ann"}, {9, "Berlin"}, {16, "26914"}, {32, "40"}, {43, "3"}, {45, "7"},
  };
  // Replaces a field or adds one the set above lacks, such as index 4. An empty value keeps the
  // field's place in the line, so the later ones do not move.
  for (auto& [index, value] : changes) fields[index] = value;
  return fields;
}

const BaseUser kAnn{"Ann", "Berlin", 40, 3, 7};

TEST(SynchronetTab, ListsTheSampleUsers) {
  // This layout keeps the counts as decimal text, so 70000, 70123 and 65536 come out in full and
  // not capped at 65535.
  ExpectListed(kFormat, "synchronet/user.tab",
               {
                   {1, {"Dark Lord", "Portland, OR", 1234, 321, 45}},
                   {2, {"Neon Rider", "Austin, TX", 70000, 300, 70123}},
                   {3, {kRenee, kLaCorunaEspana, 256, 7, 256}},
                   {4, {"Quiet Storm", "", 5, 0, 1}},
                   {7, {"Shadow", "Berlin, Germany", 88, 4, 12}},
                   {8, {"ByteBandit", "Leeds, UK", 65536, 1, 999}},
               });
}

TEST(SynchronetTab, RecordCases) {
  // 999 TABs make 1000 empty fields: a line of valid form with no alias, hence left out and not
  // broken.
  std::string line = std::string(999, '\t') + "\n";
  // MISC is hex without a prefix: "40" and "4E" both carry bit 0x40, while "0x40" breaks the
  // record. 1FFFFFFBE is cut to its low 32 bits, FFFFFFBE, which has neither hiding bit. Counts
  // are decimal and saturate instead: 4294967296 gives 4294967295 and not 0. An empty count is 0,
  // but a sign, a blank or a hex digit makes the record broken.
  CheckRecordCases(
      kFormat,
      {
          {"a user", TabRecord(Fields()), RecordVerdict::kListed, kAnn},
          {"an empty slot", Bytes(1000, 0), RecordVerdict::kLeftOut},
          {"a line of empty fields", Bytes(line.begin(), line.end()), RecordVerdict::kLeftOut},
          {"no alias", TabRecord(Fields({{1, ""}})), RecordVerdict::kLeftOut},
          {"deleted", TabRecord(Fields({{16, "1"}})), RecordVerdict::kLeftOut},
          {"inactive", TabRecord(Fields({{16, "40"}})), RecordVerdict::kLeftOut},
          {"deleted and inactive", TabRecord(Fields({{16, "26955"}})), RecordVerdict::kLeftOut},
          {"inactive in upper-case hex", TabRecord(Fields({{16, "4E"}})), RecordVerdict::kLeftOut},
          {"every other MISC bit", TabRecord(Fields({{16, "FFFFFFBE"}})), RecordVerdict::kListed,
           kAnn},
          {"MISC wider than 32 bits keeps its low bits", TabRecord(Fields({{16, "1FFFFFFBE"}})),
           RecordVerdict::kListed, kAnn},
          {"empty MISC", TabRecord(Fields({{16, ""}})), RecordVerdict::kListed, kAnn},
          {"no location", TabRecord(Fields({{9, ""}})), RecordVerdict::kListed,
           BaseUser{"Ann", "", 40, 3, 7}},
          {"the longest alias and location are cut",
           TabRecord(Fields({{1, std::string(40, 'A')}, {9, std::string(40, 'L')}})),
           RecordVerdict::kListed, BaseUser{std::string(35, 'A'), std::string(25, 'L'), 40, 3, 7}},
          {"counts at 32 bits",
           TabRecord(Fields({{32, "4294967295"}, {43, "0"}, {45, "4294967295"}})),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 4294967295u, 0, 4294967295u}},
          {"wider counts saturate",
           TabRecord(Fields({{32, "4294967296"}, {43, "99999999999999999999999"}})),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 4294967295u, 4294967295u, 7}},
          {"empty counts are none", TabRecord(Fields({{32, ""}, {43, ""}, {45, ""}})),
           RecordVerdict::kListed, BaseUser{"Ann", "Berlin", 0, 0, 0}},
          {"too few fields", TabRecord({{0, "1"}, {1, "Ann"}}, 45, ' '), RecordVerdict::kBroken},
          {"a user number that is no number", TabRecord(Fields({{0, "x12"}})),
           RecordVerdict::kBroken},
          {"a negative count", TabRecord(Fields({{32, "-1"}})), RecordVerdict::kBroken},
          {"a count with a blank", TabRecord(Fields({{43, " 3"}})), RecordVerdict::kBroken},
          {"a download count in hex", TabRecord(Fields({{45, "1F"}})), RecordVerdict::kBroken},
          {"MISC that is no hex", TabRecord(Fields({{16, "0x40"}})), RecordVerdict::kBroken},
          {"no line feed at the end", RecordBytes(TabRecord(Fields())).Byte(999, '\t').bytes(),
           RecordVerdict::kBroken},
          {"a line feed inside the line", TabRecord(Fields({{4, "a\nb"}})), RecordVerdict::kBroken},
          {"a NUL inside the line", TabRecord(Fields({{4, std::string("a\0b", 3)}})),
           RecordVerdict::kBroken},
      });
}

TEST(SynchronetTab, OtherKindsAreNoUsers) {
  ExpectOtherKindsRejected(kFormat, "synchronet/user.tab");
}

}  // namespace
}  // namespace quorvix::testing
