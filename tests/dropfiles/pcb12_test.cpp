// PCBOARD.SYS of PCBoard 12: the speed from two characters, the name split at
// spaces and NULs, and the remaining time from three MBF singles.
#include <gtest/gtest.h>

#include <cmath>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/pcboard_record.h"

namespace quorvix::testing {
namespace {

// Checks the PCBoard 12 reader from the inside out: first the number decoder, then the minutes
// worked out from a record, then whole files read through ReadDropFile. The records come from
// BuildPcb12, whose number encoder is itself compared with the decoder. kTypical is the outcome
// for default fields, with port 0 because the file does not set the port.
const Outcome kTypical{"JOHN", "SMITH", 30, 0, 9600, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

// The fourth byte is the exponent, with 0x81 standing for 2^0; the top bit of the third is the
// sign, and the other bits are the fraction after an implied 1. For 3600, 0x8C gives 2^11 = 2048
// and 0x61 gives 1 + 97/128, and 2048 * 1.7578125 = 3600.
TEST(MbfToReal, DecodesSignExponentAndFractionAndCutsTowardZero) {
  const struct {
    std::array<std::uint8_t, 4> bytes;
    double value;
  } cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0xFF, 0xFF, 0xFF, 0}, 0},  // exponent 0 is 0 whatever else is set
      {{0, 0, 0x80, 0}, 0},        // also with the sign bit
      {{0, 0, 0, 0x81}, 1},
      {{0, 0, 0x80, 0x81}, -1},
      {{0, 0, 0, 0x80}, 0},      // 0.5
      {{0, 0, 0x80, 0x80}, 0},   // -0.5
      {{0, 0, 0x40, 0x81}, 1},   // 1.5
      {{0, 0, 0xC0, 0x81}, -1},  // -1.5, toward zero
      {{0, 0, 0x61, 0x8C}, 3600},
      {{0, 0xA0, 0x0C, 0x90}, 36000},
      {{0, 0xA8, 0x13, 0x90}, 37800},
      {{0, 0, 0, 0x01}, 0},  // 2^-128
      {{0, 0, 0, 0xFF}, std::ldexp(1.0, 126)},
      {{0, 0, 0x80, 0xFF}, -std::ldexp(1.0, 126)},
      {{0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(2.0 - std::ldexp(1.0, -23), 126)},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -std::ldexp(2.0 - std::ldexp(1.0, -23), 126)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MbfToReal(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]), c.value)
        << int(c.bytes[3]) << " " << int(c.bytes[2]);
  }
  // The records below are built with MbfBytes, so an error in the encoder would otherwise look
  // like one in the reader.
  for (double v : {3600.0, 36000.0, 37800.0, -60.0, 15330.0, 1.0}) {
    const auto b = MbfBytes(v);
    EXPECT_EQ(MbfToReal(b[0], b[1], b[2], b[3]), v) << "the test encoder agrees for " << v;
  }
}

// Puts the three times into an otherwise default record and copies it byte by byte, since the
// builder gives chars and the record holds unsigned bytes.
PcbRecord RecordWithTimes(double t1, double t2, double t3) {
  const std::string bytes = BuildPcb12({.t1 = t1, .t2 = t2, .t3 = t3});
  PcbRecord record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(bytes[i]);
  return record;
}

