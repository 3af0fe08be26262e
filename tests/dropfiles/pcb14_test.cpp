// PCBOARD.SYS of PCBoard 14/15: names from two fixed fields, trimmed with the
// one-character rule, the speed and the "Local" mark, and the RIP bit that
// only PCB15 honours.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// Starting point for the cases: 45 minutes, port 2, 2400 baud, not local, graphics 3, node 1 and
// locked speed 0. A case that expects no change must read back exactly this, so a new default in
// Pcb14Fields or BuildPcb14 has to be matched here.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 2400, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

// Expected when the speed field holds "Local" or gives no number: the port drops to 0 with the
// speed, even though the record still names port 2.
void LocalAtZero(Outcome& o) {
  o.comPort = 0;
  o.baud = 0;
  o.local = true;
}

// A port of 0 makes the session local but keeps the speed.
void LocalPortZero(Outcome& o) {
  o.comPort = 0;
  o.local = true;
}

// One row of the table. `fields` overrides single defaults of the record, and `expect` edits a
// copy of kTypical to match, or is null when the change must make no difference. `code` comes last
// with a default, so only rows about PCB15, or about the contrast with it, name it.
struct Pcb14Case {
  std::string what;
  Pcb14Fields fields;
  std::function<void(Outcome&)> expect;
  BbsKind code = BbsKind::kPcb14;
};

// The table also fixes the bound on minutes: 32767 comes out as 999, while 300, -5 and -32768 stay
// as they are, so the bound works upward only.
TEST(ReadPcb14, FieldsGiveTheCaller) {
  const std::string nul(1, '\0');
  const Pcb14Case cases[] = {
      {"typical", {}, nullptr},
      {"PCB15 reads the same", {}, nullptr, BbsKind::kPcb15},
      {"the last name keeps its inner space",
       {.firstName = "MARY", .fullName = "MARY ANN SMITH"},
       [](Outcome& o) {
         o.first = "MARY";
         // The full name is cut at its first space and not again, so "MARY ANN SMITH" keeps "ANN
         // SMITH". The same rule makes " JOHN SMITH" below give "JOHN SMITH", since its first
         // space is the leading one.
         o.last = "ANN SMITH";
       }},
      {"one word padded with NULs is the last name as well",
       {.firstName = "SYSOP", .fullName = "SYSOP", .nameFill = '\0'},
       [](Outcome& o) { o.first = o.last = "SYSOP"; }},
      {"one word filling the field",
       {.firstName = "A", .fullName = std::string(25, 'w')},
       [](Outcome& o) {
         o.first = "A";
         // With all 25 characters used there is no space to cut at, so the whole word becomes the
         // last name, in capitals.
         o.last = std::string(25, 'W');
       }},
      // Padded with spaces, the field has a space after the word: what follows
      // it is padding, trimmed down to the one character the rule keeps.
      {"one word padded with spaces leaves one blank",
       {.firstName = "SYSOP", .fullName = "SYSOP"},
       [](Outcome& o) {
         o.first = "SYSOP";
         o.last = " ";
       }},
      {"leading blanks",
       {.firstName = "  JOHN", .fullName = " JOHN SMITH"},
       [](Outcome& o) { o.last = "JOHN SMITH"; }},
      {"small letters", {.firstName = "john", .fullName = "john smith"}, nullptr},
      {"blank first name keeps one blank", {.firstName = ""}, [](Outcome& o) { o.first = " "; }},
      {"NUL first name keeps one NUL",
       {.firstName = "", .nameFill = '\0'},
       [&](Outcome& o) { o.first = nul; }},
      {"CP437 letters",
       {.firstName = "\x8E"
                     "ke",
        .fullName = "\x8E"
                    "ke \x99st"},
       [](Outcome& o) {
         // 8Eh and 99h are already capitals in code page 437, so only the ASCII letters around
         // them change.
         o.first =
             "\x8E"
             "KE";
         o.last = "\x99ST";
       }},
      {"port 0 is local", {.port = '0'}, LocalPortZero},
      {"a port letter is port 0", {.port = 'X'}, LocalPortZero},
      {"speed of five digits", {.speed = "14400"}, [](Outcome& o) { o.baud = 14400; }},
      {"a leading blank is no number", {.speed = " 2400"}, LocalAtZero},
      {"a NUL after the digits is no number", {.speed = std::string("2400\0", 5)}, LocalAtZero},
      {"Local", {.local = "Local"}, LocalAtZero},
      {"LOCAL is not Local", {.local = "LOCAL"}, nullptr},
      {"N is plain text", {.graphics = 'N'}, [](Outcome& o) { o.graphics = 1; }},
      {"7 is plain text", {.graphics = '7'}, [](Outcome& o) { o.graphics = 1; }},
      {"y is no colour letter", {.graphics = 'y'}, [](Outcome& o) { o.graphics = 1; }},
      {"NUL is no colour letter", {.graphics = '\0'}, [](Outcome& o) { o.graphics = 1; }},
      {"RIP bit with PCB15", {.flags = 0x02}, [](Outcome& o) { o.graphics = 5; }, BbsKind::kPcb15},
      {"RIP bit with PCB15 and N",
       {.graphics = 'N', .flags = 0x02},
       [](Outcome& o) { o.graphics = 5; },
       BbsKind::kPcb15},
      {"RIP bit with PCB15 and an odd letter",
       {.graphics = 'Q', .flags = 0xFF},
       [](Outcome& o) { o.graphics = 5; },
       BbsKind::kPcb15},
      {"other bits are not RIP", {.flags = 0xFD}, nullptr, BbsKind::kPcb15},
      {"RIP bit ignored by PCB14", {.flags = 0x02}, nullptr, BbsKind::kPcb14},
      {"RIP bit ignored by PCB14 with N",
       {.graphics = 'N', .flags = 0xFF},
       [](Outcome& o) { o.graphics = 1; },
       BbsKind::kPcb14},
      {"300 minutes, then the bound", {.minutes = 300}, [](Outcome& o) { o.minutes = 300; }},
      {"negative minutes stay", {.minutes = -5}, [](Outcome& o) { o.minutes = -5; }},
      {"most minutes are bound", {.minutes = 32767}, [](Outcome& o) { o.minutes = 999; }},
      {"least minutes", {.minutes = -32768}, [](Outcome& o) { o.minutes = -32768; }},
  };
  for (const Pcb14Case& c : cases) {
    // A fresh copy for each row, so that the edits of one case never reach the next.
    Outcome expected = kTypical;
    // Calling an empty std::function throws, hence the test for rows without an edit.
    if (c.expect) c.expect(expected);
    EXPECT_EQ(ReadFormat(c.code, "PCBoard.Sys", BuildPcb14(c.fields)), expected) << c.what;
  }
}

