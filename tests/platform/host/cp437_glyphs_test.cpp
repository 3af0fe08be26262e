// The code page 437 tables: the PC's glyphs, typed characters back to bytes,
// and the plain looks for terminals without Unicode.
#include "platform/host/cp437_glyphs.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(Cp437Glyphs, ControlBytesHaveTheirPcGlyphs) {
  // The screen carries these bytes out instead of storing them, but the
  // table gives them the PC's glyphs like every other byte.
  EXPECT_EQ(Cp437ToUnicode(0x07), U'\u2022');
  EXPECT_EQ(Cp437ToUnicode(0x08), U'\u25D8');
  EXPECT_EQ(Cp437ToUnicode(0x0A), U'\u25D9');
  EXPECT_EQ(Cp437ToUnicode(0x0D), U'\u266A');
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437Glyphs, TypedCharactersBecomeTheirBytes) {
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  };
  const Case cases[] = {
      {U'a', 'a'},
      {U'\x1b', 27},
      {U'\x03', 3},
      {U'\u00E9', 0x82},
      {U'\u00C7', 0x80},
      {U'\u00A0', 0xFF},
      {U'\u2500', 0xC4},
      {U'\u00DF', 0xE1},
      {U'\u2302', 0x7F},
      {U'\u263A', std::nullopt} /* glyph of a control byte */,
      {U'\u20AC', std::nullopt} /* the euro sign: not in the code page */,
      {U'\U0001F600', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.typed), c.byte) << "U+" << std::hex << int(c.typed);
  }
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
}

TEST(Cp437Glyphs, PlainLooksArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    PlainGlyph plain = Cp437ToPlain(static_cast<std::uint8_t>(byte));
    EXPECT_GE(plain.ascii, 0x20) << byte;
    EXPECT_LE(plain.ascii, 0x7E) << byte;
  }
  struct Case {
    std::uint8_t byte;
    char ascii;
    char lineDrawing;
  };
  const Case cases[] = {
      {'A', 'A', 0},    {0x82, 'e', 0},   {0xC9, '+', 'l'}, {0xCD, '=', 'q'}, {0xB3, '|', 'x'},
      {0xC5, '+', 'n'}, {0xB1, '#', 'a'}, {0xDB, '#', '0'}, {0xF8, 'o', 'f'}, {0x1B, '<', ','},
      {0xFA, '.', 0},   {0x9C, 'L', '}'}, {0xFF, ' ', 0},   {0x00, ' ', 0},
  };
  for (const Case& c : cases) {
    PlainGlyph plain = Cp437ToPlain(c.byte);
    EXPECT_EQ(plain.ascii, c.ascii) << int{c.byte};
    EXPECT_EQ(plain.lineDrawing, c.lineDrawing) << int{c.byte};
  }
}

}  // namespace
}  // namespace quorvix