// The seconds left are T1 + T2 - T3: 36000 + 3600 - 37800 = 1800, which is 30 minutes. Rounding
// comes before the cut, so 15330 / 60 = 255.5 becomes 256 and then 255. With 0.75 and 29.5 the sum
// would be 30.25 and round up to 1, but dropping the fractions first leaves 29 and so 0.
TEST(Pcb12MinutesLeft, RoundsHalvesAwayFromZeroWithinZeroTo255) {
  // A value this large fits no integer type, so the limits 0 and 255 must be applied before the
  // result is converted.
  const double huge = std::ldexp(1.0, 126);
  const struct {
    double t1, t2, t3;
    int minutes;
  } cases[] = {
      {36000, 3600, 37800, 30},
      {36000, 36000, 36000, 255},  // 600, cut
      {0, 15300, 0, 255},
      {0, 15329, 0, 255},
      {0, 15330, 0, 255},  // 255.5 rounds to 256, cut
      {0, 29, 0, 0},
      {0, 30, 0, 1},   // 0.5 up
      {0, 90, 0, 2},   // 1.5 up
      {0, 150, 0, 3},  // 2.5 up
      {0, 0, 0, 0},
      // The caller has overstayed: no time left.
      {0, 0, 600, 0},
      {0, -30, 0, 0},  // -0.5 rounds to -1
      {36000, 3600, 43200, 0},
      // The fractions of the times are dropped before the sum.
      {0.75, 29.5, 0, 0},
      {0, huge, 0, 255},
      {0, 0, huge, 0},
      {huge, huge, huge, 255},
      {-huge, -huge, huge, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pcb12MinutesLeft(RecordWithTimes(c.t1, c.t2, c.t3)), c.minutes)
        << c.t1 << " " << c.t2 << " " << c.t3;
  }
  PcbRecord allOnes{};
  allOnes.fill(0xFF);  // every time -1.7e38: T2 - (T3 - T1) is T2, below zero
  EXPECT_EQ(Pcb12MinutesLeft(allOnes), 0);
}

struct Pcb12Case {
  std::string what;
  // Fields a row does not name keep the defaults of Pcb12Fields, so each row shows just what it
  // changes.
  Pcb12Fields fields;
  std::function<void(Outcome&)> expect;
};

TEST(ReadPcb12, FieldsGiveTheCaller) {
  // An unknown speed such as 38 or 14 falls back to 300. A first character of 2 is enough for
  // 2400, while after a 1 the second character decides between 1200, 19200 and the fallback.
  const Pcb12Case cases[] = {
      {"typical", {}, nullptr},
      {"38 is no known speed", {.speed = "38"}, [](Outcome& o) { o.baud = 300; }},
      {"12", {.speed = "12"}, [](Outcome& o) { o.baud = 1200; }},
      {"14", {.speed = "14"}, [](Outcome& o) { o.baud = 300; }},
      {"24", {.speed = "24"}, [](Outcome& o) { o.baud = 2400; }},
      {"2 and a blank", {.speed = "2 "}, [](Outcome& o) { o.baud = 2400; }},
      {"48", {.speed = "48"}, [](Outcome& o) { o.baud = 4800; }},
      {"19", {.speed = "19"}, [](Outcome& o) { o.baud = 19200; }},
      {"blanks", {.speed = "  "}, [](Outcome& o) { o.baud = 300; }},
      {"L is local at 300",
       {.speed = "L"},
       [](Outcome& o) {
         // L sets the local flag and still leaves a speed of 300, not 0.
         o.baud = 300;
         o.local = true;
       }},
      {"l is not L", {.speed = "lo"}, [](Outcome& o) { o.baud = 300; }},
      {"three words",
       {.name = "MARY ANN SMITH"},
       [](Outcome& o) {
         o.first = "MARY";
         o.last = "ANNSMITH";
       }},
      {"small letters", {.name = "john smith"}, nullptr},
      {"NUL padding", {.name = "JOHN", .nameFill = '\0'}, [](Outcome& o) { o.last = ""; }},
      {"NUL between the names",
       {.name = std::string("JOHN\0SMITH", 10), .nameFill = '\0'},
       nullptr},
      {"a name filling all 25 bytes",
       {.name = "ABCDEFGHIJKL MNOPQRSTUVWX"},
       [](Outcome& o) {
         // 12 letters, a blank and 12 letters fill the field, so there is no padding to mark its
         // end and the reader must stop by length.
         o.first = "ABCDEFGHIJKL";
         o.last = "MNOPQRSTUVWX";
       }},
      {"a name without a break",
       {.name = std::string(25, 'z')},
       [](Outcome& o) {
         // Without a break the whole field becomes the first name.
         o.first = std::string(25, 'Z');
         o.last = "";
       }},
      {"CP437 letters",
       {.name = "\x8E"
                "KE \x99ST"},
       [](Outcome& o) {
         o.first =
             "\x8E"
             "KE";
         o.last = "\x99ST";
       }},
      {"graphics 0 is plain text", {.graphics = '0'}, [](Outcome& o) { o.graphics = 1; }},
      {"graphics N is colour", {.graphics = 'N'}, [](Outcome& o) { o.graphics = 3; }},
      {"minutes are cut to 255",
       {.t1 = 36000, .t2 = 36000, .t3 = 36000},
       [](Outcome& o) { o.minutes = 255; }},
      {"overstayed", {.t1 = 0, .t2 = 0, .t3 = 60}, [](Outcome& o) { o.minutes = 0; }},
  };
  for (const Pcb12Case& c : cases) {
    Outcome expected = kTypical;
    // An empty std::function would throw when called, so rows without an expectation skip it.
    if (c.expect) c.expect(expected);
    EXPECT_EQ(ReadFormat(BbsKind::kPcb12, "PCBOARD.SYS", BuildPcb12(c.fields)), expected) << c.what;
  }
}

