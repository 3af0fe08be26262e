// SFDOORS.DAT: the name split at blanks, a speed or port of 0 for a local
// session, and the graphics flag in any case.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// Starting point for the cases: port 2 at 19200 baud, 45 minutes, graphics 3, node 1. The locked
// speed stays 0, as this format does not set it.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

// Each row replaces the lines given by number in the typical file and then edits a copy of
// kTypical; a null edit means the result must not change. The graphics flag has to be the whole
// line: "true" in any case counts, but "TRUE " with a blank after it gives graphics 1.
TEST(ReadSfdoorsDat, LinesGiveTheCallerFields) {
  CheckLineCases(BbsKind::kSpitfire, "SFDOORS.DAT", TypicalSfdoorsDat(), kTypical,
                 {
                     {"small letters", {{2, "john smith"}}, nullptr},
                     {"three words",
                      {{2, "Ann Marie Smith"}},
                      [](Outcome& o) {
                        o.first = "ANN";
                        // The first word is the first name; the others are joined without their
                        // blanks, so "Marie Smith" becomes "MARIESMITH".
                        o.last = "MARIESMITH";
                      }},
                     {"a NUL is no break",
                      {{2, std::string("JO\0N SMITH", 10)}},
                      [](Outcome& o) { o.first = std::string("JO\0N", 4); }},
                     {"speed 0 is local",
                      {{5, "0"}, {6, "1"}},
                      [](Outcome& o) {
                        o.baud = 0;
                        // The port keeps its number: a speed of 0 is enough to make the session
                        // local.
                        o.comPort = 1;
                        o.local = true;
                      }},
                     {"port 0 is local",
                      {{5, "19200"}, {6, "0"}},
                      [](Outcome& o) {
                        // The other way round, port 0 is enough as well, and the speed stays
                        // 19200.
                        o.comPort = 0;
                        o.local = true;
                      }},
                     {"remote on port 2", {{5, "19200"}, {6, "2"}}, nullptr},
                     {"overflowing speed is local",
                      {{5, "2147483648"}},
                      [](Outcome& o) {
                        // 2147483648 is one more than a signed 32-bit number can hold. It reads as
                        // 0, and so has the same effect as a speed of 0, with port 2 kept.
                        o.baud = 0;
                        o.local = true;
                      }},
                     {"port 256 keeps 8 bits and is local",
                      {{6, "256"}},
                      [](Outcome& o) {
                        // 256 is 100h, whose low 8 bits are 0, so it ends up as port 0.
                        o.comPort = 0;
                        o.local = true;
                      }},
                     {"minutes", {{7, "30"}}, [](Outcome& o) { o.minutes = 30; }},
                     {"negative minutes", {{7, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
                     {"true", {{10, "true"}}, nullptr},
                     {"True", {{10, "True"}}, nullptr},
                     {"FALSE", {{10, "FALSE"}}, [](Outcome& o) { o.graphics = 1; }},
                     {"TRUE with a blank", {{10, "TRUE "}}, [](Outcome& o) { o.graphics = 1; }},
                     {"unused lines",
                      {{1, "0"}, {3, "X"}, {4, "Y"}, {8, "0"}, {9, "TRUE"}, {11, "TRUE"}},
                      nullptr},
                 });
}

TEST(ReadSfdoorsDat, EmptyFileIsALocalPlainTextSession) {
  // Missing lines read as empty text and zero, and zero for speed and port means local. The node
  // remains 1 because no line of this file sets it.
  EXPECT_EQ(ReadFormat(BbsKind::kSpitfire, "SFDOORS.DAT", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 1, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadSfdoorsDat, ShowsItsOpeningLine) {
  DropRun r;
  r.machine.WriteFile("sfdoors.dat", DosLines(TypicalSfdoorsDat(), true));
  ASSERT_EQ(r.Read(BbsKind::kSpitfire), -1);
  // The name is shown in capitals and quotes, although the file was written in small letters.
  EXPECT_EQ(r.machine.Row(1), "Opening \"SFDOORS.DAT\".");
  EXPECT_EQ(OutcomeOf(r.s), kTypical);
}

}  // namespace
}  // namespace quorvix::testing
