/*
 * Converts between code page 437 bytes and Unicode, one character at a time or as a whole UTF-8
 * text. ASCII passes by value, while the upper half goes through one table, indexed in one
 * direction and searched in the other. For a text, the decoder gathers bytes into characters, and
 * each finished character is then looked up for its byte. The decoder holds state between bytes,
 * so each text needs a fresh one, and its character is complete only right after it reports one.
 */
#include "platform/cp437.h"

#include <array>

namespace quorvix {

namespace {

// The PC's glyphs. Byte 0 and byte 255 are blanks on the PC: a space and a
// no-break space (so that the two stay apart when typed back).
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// The position is the byte less 80h, so the order of the entries must not change.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    // 80h
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 90h
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // A0h
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // B0h
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // C0h
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // D0h
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // E0h
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // F0h
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

constexpr char32_t kHouse = U'\u2302';  // byte 7Fh
static_assert(kLowGlyphs.size() == 32);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kHouse;
  return kHighGlyphs[byte - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  if (character == kHouse) return 0x7F;
  // The index found gives the byte: U+00E9 stands at index 2 and yields 82h.
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == character) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

// A lead byte sets how many bytes must follow, and each of those adds six bits. E2h 82h ACh
// gathers 2h, then 82h, then 20ACh, and only the last step reports a character.
Utf8Decoder::Step Utf8Decoder::Take(std::uint8_t byte, bool& retake) {
  retake = false;
  if (missing_ > 0) {
    if (byte >= lowest_ && byte <= highest_) {
      gathered_ = (gathered_ << 6) | (byte & 0x3F);
      // A narrowed range holds only for the byte right after the lead, so the full range returns
      // here.
      lowest_ = 0x80;
      highest_ = 0xBF;
      return --missing_ == 0 ? Step::kCharacter : Step::kMore;
    }
    // Cut short: the byte is read afresh.
    missing_ = 0;
    // Most lead bytes set no range of their own; a narrowed one left behind would make the next
    // sequence refuse good bytes.
    lowest_ = 0x80;
    highest_ = 0xBF;
    retake = true;
    return Step::kBroken;
  }
  if (byte < 0x80) {
    gathered_ = byte;
    return Step::kCharacter;
  }
  // C0h and C1h are left out because they could only spell characters below 80h in two bytes.
  if (byte >= 0xC2 && byte <= 0xDF) {
    missing_ = 1;
    gathered_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    missing_ = 2;
    gathered_ = byte & 0x0F;
    if (byte == 0xE0) lowest_ = 0xA0;   // below: overlong
    if (byte == 0xED) highest_ = 0x9F;  // above: surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    missing_ = 3;
    gathered_ = byte & 0x07;
    if (byte == 0xF0) lowest_ = 0x90;   // below: overlong
    if (byte == 0xF4) highest_ = 0x8F;  // above: past 10FFFFh
  } else {
    return Step::kBroken;  // 80h-BFh alone, C0h, C1h, F5h-FFh start nothing
  }
  return Step::kMore;
}

// A sequence cut short costs one question mark and keeps the byte that broke it: E2h 41h becomes
// "?A".
std::size_t Utf8ToCp437(std::string_view utf8, char* out, std::size_t capacity) {
  constexpr char kNoForm = '?';
  std::size_t written = 0;
  auto put = [&](char c) {
    if (written < capacity) out[written++] = c;
  };
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < utf8.size() && written < capacity; ++i) {
    bool retake = false;
    const Utf8Decoder::Step step = decoder.Take(static_cast<std::uint8_t>(utf8[i]), retake);
    if (step == Utf8Decoder::Step::kCharacter) {
      const std::optional<std::uint8_t> byte = UnicodeToCp437(decoder.character());
      put(byte ? static_cast<char>(*byte) : kNoForm);
    } else if (step == Utf8Decoder::Step::kBroken) {
      put(kNoForm);
      // Stepping back cannot pass the start, since a retake needs an earlier lead byte. Nor can it
      // repeat for the same byte, as the decoder no longer waits for a continuation.
      if (retake) --i;
    }
  }
  if (decoder.pending()) put(kNoForm);  // cut short by the end of the text
  return written;
}

}  // namespace quorvix
