// INFO.BBS: the name from the first 25 characters split at blanks and NULs,
// the local flag in any case and the graphics flag only in capitals.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// Checks the INFO.BBS reader by changing single lines of a typical file and stating what differs
// in the outcome. kTypical is the starting point for each row of the table, and a row with nullptr
// claims that its change has no effect. The remaining tests cover an empty file and the opening
// line on the screen.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

TEST(ReadInfoBbs, LinesGiveTheCallerFields) {
  CheckLineCases(
      BbsKind::kPhoenix, "info.bbs", TypicalInfoBbs(), kTypical,
      {
          {"three words",
           {{1, "MARY ANN JONES"}},
           [](Outcome& o) {
             // The first blank ends the first name, and the later one drops out of the last name.
             o.first = "MARY";
             o.last = "ANNJONES";
           }},
          {"only the first 25 characters count",
           {{1, "JOHN SMITHSONIAN-WELLINGTON THE THIRD"}},
           [](Outcome& o) { o.last = "SMITHSONIAN-WELLINGT"; }},
          {"a NUL breaks the name", {{1, std::string("JOHN\0SMITH", 10)}}, nullptr},
          {"NUL padding", {{1, std::string("JOHN SMITH\0\0\0\0\0", 15)}}, nullptr},
          {"small letters", {{1, "john smith"}}, nullptr},
          {"a leading blank",
           {{1, " JOHN"}},
           [](Outcome& o) {
             // The split also happens at the very first character, which leaves the first name
             // empty.
             o.first = "";
             o.last = "JOHN";
           }},
          {"speed", {{2, "57600"}}, [](Outcome& o) { o.baud = 57600; }},
          {"speed 38400", {{2, "38400"}}, [](Outcome& o) { o.baud = 38400; }},
          {"speed 0 is not by itself local", {{2, "0"}}, [](Outcome& o) { o.baud = 0; }},
          {"port keeps 8 bits", {{3, "258"}}, [](Outcome& o) { o.comPort = 2; }},
          {"port 0 is not by itself local", {{3, "0"}}, [](Outcome& o) { o.comPort = 0; }},
          {"True is local", {{5, "True"}}, [](Outcome& o) { o.local = true; }},
          {"true is local", {{5, "true"}}, [](Outcome& o) { o.local = true; }},
          {"TRUE is local", {{5, "TRUE"}}, [](Outcome& o) { o.local = true; }},
          {"TRUE with a blank is remote", {{5, "TRUE "}}, nullptr},
          {"empty is remote", {{5, ""}}, nullptr},
          {"minutes", {{7, "30"}}, [](Outcome& o) { o.minutes = 30; }},
          {"minutes with a blank are no number", {{7, " 30"}}, [](Outcome& o) { o.minutes = 0; }},
          {"negative minutes", {{7, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
          {"True is plain text", {{8, "True"}}, [](Outcome& o) { o.graphics = 1; }},
          {"true is plain text", {{8, "true"}}, [](Outcome& o) { o.graphics = 1; }},
          {"FALSE is plain text", {{8, "FALSE"}}, [](Outcome& o) { o.graphics = 1; }},
          {"unused lines", {{4, "TRUE"}, {6, "TRUE"}, {9, "TRUE"}}, nullptr},
      });
}

TEST(ReadInfoBbs, EmptyFileIsRemotePlainTextWithoutNamesOrTime) {
  EXPECT_EQ(ReadFormat(BbsKind::kPhoenix, "info.bbs", ""),
            (Outcome{"", "", 0, 0, 0, false, 1, 1, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadInfoBbs, ShowsItsOpeningLine) {
  DropRun r;
  // The file name is in capitals and the lines end in LF, while the opening line shows the
  // reader's own spelling in small letters.
  r.machine.WriteFile("INFO.BBS", UnixLines(TypicalInfoBbs()));
  ASSERT_EQ(r.Read(BbsKind::kPhoenix), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening file \"info.bbs\"");
  EXPECT_EQ(OutcomeOf(r.s), kTypical);
}

}  // namespace
}  // namespace quorvix::testing
