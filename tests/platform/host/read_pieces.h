// The caller's stream cut into reads, for the tests of the line's filters
// (telnet, UTF-8, both): whichever way the reads cut it, a filter that keeps
// its state between reads must leave the door the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvix::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Filters one read in place and gives how many bytes it kept at the front.
using ReadFilter = std::function<std::size_t(std::span<std::uint8_t>)>;

// The stream through the filter in reads of the given lengths, the rest at the end.
inline Bytes InPieces(ReadFilter filter, const Bytes& stream,
                      const std::vector<std::size_t>& cuts) {
  Bytes out;
  std::size_t at = 0;
  auto feed = [&](std::size_t length) {
    Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::size_t kept = filter(piece);
    EXPECT_LE(kept, length);
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(kept));
    at += length;
  };
  for (std::size_t cut : cuts) feed(cut);
  feed(stream.size() - at);
  return out;
}

// A fresh filter each time: in one read, cut after every byte, and a byte
// per read, the stream gives `expected`.
inline void ExpectEveryCutGives(const std::function<ReadFilter()>& fresh, const Bytes& stream,
                                const Bytes& expected) {
  EXPECT_EQ(InPieces(fresh(), stream, {}), expected) << "in one read";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EXPECT_EQ(InPieces(fresh(), stream, {cut}), expected) << "cut after byte " << cut;
  }
  EXPECT_EQ(InPieces(fresh(), stream, std::vector<std::size_t>(stream.size(), 1)), expected)
      << "a byte per read";
}

}  // namespace quorvix::testing
