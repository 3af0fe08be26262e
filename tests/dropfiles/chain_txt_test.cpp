// CHAIN.TXT: caller and sysop names split at blanks with their case kept,
// exact "0" flags, and the time in seconds with two decimals.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// The 1 after the graphics mode is the node. It does not come from the file, since the empty file
// below gives the same.
const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, false, "Orvan", "Telski"};

TEST(ReadChainTxt, LinesGiveTheCallerAndTheSysop) {
  // Each case replaces the numbered lines, counted from 1, and changes the expected outcome;
  // nullptr expects the typical one. The time loses its last three characters before it is read:
  // "5400.5" becomes 540 seconds, 9 minutes, and "90" becomes nothing. The seconds then keep 16
  // bits: 86400 - 65536 = 20864, which is 347 minutes.
  CheckLineCases(
      BbsKind::kWwiv, "chain.txt", TypicalChainTxt(), kTypical,
      {
          {"one word", {{2, "JOHN"}}, [](Outcome& o) { o.last = ""; }},
          {"a leading blank",
           {{2, " JOHN SMITH"}},
           [](Outcome& o) {
             // The first blank splits the name, and here it is the first character. Further blanks
             // are removed, which joins the other two words.
             o.first = "";
             o.last = "JOHNSMITH";
           }},
          {"three words",
           {{2, "ANN MARIE SMITH"}},
           [](Outcome& o) {
             o.first = "ANN";
             o.last = "MARIESMITH";
           }},
          {"small letters, upper-cased afterwards", {{2, "john smith"}}, nullptr},
          {"a long word is cut to 30",
           {{2, std::string(40, 'j')}},
           [](Outcome& o) {
             // Without a blank all 40 letters belong to the first name, which holds 30; the rest
             // does not spill into the last name.
             o.first = std::string(30, 'J');
             o.last = "";
           }},
          {"0 is plain text", {{14, "0"}}, [](Outcome& o) { o.graphics = 1; }},
          {"empty is colour", {{14, ""}}, nullptr},
          {"0 with a blank is colour", {{14, "0 "}}, nullptr},
          {"00 is colour", {{14, "00"}}, nullptr},
          {"0 is local whatever the port", {{15, "0"}}, [](Outcome& o) { o.local = true; }},
          {"empty is remote", {{15, ""}}, nullptr},
          {"a blank and 0 is remote", {{15, " 0"}}, nullptr},
          {"an hour", {{16, "3600.00"}}, [](Outcome& o) { o.minutes = 60; }},
          {"leading blanks go", {{16, "  5400.00"}}, [](Outcome& o) { o.minutes = 90; }},
          {"less than a minute", {{16, "59.00"}}, [](Outcome& o) { o.minutes = 0; }},
          {"no decimals loses the digits", {{16, "90"}}, [](Outcome& o) { o.minutes = 0; }},
          {"one decimal loses a digit", {{16, "5400.5"}}, [](Outcome& o) { o.minutes = 9; }},
          {"trailing blanks spoil the number",
           {{16, "3600.00  "}},
           [](Outcome& o) { o.minutes = 0; }},
          {"seconds keep 16 bits", {{16, "86400.00"}}, [](Outcome& o) { o.minutes = 347; }},
          {"a negative time wraps, then the bound",
           {{16, "-60.00"}},
           [](Outcome& o) { o.minutes = 999; }},
          {"overflowing seconds", {{16, "99999999999.00"}}, [](Outcome& o) { o.minutes = 0; }},
          {"speed", {{20, "38400"}}, [](Outcome& o) { o.baud = 38400; }},
          {"speed 0 is not by itself local", {{20, "0"}}, [](Outcome& o) { o.baud = 0; }},
          {"port keeps 8 bits", {{21, "257"}}, [](Outcome& o) { o.comPort = 1; }},
          {"port 0 is not by itself local", {{21, "0"}}, [](Outcome& o) { o.comPort = 0; }},
          {"sysop names keep their case",
           {{23, "Jane Doe"}},
           [](Outcome& o) {
             // Unlike the caller's name, the sysop's is not upper-cased.
             o.sysopFirst = "Jane";
             o.sysopLast = "Doe";
           }},
          {"sysop of one word",
           {{23, "Jane"}},
           [](Outcome& o) {
             o.sysopFirst = "Jane";
             o.sysopLast = "";
           }},
          {"empty sysop line", {{23, ""}}, [](Outcome& o) { o.sysopFirst = o.sysopLast = ""; }},
          {"unused lines", {{1, "0"}, {3, "X Y"}, {13, "0"}, {17, "0"}, {22, "Z W"}}, nullptr},
      });
}

TEST(ReadChainTxt, WrappedMinutesWithoutABound) {
  // The limit is raised before the file is read; at its usual value it would cut the result to 999
  // and hide the wrapped number.
  const Outcome got =
      ReadFormat(BbsKind::kWwiv, "chain.txt", DosLines(With(TypicalChainTxt(), {{16, "-60.00"}})),
                 [](DropRun& r) { r.s.maxTime = 65535; });
  // -60 in 16 bits is 65536 - 60 = 65476, and 65476 / 60 gives 1091 whole minutes.
  EXPECT_EQ(got.minutes, 1091);  // 65476 seconds
}

TEST(ReadChainTxt, EmptyFileIsRemoteColourWithoutNamesTimeOrSysop) {
  // Missing lines count as empty. Only an exact "0" means local or plain text, so the session is
  // remote and in colour, and the sysop names are overwritten with nothing.
  EXPECT_EQ(ReadFormat(BbsKind::kWwiv, "chain.txt", ""),
            (Outcome{"", "", 0, 0, 0, false, 3, 1, 0, false, "", ""}));
}

TEST(ReadChainTxt, ShowsItsOpeningLine) {
  DropRun r;
  r.s.dropFilePath = "C:\\WWIV\\";
  // The folder and the file are found although the path names a drive and the case of the file
  // name differs from the one shown on the screen.
  r.machine.WriteFile("WWIV/CHAIN.TXT", DosLines(TypicalChainTxt()));
  ASSERT_EQ(r.Read(BbsKind::kWwiv), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening file \"Chain.txt\"");
  // The message ends its line, so later output starts on row 2.
  EXPECT_EQ(r.machine.screen().cursorRow(), 2);
  EXPECT_EQ(OutcomeOf(r.s), kTypical);
}

}  // namespace
}  // namespace quorvix::testing
