// The one number rule of configuration lines, switches and text drop files.
//
// An optional "+" or "-", then decimal digits or "$" and hexadecimal digits of
// either case. Anything else (an empty text, a trailing letter, a blank, a
// value that does not fit in 32 bits) reads as 0. Callers that store into a
// narrower field keep the low bits, written out with LowByte and LowWord.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvix {

std::int32_t ReadNumber(std::string_view text);

constexpr std::uint8_t LowByte(std::int32_t value) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}
constexpr std::uint16_t LowWord(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}
constexpr std::int16_t LowSignedWord(std::int32_t value) {
  return static_cast<std::int16_t>(LowWord(value));
}

// A 32-bit sum brought into a signed 16-bit field, stopping at its ends
// instead of wrapping (for time counts, where a wrap would turn the sign).
constexpr std::int16_t SaturatedSigned16(std::int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(value);
}

}  // namespace quorvix
