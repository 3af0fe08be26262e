// How the fields of a fixed-size user record read: little-endian numbers,
// Pascal strings, strings that end at a NUL or another end byte, DOS date
// stamps, and counts that must fit the list's 32 bits.
//
// A decoder reads its fields through one FieldReader, which keeps the first
// problem it meets, so that a decoder states its checks once, field by field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "userbase/record_formats.h"

namespace quorvix::fields {

inline std::uint16_t LoadU16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

inline std::uint32_t LoadU32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint32_t>(record[offset]) |
         (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(record[offset + 3]) << 24);
}

inline std::int32_t LoadI32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int32_t>(LoadU32(record, offset));
}

// A signed count (Pascal's LongInt) as the list keeps it: a negative one is
// no number of calls or files, and shows as none.
inline std::uint32_t CountOf(std::int32_t value) {
  return value < 0 ? 0u : static_cast<std::uint32_t>(value);
}

// A count kept wider than the list's 32 bits stops at the most they hold.
inline std::uint32_t Saturated(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// A slot nobody ever wrote: every byte zero.
inline bool IsBlank(std::span<const std::uint8_t> record) {
  return std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; });
}

// Decimal digits as a count; empty reads as 0. Too many digits saturate.
// Null when anything but a digit stands there.
inline std::optional<std::uint32_t> DecimalCount(std::string_view digits) {
  // The value stops growing at 2^40, far past 32 bits, so that any number
  // of digits neither overflows nor takes long.
  constexpr std::uint64_t kCeiling = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), kCeiling);
  }
  return Saturated(value);
}

// Hexadecimal digits as flag bits; empty reads as 0. Only the low 32 bits are
// kept (the digits past them wrap out), as flags are tested in those.
inline std::optional<std::uint32_t> HexBits(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  return value;
}

// A DOS date and time stamp, or none (both words zero): day 1-31, month
// 1-12, hours below 24, minutes below 60, two-second steps below 30.
inline bool IsDosStampOrNone(std::uint16_t date, std::uint16_t time) {
  if (date == 0 && time == 0) return true;
  const unsigned day = date & 0x1Fu;
  const unsigned month = (date >> 5) & 0x0Fu;
  const unsigned hours = time >> 11;
  const unsigned minutes = (time >> 5) & 0x3Fu;
  const unsigned halfSeconds = time & 0x1Fu;
  return day >= 1 && month >= 1 && month <= 12 && hours < 24 && minutes < 60 && halfSeconds < 30;
}

// Reads the fields of one record and keeps the first problem met; a field
// with a problem reads as empty. `problem` texts are the decoder's own.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> record) : record_(record) {}

  const char* problem() const { return problem_; }
  void Require(bool holds, const char* problem) {
    if (!holds && problem_ == nullptr) problem_ = problem;
  }

  // A Pascal string: a length byte of at most maxLength, then the text.
  // Bytes past the length are left over from older values and not read. A
  // control byte inside the text is none a caller or the sysop typed: such a
  // text is some other data.
  std::string_view Pascal(std::size_t offset, std::size_t maxLength, const char* problem) {
    const std::size_t length = record_[offset];
    if (length > maxLength) return Failed(problem);
    return Checked(Bytes(offset + 1, length), problem);
  }

  // A string that ends at a NUL within its field of `width` bytes.
  std::string_view NulEnded(std::size_t offset, std::size_t width, const char* problem) {
    const std::string_view field = Bytes(offset, width);
    const std::size_t end = field.find('\0');
    if (end == std::string_view::npos) return Failed(problem);
    return field.substr(0, end);
  }

  // A field that ends at the first of `ends` or at its width, whichever
  // comes first.
  std::string_view EndedBy(std::size_t offset, std::size_t width, std::string_view ends) const {
    const std::string_view field = Bytes(offset, width);
    return field.substr(0, std::min(field.find_first_of(ends), field.size()));
  }

  // Counts and flags written as text; a field that is not one reads as 0.
  std::uint32_t Decimal(std::string_view digits, const char* problem) {
    const auto count = DecimalCount(digits);
    Require(count.has_value(), problem);
    return count.value_or(0);
  }
  std::uint32_t Hex(std::string_view digits, const char* problem) {
    const auto bits = HexBits(digits);
    Require(bits.has_value(), problem);
    return bits.value_or(0);
  }

  std::string_view Bytes(std::size_t offset, std::size_t length) const {
    return std::string_view(reinterpret_cast<const char*>(record_.data() + offset), length);
  }

 private:
  std::string_view Failed(const char* problem) {
    Require(false, problem);
    return {};
  }
  std::string_view Checked(std::string_view text, const char* problem) {
    const bool typed = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return typed ? text : Failed(problem);
  }

  std::span<const std::uint8_t> record_;
  const char* problem_ = nullptr;
};

// What a decoder answers once it has read every field: broken at the first
// problem; left out when the base marks the user so, or when the handle is
// empty (a slot nobody holds: no one logs on without a name); else listed.
inline RecordVerdict Verdict(const FieldReader& reader, bool leftOut, const BaseUser& read,
                             BaseUser& user, const char*& problem) {
  if (reader.problem() != nullptr) {
    problem = reader.problem();
    return RecordVerdict::kBroken;
  }
  if (leftOut || read.handle.empty()) return RecordVerdict::kLeftOut;
  user = read;
  return RecordVerdict::kListed;
}

// For the sniffers: whether a file's head holds a whole first record and its
// first `most` whole records read as `format`'s, none of them broken.
inline bool HeadRecordsSound(const RecordFormat& format, std::span<const std::uint8_t> head,
                             std::size_t most) {
  BaseUser user;
  const char* problem = nullptr;
  const std::size_t whole = std::min(most, head.size() / format.recordSize);
  if (whole == 0) return false;
  for (std::size_t i = 0; i < whole; ++i) {
    const auto record = head.subspan(i * format.recordSize, format.recordSize);
    if (format.decode(record, user, problem) == RecordVerdict::kBroken) return false;
  }
  return true;
}

}  // namespace quorvix::fields