TEST(ReadPcb12, PortAndNodeStayAsConfigured) {
  const Outcome got = ReadFormat(BbsKind::kPcb12, "PCBOARD.SYS", BuildPcb12({}), [](DropRun& r) {
    r.s.comPort = 2;
    r.s.nodeNumber = 7;
  });
  EXPECT_EQ(got.comPort, 2);
  EXPECT_EQ(got.node, 7);
  // The port in the session has no say in the local state; L in the speed field sets it.
  EXPECT_FALSE(got.local);
}

TEST(ReadPcb12, LooksInTheDropFilePathAndWritesNothingOnTheScreen) {
  DropRun r;
  r.s.dropFilePath = "C:\\PCB\\";
  r.machine.WriteFile("PCB/pcboard.sys", BuildPcb12({}));
  ASSERT_EQ(r.Read(BbsKind::kPcb12), -1);
  EXPECT_EQ(OutcomeOf(r.s), kTypical);
  EXPECT_TRUE(r.machine.snapshots.empty());
}

TEST(ReadPcb12, FileShorterThanARecordEndsLikeAMissingOne) {
  const std::string full = BuildPcb12({});
  // A record has 128 bytes, so 127 is the longest file that is still too short; an empty file must
  // end the same way.
  for (std::size_t size : {0u, 1u, 84u, 127u}) {
    DropRun r;
    r.machine.WriteFile("PCBOARD.SYS", full.substr(0, size));
    EXPECT_EQ(r.Read(BbsKind::kPcb12), 0) << size;
    EXPECT_EQ(r.machine.Row(1), "ERROR: Can't read system file PCBOARD.SYS") << size;
    EXPECT_EQ(r.machine.delays(), std::vector<std::uint32_t>{2000}) << size;
  }
}

TEST(ReadPcb12, OnlyTheFirstRecordCounts) {
  EXPECT_EQ(
      ReadFormat(BbsKind::kPcb12, "PCBOARD.SYS", BuildPcb12({}) + BuildPcb12({.name = "X Y"})),
      kTypical);
  // A record of NULs has empty names and no time, and its speed falls back to 300. The graphics
  // byte 0 is not the character '0', so colour stays on.
  EXPECT_EQ(ReadFormat(BbsKind::kPcb12, "PCBOARD.SYS", std::string(128, '\0')),
            (Outcome{"", "", 0, 0, 300, false, 3, 1, 0, false, "ORVAN", "TELSKI"}));
}

}  // namespace
}  // namespace quorvix::testing
