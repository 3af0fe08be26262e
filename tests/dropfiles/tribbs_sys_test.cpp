// TRIBBS.SYS: the name split at blanks, the node, and the port speed that
// replaces the connect speed and becomes the locked speed.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// Starting point for the cases. The speed and the locked speed are both 19200 because one line of
// the file, the port speed, sets the two of them.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 19200, false, "ORVAN", "TELSKI"};

// The graphics line must match exactly: "y" and "YES" are plain text just like "N". The node keeps
// its low 8 bits, so 260 - 256 = 4, and an empty node line gives 0.
TEST(ReadTribbsSys, LinesGiveTheCallerFields) {
  CheckLineCases(BbsKind::kTribbs, "TRIBBS.SYS", TypicalTribbsSys(), kTypical,
                 {
                     {"small letters", {{2, "john smith"}}, nullptr},
                     {"three words",
                      {{2, "Ann Marie Smith"}},
                      [](Outcome& o) {
                        o.first = "ANN";
                        o.last = "MARIESMITH";
                      }},
                     {"y is plain text", {{6, "y"}}, [](Outcome& o) { o.graphics = 1; }},
                     {"YES is plain text", {{6, "YES"}}, [](Outcome& o) { o.graphics = 1; }},
                     {"N is plain text", {{6, "N"}}, [](Outcome& o) { o.graphics = 1; }},
                     {"negative minutes", {{7, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
                     {"node 3", {{11, "3"}}, [](Outcome& o) { o.node = 3; }},
                     {"node keeps 8 bits", {{11, "260"}}, [](Outcome& o) { o.node = 4; }},
                     {"no node line gives node 0", {{11, ""}}, [](Outcome& o) { o.node = 0; }},
                     {"port 1, connect 14400, port speed 38400",
                      {{12, "1"}, {13, "14400"}, {14, "38400"}},
                      [](Outcome& o) {
                        o.comPort = 1;
                        // The connect speed of 14400 appears nowhere in the result; it matters
                        // only when it is 0, which makes the session local while the speed stays
                        // at the port speed.
                        o.baud = 38400;
                        o.lockedBaud = 38400;
                      }},
                     {"port 0 is local",
                      {{12, "0"}},
                      [](Outcome& o) {
                        // Both speeds keep their 19200: port 0 changes where the session runs, not
                        // how fast.
                        o.comPort = 0;
                        o.local = true;
                      }},
                     {"connect speed 0 is local", {{13, "0"}}, [](Outcome& o) { o.local = true; }},
                     {"port speed 0 is local and unlocks",
                      {{14, "0"}},
                      [](Outcome& o) {
                        o.baud = 0;
                        // A port speed of 0 is stored like any other value, so it clears the
                        // locked speed too.
                        o.lockedBaud = 0;
                        o.local = true;
                      }},
                     {"unused lines", {{1, "0"}, {3, "X"}, {5, "Y"}, {8, "0"}, {10, "0"}}, nullptr},
                 });
}

// A locked speed set before the read, here 19200, never holds: the file's port speed replaces it,
// whether that is higher (38400) or 0.
TEST(ReadTribbsSys, PortSpeedWinsOverLockBaud) {
  const Outcome got =
      ReadFormat(BbsKind::kTribbs, "TRIBBS.SYS",
                 DosLines(With(TypicalTribbsSys(), {{12, "1"}, {13, "14400"}, {14, "38400"}})),
                 [](DropRun& r) { r.s.lockedBaud = 19200; });
  EXPECT_EQ(got.lockedBaud, 38400);
  EXPECT_EQ(got.baud, 38400);
  EXPECT_FALSE(got.local);

  // Even 0 replaces the earlier lock; it is not taken as "no value given".
  const Outcome zero =
      ReadFormat(BbsKind::kTribbs, "TRIBBS.SYS", DosLines(With(TypicalTribbsSys(), {{14, "0"}})),
                 [](DropRun& r) { r.s.lockedBaud = 19200; });
  EXPECT_EQ(zero.lockedBaud, 0);
}

TEST(ReadTribbsSys, EmptyFileIsALocalPlainTextSessionOnNodeZero) {
  // The node becomes 0, not the usual 1, because the missing node line is read as a number and
  // stored.
  EXPECT_EQ(ReadFormat(BbsKind::kTribbs, "TRIBBS.SYS", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 0, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadTribbsSys, ShowsItsOpeningLine) {
  DropRun r;
  r.machine.WriteFile("TRIBBS.SYS", DosLines(TypicalTribbsSys()));
  // The row is looked at only after a read that worked.
  ASSERT_EQ(r.Read(BbsKind::kTribbs), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening TRIBBS.SYS");
}

}  // namespace
}  // namespace quorvix::testing
