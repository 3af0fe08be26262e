// The coding layers together: telnet outermost on the wire, UTF-8 inside it,
// in both directions and whichever way the reads cut the caller's stream.
#include "platform/host/line_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/read_pieces.h"

namespace quorvix::testing {
namespace {

using namespace std::string_literals;

Bytes Encoded(LineCoding coding, const Bytes& door) {
  LineCodec codec(coding);
  Bytes out;
  EXPECT_EQ(codec.Encode(door, out, door.size() * 3), door.size());
  return out;
}

constexpr LineCoding kPlain{};
constexpr LineCoding kTelnet{.telnet = true};
constexpr LineCoding kUtf8{.utf8 = true};
constexpr LineCoding kBoth{.telnet = true, .utf8 = true};

// The door's bytes and the caller's wire, in either direction.
struct Case {
  const char* name;
  LineCoding coding;
  Bytes from;
  Bytes to;
};

TEST(LineCodec, TheDoorsBytesOnTheWire) {
  const Case cases[] = {
      {"plain", kPlain, B("a\xFF\xFA\x1b[m"), B("a\xFF\xFA\x1b[m")},
      {"telnet", kTelnet, B("a\xFF\xFA\x1b[m"), B("a\xFF\xFF\xFA\x1b[m")},
      {"utf8", kUtf8, B("a\xFF\xFA\x1b[m"), B("a\xC2\xA0\xC2\xB7\x1b[m")},
      // FFh is a character, not IAC: it is never doubled.
      {"utf8 and telnet", kBoth, B("a\xFF\xFA\x1b[m"), B("a\xC2\xA0\xC2\xB7\x1b[m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encoded(c.coding, c.from), c.to);
  }
  // With both layers no byte of any kind comes out as FFh.
  Bytes every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<std::uint8_t>(b));
  Bytes wire = Encoded(kBoth, every);
  EXPECT_EQ(wire, Encoded(kUtf8, every));
  for (std::uint8_t b : wire) EXPECT_NE(b, 0xFF);
}

TEST(LineCodec, ThePlainLineTakesWhatFitsBelowTheLimit) {
  LineCodec codec(kPlain);
  Bytes out(3, 'x');
  EXPECT_EQ(codec.Encode(B("abcdef"), out, 5), 2u);
  EXPECT_EQ(out, B("xxxab"));
  EXPECT_EQ(codec.Encode(B("abcdef"), out, 4), 0u);
}

TEST(LineCodec, TheCallersStreamForTheDoorWhereverAReadCutsIt) {
  const Case cases[] = {
      {"utf8: e acute, CR LF stays", kUtf8, B("\xC3\xA9\r\n"), B("\x82\r\n")},
      {"both: e acute and Enter", kBoth, B("\xC3\xA9\r\0"s), B("\x82\r")},
      {"both: a telnet command inside a character", kBoth, B("\xC3\xFF\xF1\xA9"), B("\x82")},
      {"both: a negotiation before the character", kBoth, B("\xFF\xFD\x01\xC2\xB7"), B("\xFA")},
      {"both: a subnegotiation inside a character", kBoth,
       B("\xE2\xFF\xFA\x1f\x00\x50\x00\x19\xFF\xF0\x95\x94"s), B("\xC9")},
      // A code page 437 terminal's FFh, escaped by telnet, is no UTF-8.
      {"both: IAC IAC", kBoth,
       B("a\xFF\xFF"
         "b"),
       B("ab")},
      {"telnet: IAC IAC", kTelnet,
       B("a\xFF\xFF"
         "b"),
       B("a\xFF"
         "b")},
      {"plain: as it came", kPlain, B("\xC3\xA9\xFF"), B("\xC3\xA9\xFF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEveryCutGives(
        [&] {
          return [codec = LineCodec(c.coding)](std::span<std::uint8_t> read) mutable {
            return codec.Decode(read);
          };
        },
        c.from, c.to);
  }
}

}  // namespace
}  // namespace quorvix::testing
