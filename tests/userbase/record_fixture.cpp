/*
 * Turns sample files and hand-built records into decoder verdicts and checks them for the tests of
 * the single formats. Bytes come from SampleFile, KindFiles or a RecordBytes chain, and whole
 * files are cut into records of the format's size. Decode is the one place that calls a format's
 * decoder, and the list, rejection and table checks all go through it. The sniffer check instead
 * passes a file's head and full size. The set of sample files is loaded once and shared by the
 * tests of a run.
 */
#include "userbase/record_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "users_bbs_writer.h"

namespace quorvix {

// GoogleTest finds this by the argument's namespace, so it has to stay in quorvix beside BaseUser
// and not move to quorvix::testing.
void PrintTo(const BaseUser& user, std::ostream* out) {
  *out << "{\"" << user.handle.view() << "\", \"" << user.location.view() << "\", " << user.calls
       << ", " << user.uploads << ", " << user.downloads << "}";
}

// A value outside the three verdicts falls through to the end and is printed as its number.
void PrintTo(RecordVerdict verdict, std::ostream* out) {
  switch (verdict) {
    case RecordVerdict::kListed:
      *out << "kListed";
      return;
    case RecordVerdict::kLeftOut:
      *out << "kLeftOut";
      return;
    case RecordVerdict::kBroken:
      *out << "kBroken";
      return;
  }
  *out << static_cast<int>(verdict);
}

}  // namespace quorvix

namespace quorvix::testing {

Bytes SampleFile(std::string_view path) {
  const std::string full =
      std::string(QUORVIX_SOURCE_DIR) + "/tests/data/userbases/" + std::string(path);
  std::ifstream in(full, std::ios::binary);
  // Without this a missing file would give no bytes, and a loop over its records would pass
  // without checking anything.
  if (!in) throw std::runtime_error("no sample file " + full);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<KindFile>& KindFiles() {
  // Built on the first call and kept until the program ends, so references to it stay valid. If a
  // sample is missing, the exception leaves it unbuilt and the next call tries again.
  static const std::vector<KindFile> kFiles = [] {
    std::vector<KindFile> files;
    for (const char* path :
         {"synchronet/user.tab", "synchronet/name.dat", "synchronet-3.19/user.dat",
          "mystic/users.dat", "enigma/user.sqlite3", "wwiv/user.lst", "wwiv/names.lst",
          "maximus/USER.BBS", "maximus/USER.IDX", "maximus-unix/user.bbs", "renegade/USERS.DAT"}) {
      files.push_back(KindFile{path, SampleFile(path)});
    }
    // This kind is built in memory and its name is no path, so SampleFile cannot load it.
    const std::string usersBbs = tools::BuildUsersBbs({
        {.alias = "Dark Lord", .location = "Portland, OR", .calls = 1234, .uploads = 321},
        {.alias = "Neon Rider", .location = "Austin, TX", .calls = 70000, .downloads = 70123},
        {.alias = kRenee, .location = kLaCorunaEspana, .calls = 256},
        {.alias = "Quiet Storm", .calls = 5, .downloads = 1},
        {.alias = "Old Timer", .location = "Tulsa, OK", .deleted = true},
        {.alias = "Ghost Walker", .location = "Reno, NV", .calls = 17},
        {.alias = "Shadow", .location = "Berlin, Germany", .hidden = true},
        {.alias = "ByteBandit", .location = "Leeds, UK", .calls = 65536, .downloads = 999},
    });
    files.push_back(KindFile{"a USERS.BBS", Bytes(usersBbs.begin(), usersBbs.end())});
    return files;
  }();
  return kFiles;
}

// Writes the text alone, with no NUL or length byte, so a shorter text leaves the end of a longer
// one in place. at() throws when the text runs past the record, which never grows.
RecordBytes& RecordBytes::Put(std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes_.at(offset + i) = static_cast<std::uint8_t>(text[i]);
  }
  return *this;
}

RecordBytes& RecordBytes::Byte(std::size_t offset, std::uint8_t value) {
  bytes_.at(offset) = value;
  return *this;
}

// Low byte first, as in the records: 23960, or 0x5D98, becomes 0x98, 0x5D.
RecordBytes& RecordBytes::U16(std::size_t offset, std::uint16_t value) {
  return Byte(offset, static_cast<std::uint8_t>(value))
      .Byte(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

RecordBytes& RecordBytes::U32(std::size_t offset, std::uint32_t value) {
  return U16(offset, static_cast<std::uint16_t>(value))
      .U16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// The length is stored in one byte, so the text may have 255 bytes at most. It is not checked
// against the field's size, and a longer text runs on into the next field.
RecordBytes& RecordBytes::Pascal(std::size_t offset, std::string_view text) {
  return Byte(offset, static_cast<std::uint8_t>(text.size())).Put(offset + 1, text);
}

Decoded Decode(const RecordFormat& format, const Bytes& record) {
  // A wrong size is a mistake in the test and not a broken record, so it throws instead of giving
  // a verdict.
  if (record.size() != format.recordSize) throw std::logic_error("a record of the wrong size");
  Decoded decoded;
  // Starts as null so that a decoder that reports nothing leaves decoded.problem empty.
  const char* problem = nullptr;
  decoded.verdict = format.decode(record, decoded.user, problem);
  if (problem != nullptr) decoded.problem = problem;
  return decoded;
}

std::vector<NumberedUser> ListedUsers(const RecordFormat& format, const Bytes& file) {
  std::vector<NumberedUser> listed;
  // The division drops a partial record at the end of the file.
  const std::size_t records = file.size() / format.recordSize;
  for (std::size_t i = format.firstUserRecord; i < records; ++i) {
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(i * format.recordSize);
    const Decoded decoded =
        Decode(format, Bytes(at, at + static_cast<std::ptrdiff_t>(format.recordSize)));
    EXPECT_NE(decoded.verdict, RecordVerdict::kBroken) << "record " << i << ": " << decoded.problem;
    if (decoded.verdict == RecordVerdict::kListed) {
      EXPECT_EQ(decoded.problem, "") << "record " << i;
      // Numbers start at 1 with the first user record: if firstUserRecord is 2, record 2 is user
      // 1. Records left out are counted too.
      const auto number = static_cast<std::uint32_t>(i + 1 - format.firstUserRecord);
      listed.push_back(NumberedUser{number, decoded.user});
    }
  }
  return listed;
}

void ExpectListed(const RecordFormat& format, std::string_view samplePath,
                  const std::vector<NumberedUser>& expected) {
  const std::vector<NumberedUser> listed = ListedUsers(format, SampleFile(samplePath));
  // Returns from this function when the sizes differ, since the loop below would otherwise read
  // past the end of expected. The calling test goes on.
  ASSERT_EQ(listed.size(), expected.size()) << samplePath;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].number, expected[i].number) << samplePath << " row " << i;
    EXPECT_EQ(listed[i].user, expected[i].user) << samplePath << " user " << expected[i].number;
  }
}

std::vector<std::uint8_t> HeadOf(const Bytes& file) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                std::min<std::size_t>(file.size(), 2 * 1536)));
}

