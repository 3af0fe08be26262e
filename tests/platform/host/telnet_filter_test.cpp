// The telnet layer as a byte transformer: what the caller's telnet stream
// leaves for the door, whichever way the reads cut it, and how the door's
// output is escaped.
#include "platform/host/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/read_pieces.h"

namespace quorvix::testing {
namespace {

using namespace std::string_literals;

ReadFilter Telnet() {
  return [filter = TelnetInput()](std::span<std::uint8_t> read) mutable {
    return filter.Filter(read);
  };
}

// Feeds the stream in pieces of the given lengths (the rest at the end).
Bytes Filtered(const Bytes& stream, const std::vector<std::size_t>& cuts) {
  return InPieces(Telnet(), stream, cuts);
}

struct Case {
  const char* name;
  Bytes stream;
  Bytes data;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain text", B("hello"), B("hello")},
      {"escaped FFh",
       B("a\xff\xff"
         "b"),
       B("a\xff"
         "b")},
      {"only FFh pairs", B("\xff\xff\xff\xff\xff\xff"), B("\xff\xff\xff")},
      {"DO ECHO",
       B("a\xff\xfd\x01"
         "b"),
       B("ab")},
      {"WILL, WONT, DONT", B("\xff\xfb\x03x\xff\xfc\x01y\xff\xfe\x22z"), B("xyz")},
      {"option byte FFh", B("\xff\xfd\xffq"), B("q")},
      {"NOP, GA, AYT, BRK",
       B("1\xff\xf1"
         "2\xff\xf9"
         "3\xff\xf6"
         "4\xff\xf3"
         "5"),
       B("12345")},
      {"window size", B("<\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0>"s), B("<>")},
      {"FFh inside a subnegotiation", B("\xff\xfa\x1f\xff\xff\x00\xff\xf0k"s), B("k")},
      {"terminal type",
       B("\xff\xfa\x18\x00"
         "ANSI\xff\xf0"
         "go"s),
       B("go")},
      {"CR NUL", B("a\r\0b"s), B("a\rb")},
      {"CR LF", B("a\r\nb"), B("a\rb")},
      {"CR CR LF", B("\r\r\n"), B("\r\r")},
      {"a lone LF", B("a\nb"), B("a\nb")},
      {"NUL not after CR", B("a\0b"s), B("a\0b"s)},
      {"CR then an escaped FFh", B("\r\xff\xff"), B("\r\xff")},
      {"CR, a command, then LF", B("\r\xff\xf1\n"), B("\r")},
      {"ESC sequences untouched", B("\x1b[A\x1b[B"), B("\x1b[A\x1b[B")},
  };
  return cases;
}

TEST(TelnetInput, TakesOutCommandsWhereverTheReadsCutThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ExpectEveryCutGives(Telnet, c.stream, c.data);
  }
}

TEST(TelnetInput, ListDataFullOfFFhSurvivesEveryCut) {
  // A search for a handle written in code page 437 with FFh in it, escaped.
  Bytes data;
  for (int i = 0; i < 64; ++i)
    data.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0xFF : 'A' + i % 26));
  Bytes stream;
  TelnetEscape(data, stream, 1024);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EXPECT_EQ(Filtered(stream, {cut}), data) << "cut after byte " << cut;
  }
}

TEST(TelnetEscape, DoublesFFhAndStopsAtTheLimit) {
  struct EscapeCase {
    Bytes bytes;
    std::size_t limit;
    std::size_t taken;
    Bytes out;
  };
  const EscapeCase cases[] = {
      {B("abc"), 100, 3, B("abc")},
      {B("a\xff"
         "b"),
       100, 3,
       B("a\xff\xff"
         "b")},
      {B("\xff\xff"), 100, 2, B("\xff\xff\xff\xff")},
      {B("abcdef"), 4, 4, B("abcd")},
      {B("ab\xff"
         "cd"),
       3, 3, B("ab\xff\xff")},  // a pair is never split
      {B("abc"), 0, 0, B("")},
  };
  for (const EscapeCase& c : cases) {
    Bytes out;
    EXPECT_EQ(TelnetEscape(c.bytes, out, c.limit), c.taken);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace quorvix::testing
