// What the record decoders' tests share: the sample user bases (written by
// each BBS package's own code), records built byte by byte, and the users a
// decoder lists from a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "userbase/record_formats.h"

namespace quorvix {

inline bool operator==(const BaseUser& a, const BaseUser& b) {
  return a.handle.view() == b.handle.view() && a.location.view() == b.location.view() &&
         a.calls == b.calls && a.uploads == b.uploads && a.downloads == b.downloads;
}
void PrintTo(const BaseUser& user, std::ostream* out);
void PrintTo(RecordVerdict verdict, std::ostream* out);

}  // namespace quorvix

namespace quorvix::testing {

using Bytes = std::vector<std::uint8_t>;

// User 3 of the samples, in CP437.
inline constexpr const char* kRenee =
    "Ren\x82"
    "e M\x81"
    "ller";
inline constexpr const char* kReneeUpper =
    "REN\x82"
    "E M\x81"
    "LLER";
inline constexpr const char* kLaCoruna =
    "La Coru\xa4"
    "a";
inline constexpr const char* kLaCorunaEspana =
    "La Coru\xa4"
    "a, Espa\xa4"
    "a";

// A file of tests/data/userbases, e.g. "mystic/users.dat".
Bytes SampleFile(std::string_view path);

// A user base of some kind: every sample file, and a USERS.BBS of the same
// eight people.
struct KindFile {
  std::string name;
  Bytes bytes;
};
const std::vector<KindFile>& KindFiles();

// One record built byte by byte: zeros, then the fields a test puts in.
class RecordBytes {
 public:
  explicit RecordBytes(std::size_t size, std::uint8_t filler = 0) : bytes_(size, filler) {}
  explicit RecordBytes(Bytes bytes) : bytes_(std::move(bytes)) {}

  RecordBytes& Put(std::size_t offset, std::string_view text);
  RecordBytes& Byte(std::size_t offset, std::uint8_t value);
  RecordBytes& U16(std::size_t offset, std::uint16_t value);
  RecordBytes& U32(std::size_t offset, std::uint32_t value);
  // A length byte, then the text.
  RecordBytes& Pascal(std::size_t offset, std::string_view text);

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct Decoded {
  RecordVerdict verdict = RecordVerdict::kBroken;
  BaseUser user;
  std::string problem;  // empty unless the decoder set it
};
// Decodes one record; `record` must be format.recordSize bytes.
Decoded Decode(const RecordFormat& format, const Bytes& record);

// The users a decoder lists from a whole file, with their user numbers, from
// firstUserRecord on; a broken record fails the test.
struct NumberedUser {
  std::uint32_t number = 0;
  BaseUser user;
};
std::vector<NumberedUser> ListedUsers(const RecordFormat& format, const Bytes& file);

// Expects exactly these users, in this order.
void ExpectListed(const RecordFormat& format, std::string_view samplePath,
                  const std::vector<NumberedUser>& expected);

// The head of a file as the sniffers get it: up to the first two records'
// worth of the largest layout (Mystic's 1536 bytes).
std::vector<std::uint8_t> HeadOf(const Bytes& file);

// A DOS date and time stamp: the date word, the time word.
constexpr std::uint16_t DosDate(unsigned year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t DosTime(unsigned hours, unsigned minutes) {
  return static_cast<std::uint16_t>((hours << 11) | (minutes << 5));
}

// Every other kind's file (all but `ownPath`), cut into records of
// `format`'s size, gives no listed user and at least one broken record, but
// for the files named in `onlyEmptySlots`, whose records are all left out.
void ExpectOtherKindsRejected(const RecordFormat& format, std::string_view ownPath,
                              const std::vector<std::string>& onlyEmptySlots = {});

// A sniffer, given each kind's file as the loader gives it (its head and its
// size), fits `ownPath` and nothing else.
using Sniffer = HeadFit (*)(std::span<const std::uint8_t> head, std::uint64_t fileSize);
void ExpectHeadFitsOnly(Sniffer sniff, std::string_view ownPath);

// A table of single records and what a decoder makes of them.
struct RecordCase {
  const char* name;
  Bytes record;
  RecordVerdict verdict;
  BaseUser user{};  // compared when listed
};
void CheckRecordCases(const RecordFormat& format, const std::vector<RecordCase>& cases);

}  // namespace quorvix::testing