void ExpectOtherKindsRejected(const RecordFormat& format, std::string_view ownPath,
                              const std::vector<std::string>& onlyEmptySlots) {
  for (const KindFile& other : KindFiles()) {
    if (other.name == ownPath) continue;
    const Bytes& file = other.bytes;
    std::size_t broken = 0;
    // Starts at byte 0 whatever firstUserRecord says, so header records are tried as users as
    // well.
    for (std::size_t at = 0; at + format.recordSize <= file.size(); at += format.recordSize) {
      const auto start = file.begin() + static_cast<std::ptrdiff_t>(at);
      const Decoded decoded =
          Decode(format, Bytes(start, start + static_cast<std::ptrdiff_t>(format.recordSize)));
      EXPECT_NE(decoded.verdict, RecordVerdict::kListed)
          << format.kindName << " lists from " << other.name << " at byte " << at << ": "
          << ::testing::PrintToString(decoded.user);
      if (decoded.verdict == RecordVerdict::kBroken) {
        EXPECT_NE(decoded.problem, "") << other.name << " at byte " << at;
        ++broken;
      }
    }
    // A file shorter than one record is never decoded, so nothing is asked of it. Any other file
    // that is not named must give a broken record, as a file whose records were all just left out
    // would pass for an empty user base.
    if (std::find(onlyEmptySlots.begin(), onlyEmptySlots.end(), other.name) !=
        onlyEmptySlots.end()) {
      EXPECT_EQ(broken, 0u) << other.name;
    } else if (file.size() >= format.recordSize) {
      EXPECT_GT(broken, 0u) << format.kindName << " finds nothing wrong with " << other.name;
    }
  }
}

// The sniffer gets the size of the whole file, not of the head, which is at most 3072 bytes long.
void ExpectHeadFitsOnly(Sniffer sniff, std::string_view ownPath) {
  for (const KindFile& file : KindFiles()) {
    EXPECT_EQ(sniff(HeadOf(file.bytes), file.bytes.size()),
              file.name == ownPath ? HeadFit::kYes : HeadFit::kNo)
        << file.name;
  }
}

void CheckRecordCases(const RecordFormat& format, const std::vector<RecordCase>& cases) {
  for (const RecordCase& c : cases) {
    // Adds the case's name to any failure below, so that one bad row can be told from the others
    // in the table.
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(format, c.record);
    EXPECT_EQ(decoded.verdict, c.verdict) << decoded.problem;
    // The user is compared for listed records alone. For one left out, neither the user nor the
    // problem text is checked.
    if (c.verdict == RecordVerdict::kListed) {
      EXPECT_EQ(decoded.user, c.user);
      EXPECT_EQ(decoded.problem, "");
    }
    if (c.verdict == RecordVerdict::kBroken) {
      EXPECT_NE(decoded.problem, "");
    }
  }
}

}  // namespace quorvix::testing
