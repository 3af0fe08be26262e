#include "platform/host/utf8_filter.h"

#include <optional>

#include "platform/host/cp437_glyphs.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kContinuationLowest = 0x80;
constexpr std::uint8_t kContinuationHighest = 0xBF;

}  // namespace

Utf8Sequence Utf8Of(char32_t c) {
  Utf8Sequence s;
  auto put = [&s](char32_t byte) { s.bytes[s.length++] = static_cast<std::uint8_t>(byte); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return s;
}

std::size_t Utf8Input::Filter(std::span<std::uint8_t> bytes) {
  std::size_t kept = 0;
  for (std::uint8_t b : bytes) {
    if (missing_ > 0) {
      if (b >= lowest_ && b <= highest_) {
        gathered_ = (gathered_ << 6) | (b & 0x3F);
        lowest_ = kContinuationLowest;
        highest_ = kContinuationHighest;
        if (--missing_ == 0) {
          // Never more bytes out than in: a character of two or more bytes gives one.
          if (std::optional<std::uint8_t> byte = UnicodeToCp437(gathered_)) bytes[kept++] = *byte;
        }
        continue;
      }
      // Cut short: what was gathered goes, and this byte is read afresh (an
      // ESC or a letter after a broken sequence must not be lost).
      missing_ = 0;
    }
    lowest_ = kContinuationLowest;
    highest_ = kContinuationHighest;
    if (b < 0x80) {
      bytes[kept++] = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      missing_ = 1;
      gathered_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      missing_ = 2;
      gathered_ = b & 0x0F;
      if (b == 0xE0) lowest_ = 0xA0;   // below: overlong
      if (b == 0xED) highest_ = 0x9F;  // above: surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      missing_ = 3;
      gathered_ = b & 0x07;
      if (b == 0xF0) lowest_ = 0x90;   // below: overlong
      if (b == 0xF4) highest_ = 0x8F;  // above: past 10FFFFh
    }
    // Anything else (80h-BFh alone, C0h, C1h, F5h-FFh) starts nothing and goes.
  }
  return kept;
}

std::size_t Utf8Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                       std::size_t limit) {
  std::size_t taken = 0;
  while (taken < bytes.size() && out.size() < limit) {
    std::uint8_t b = bytes[taken++];
    if (b < 0x80) {
      out.push_back(b);
      continue;
    }
    Utf8Sequence s = Utf8Of(Cp437ToUnicode(b));
    out.insert(out.end(), s.bytes.begin(), s.bytes.begin() + s.length);
  }
  return taken;
}

}  // namespace quorvix
