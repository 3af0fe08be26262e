// The UTF-8 layer as a byte transformer: every byte the door sends as the
// caller's UTF-8 terminal must get it, and what the caller's UTF-8 leaves for
// the door, whichever way the reads cut it and however broken it is.
#include "platform/host/utf8_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/cp437_glyphs.h"
#include "platform/host/read_pieces.h"

namespace quorvix::testing {
namespace {

using namespace std::string_literals;

Bytes Encoded(const Bytes& door) {
  Bytes out;
  EXPECT_EQ(Utf8Encode(door, out, door.size() * 3), door.size());
  return out;
}

ReadFilter Utf8() {
  return
      [filter = Utf8Input()](std::span<std::uint8_t> read) mutable { return filter.Filter(read); };
}

TEST(Utf8Encode, EveryByteOfTheDoorAsTheCallersTerminalMustGetIt) {
  // A few the list screen and a caller's name use, written out by hand.
  struct Known {
    std::uint8_t byte;
    Bytes utf8;
  };
  const Known known[] = {
      {0x80, B("\xC3\x87")},      // Ç
      {0x82, B("\xC3\xA9")},      // é
      {0xB3, B("\xE2\x94\x82")},  // │
      {0xBB, B("\xE2\x95\x97")},  // ╗
      {0xC9, B("\xE2\x95\x94")},  // ╔
      {0xCD, B("\xE2\x95\x90")},  // ═
      {0xDB, B("\xE2\x96\x88")},  // █
      {0xE0, B("\xCE\xB1")},      // α
      {0xFA, B("\xC2\xB7")},      // the filler's middle dot
      {0xFF, B("\xC2\xA0")},      // no-break space
  };
  for (const Known& k : known) EXPECT_EQ(Encoded({k.byte}), k.utf8) << int{k.byte};

  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    Bytes out = Encoded({static_cast<std::uint8_t>(b)});
    if (b < 0x80) {
      EXPECT_EQ(out, Bytes{static_cast<std::uint8_t>(b)}) << "controls and ASCII go as they are";
      continue;
    }
    // The character the sysop's screen shows for it, in two or three bytes.
    Utf8Sequence glyph = Utf8Of(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(out, Bytes(glyph.bytes.begin(), glyph.bytes.begin() + glyph.length));
    EXPECT_TRUE(out.size() == 2 || out.size() == 3);
    for (std::uint8_t o : out) EXPECT_NE(o, 0xFF) << "a telnet layer would take it for IAC";
    // And the caller typing it gives the byte back.
    EXPECT_EQ(InPieces(Utf8(), out, {}), Bytes{static_cast<std::uint8_t>(b)});
  }
}

TEST(Utf8Encode, EscapeSequencesStayBytesAndACharacterIsNeverCut) {
  const Bytes ansi = B("\x1b[2J\x1b[1;33m\x1b[5;3H\r\n\x07\x08\x7f\0"s);
  EXPECT_EQ(Encoded(ansi), ansi);
  EXPECT_EQ(Encoded(B("\x1b[0;34m\xC9\xCD\x1b[1;1H")),
            B("\x1b[0;34m\xE2\x95\x94\xE2\x95\x90\x1b[1;1H"));

  struct LimitCase {
    Bytes door;
    std::size_t held;  // bytes already in the output
    std::size_t limit;
    std::size_t taken;
    std::size_t size;
  };
  const LimitCase cases[] = {
      {B("a\xC9"
         "b"),
       0, 2, 2, 4},  // the box corner passes the limit whole
      {B("\xC9\xC9"), 0, 1, 1, 3},
      {B("\xFA\xFA"), 0, 3, 2, 4},
      {B("abc"), 2, 2, 0, 2},
      {B("abc"), 0, 0, 0, 0},
      {B("ab"), 0, 100, 2, 2},
  };
  for (const LimitCase& c : cases) {
    Bytes out(c.held, 'x');
    EXPECT_EQ(Utf8Encode(c.door, out, c.limit), c.taken);
    EXPECT_EQ(out.size(), c.size);
  }
}

struct Case {
  const char* name;
  Bytes stream;
  Bytes door;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ASCII, controls and escape sequences", B("hi\x1b[A\x1bOB\r\b\t\x7f\0"s),
       B("hi\x1b[A\x1bOB\r\b\t\x7f\0"s)},
      {"e acute", B("\xC3\xA9"), B("\x82")},
      {"C cedilla, u umlaut", B("\xC3\x87\xC3\xBC"), B("\x80\x81")},
      {"y umlaut", B("\xC3\xBF"), B("\x98")},
      {"middle dot", B("\xC2\xB7"), B("\xFA")},
      {"no-break space", B("\xC2\xA0"), B("\xFF")},
      {"box drawing", B("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), B("\xC9\xCD\xBB")},
      {"Greek and signs", B("\xCE\xB1\xC3\x9F\xE2\x88\x9E"), B("\xE0\xE1\xEC")},
      {"a word", B("Ren\xC3\xA9 M\xC3\xBCller"), B("Ren\x82 M\x81ller")},
      {"house", B("\xE2\x8C\x82"), B("\x7F")},
      // Characters the code page lacks.
      {"euro sign",
       B("a\xE2\x82\xAC"
         "b"),
       B("ab")},
      {"emoji",
       B("a\xF0\x9F\x98\x80"
         "b"),
       B("ab")},
      {"C1 control",
       B("a\xC2\x85"
         "b"),
       B("ab")},
      {"latin small a with ogonek", B("\xC4\x85"), B("")},
      {"smiling face of byte 1", B("\xE2\x98\xBA"), B("")},
      {"byte order mark", B("\xEF\xBB\xBFok"), B("ok")},
      // Broken sequences.
      {"code page 437 sent raw", B("\x82\xFA\xC9"), B("")},
      {"stray continuation",
       B("a\x80"
         "b\xBF"),
       B("ab")},
      {"FEh and FFh", B("\xFE\xFFz"), B("z")},
      {"overlong slash",
       B("a\xC0\xAF"
         "b"),
       B("ab")},
      {"overlong NUL", B("\xC0\x80"), B("")},
      {"overlong e acute in three bytes", B("\xE0\x83\xA9"), B("")},
      {"overlong in four bytes", B("\xF0\x80\x80\xAF"), B("")},
      {"surrogate", B("\xED\xA0\x80\xED\xBF\xBF"), B("")},
      {"past 10FFFFh", B("\xF4\x90\x80\x80\xF5\x80\x80\x80"), B("")},
      {"cut short by a letter",
       B("\xC3"
         "A"),
       B("A")},
      {"cut short by ESC", B("\xE2\x95\x1b[A"), B("\x1b[A")},
      {"cut short by a new character", B("\xC3\xC3\xA9"), B("\x82")},
      {"four bytes cut short by a box corner", B("\xF0\x9F\xE2\x95\x94"), B("\xC9")},
      {"cut short at the end", B("a\xE2\x95"), B("a")},
  };
  return cases;
}

TEST(Utf8Input, TurnsTheCallersUtf8IntoCodePage437WhereverTheReadsCutIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ExpectEveryCutGives(Utf8, c.stream, c.door);
  }
}

// Every stream of two bytes gives the door a whole character's byte, or the
// ASCII bytes among the two: never a byte 80h-FFh that was not a character.
TEST(Utf8Input, NoTwoBytesGiveTheDoorMoreThanAWholeCharacter) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      Bytes stream = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
      Bytes expected;
      bool pair = first >= 0xC2 && first <= 0xDF && second >= 0x80 && second <= 0xBF;
      if (pair) {
        std::optional<std::uint8_t> byte =
            UnicodeToCp437(static_cast<char32_t>((first & 0x1F) << 6 | (second & 0x3F)));
        if (byte) expected.push_back(*byte);
      } else {
        for (std::uint8_t b : stream) {
          if (b < 0x80) expected.push_back(b);
        }
      }
      ASSERT_EQ(InPieces(Utf8(), stream, {}), expected) << first << " " << second;
    }
  }
}

}  // namespace
}  // namespace quorvix::testing