TEST(ReadPcb14, MinutesAreLittleEndianSigned) {
  // The bytes are set by hand, so the byte order is checked without relying on how BuildPcb14
  // stores minutes.
  std::string record = BuildPcb14({});
  // Low byte first: 2Ch 01h is 012Ch, which is 256 + 44 = 300.
  record[109] = '\x2C';
  record[110] = '\x01';
  EXPECT_EQ(ReadFormat(BbsKind::kPcb14, "PCBOARD.SYS", record).minutes, 300);
  // FBh FFh is FFFBh, or 65531; as a signed 16-bit value that is 65531 - 65536 = -5.
  record[109] = '\xFB';
  record[110] = '\xFF';
  EXPECT_EQ(ReadFormat(BbsKind::kPcb15, "PCBOARD.SYS", record).minutes, -5);
}

TEST(ReadPcb14, FileShorterThanARecordEndsLikeAMissingOne) {
  const std::string full = BuildPcb14({});
  for (BbsKind code : {BbsKind::kPcb15, BbsKind::kPcb14}) {
    // A record of 128 bytes is accepted in the next test, so 127 is the largest size that fails.
    // Size 110 ends between the two bytes of the minutes, at offsets 109 and 110.
    for (std::size_t size : {0u, 1u, 110u, 126u, 127u}) {
      // A new run for each size: the screen row and the list of delays must hold the traces of
      // this one read, with a single wait of 2000 ms.
      DropRun r;
      r.machine.WriteFile("PCBOARD.SYS", full.substr(0, size));
      EXPECT_EQ(r.Read(code), 0) << size;
      EXPECT_EQ(r.machine.Row(1), "ERROR: ... Unable to open pcboard.sys file...") << size;
      EXPECT_EQ(r.machine.delays(), std::vector<std::uint32_t>{2000}) << size;
    }
  }
}

TEST(ReadPcb14, RecordOfNulBytesIsLocal) {
  const std::string nul(1, '\0');
  // Trimming keeps one character even of an all-NUL field, so both names are one NUL, not empty.
  // Port and speed come out as 0, which makes the session local.
  EXPECT_EQ(ReadFormat(BbsKind::kPcb15, "PCBOARD.SYS", std::string(128, '\0')),
            (Outcome{nul, nul, 0, 0, 0, true, 1, 1, 0, false, "ORVAN", "TELSKI"}));
  // Bytes after the record are ignored: 400 more change nothing.
  EXPECT_EQ(ReadFormat(BbsKind::kPcb14, "PCBOARD.SYS", BuildPcb14({}) + std::string(400, 'x')),
            kTypical);
}

TEST(ReadPcb14, LooksInTheDropFilePathAndWritesNothingOnTheScreen) {
  DropRun r;
  r.s.dropFilePath = "C:\\PCB\\";
  // The record does not set the node, so the number already in the session must survive the read.
  r.s.nodeNumber = 6;
  r.machine.WriteFile("PCB/PCBOARD.SYS", BuildPcb14({}));
  // -1 means the file was read and 0 that it was not; after a failure the comparisons below would
  // say nothing useful.
  ASSERT_EQ(r.Read(BbsKind::kPcb14), -1);
  Outcome expected = kTypical;
  expected.node = 6;
  EXPECT_EQ(OutcomeOf(r.s), expected);
  EXPECT_TRUE(r.machine.snapshots.empty());
}

}  // namespace
}  // namespace quorvix::testing
