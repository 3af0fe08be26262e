#include "platform/host/utf8_filter.h"

#include <optional>

#include "platform/host/cp437_glyphs.h"

namespace quorvix {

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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool retake = false;
    // Never more bytes out than in: a character of two or more bytes gives one.
    if (decoder_.Take(bytes[i], retake) == Utf8Decoder::Step::kCharacter) {
      if (std::optional<std::uint8_t> byte = UnicodeToCp437(decoder_.character())) {
        bytes[kept++] = *byte;
      }
    }
    // Cut short: what was gathered goes, and this byte is read afresh (an
    // ESC or a letter after a broken sequence must not be lost).
    if (retake) --i;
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
