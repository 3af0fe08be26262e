// JUMPER.DAT: names as whole lines, a port or speed of 0 for a local
// session, and two graphics flags compared exactly.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// Checks the JUMPER.DAT reader with a table of changed lines, each row starting from kTypical, and
// a nullptr expectation meaning no change. Separate tests cover the fields that must stay as
// configured, the empty file and the opening line.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

TEST(ReadJumperDat, LinesGiveTheCallerFields) {
  CheckLineCases(
      BbsKind::kTwoAm, "JUMPER.DAT", TypicalJumperDat(), kTypical,
      {
          {"names keep their blanks",
           {{5, "Mary Ann"}, {6, "Smith"}},
           [](Outcome& o) {
             // First and last name have lines of their own, so a blank is part of the name and
             // does not split it.
             o.first = "MARY ANN";
             o.last = "SMITH";
           }},
          {"padded names keep their padding",
           {{5, "JOHN   "}},
           [](Outcome& o) { o.first = "JOHN   "; }},
          {"long names are cut to 30",
           {{5, std::string(31, 'x')}},
           [](Outcome& o) { o.first = std::string(30, 'X'); }},
          {"negative minutes", {{8, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
          {"minutes keep 16 bits, then the bound",
           {{8, "70000"}},
           [](Outcome& o) { o.minutes = 999; }},
          {"port 0 is local whatever the speed",
           {{9, "0"}},
           [](Outcome& o) {
             // The speed stays at 19200: port 0 alone makes the session local.
             o.comPort = 0;
             o.local = true;
           }},
          {"speed 0 is local",
           {{9, "1"}, {10, "0"}},
           [](Outcome& o) {
             // The port is a real one here, so the local state can come from the speed alone.
             o.comPort = 1;
             o.baud = 0;
             o.local = true;
           }},
          {"speed 115200", {{10, "115200"}}, [](Outcome& o) { o.baud = 115200; }},
          {"TRUE FALSE", {{15, "TRUE"}, {16, "FALSE"}}, [](Outcome& o) { o.graphics = 2; }},
          {"FALSE TRUE", {{15, "FALSE"}, {16, "TRUE"}}, nullptr},
          {"TRUE TRUE", {{15, "TRUE"}, {16, "TRUE"}}, nullptr},
          {"FALSE FALSE", {{15, "FALSE"}, {16, "FALSE"}}, [](Outcome& o) { o.graphics = 1; }},
          {"true false", {{15, "true"}, {16, "false"}}, [](Outcome& o) { o.graphics = 1; }},
          {"TRUE true", {{15, "TRUE"}, {16, "true"}}, [](Outcome& o) { o.graphics = 1; }},
          {"TRUE with a blank", {{15, "TRUE "}, {16, "FALSE"}}, [](Outcome& o) { o.graphics = 1; }},
          {"unused lines", {{1, "X"}, {4, "0"}, {7, "0"}, {11, "0"}, {14, "TRUE"}}, nullptr},
      });
}

TEST(ReadJumperDat, NodeAndSysopStay) {
  const Outcome got =
      ReadFormat(BbsKind::kTwoAm, "JUMPER.DAT", DosLines(TypicalJumperDat()), [](DropRun& r) {
        r.s.nodeNumber = 9;
        // Mixed case shows that just the caller's names are put into capitals.
        r.s.sysopFirstName = "Jane";
      });
  EXPECT_EQ(got.node, 9);
  EXPECT_EQ(got.sysopFirst, "Jane");
}

// Missing port and speed lines read as 0, so an empty file gives a local session.
TEST(ReadJumperDat, EmptyFileIsALocalPlainTextSession) {
  EXPECT_EQ(ReadFormat(BbsKind::kTwoAm, "JUMPER.DAT", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 1, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadJumperDat, ShowsItsOpeningLine) {
  DropRun r;
  r.machine.WriteFile("JUMPER.DAT", DosLines(TypicalJumperDat()));
  ASSERT_EQ(r.Read(BbsKind::kTwoAm), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening JUMPER.DAT");
}

}  // namespace
}  // namespace quorvix::testing
