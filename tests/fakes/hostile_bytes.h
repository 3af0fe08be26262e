// Deterministic junk for the ANSI interpreter's corners: escapes, digits,
// separators, terminators, line ends, FF, TAB and anything at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvix::testing {

inline std::string HostileBytes(std::size_t size, std::uint32_t seed) {
  static constexpr std::string_view kInteresting =
      "\033\033\033[[[;;0123456789ABCDHJKfkmsu\016\r\n\t\f";
  std::string bytes(size, '\0');
  std::uint32_t x = seed;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;  // a plain LCG: the same bytes on every run
    const std::uint32_t pick = x >> 8;
    c = (pick & 3) == 0 ? static_cast<char>(pick >> 2)
                        : kInteresting[(pick >> 2) % kInteresting.size()];
  }
  return bytes;
}

}  // namespace quorvix::testing
