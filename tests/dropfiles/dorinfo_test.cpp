// DORINFOn.DEF: the file name by type and node, the port digit, the speed
// before "BAUD", the graphics count and the trimmed number lines.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

const Outcome kTypicalQuick{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, true, "ORVAN", "TELSKI"};

// A session becomes local in two ways here: port 0 with the speed kept, as in Local(o, 0, 19200),
// or speed 0 with the port kept, as in Local(o, 2, 0).
void Local(Outcome& o, int port, std::int32_t baud) {
  o.comPort = port;
  o.baud = baud;
  o.local = true;
}

TEST(ReadDorinfo, LinesGiveTheCallerFields) {
  // 35 letters, five more than a name can hold.
  const std::string longName(35, 'q');
  // With "BAUD" in the line, in either case, the speed is the text before it less one character,
  // normally the space: "9600BAUD" leaves "960", and "57600 N81 BAUD" leaves "57600 N81", which is
  // no number and gives 0. Without "BAUD" only the digits at the very start count, so a leading
  // blank or "$" gives 0, though "$4B00 BAUD" is read as 19200.
  CheckLineCases(
      BbsKind::kQuick, "DORINFO1.DEF", TypicalDorinfo(), kTypicalQuick,
      {
          {"port 9", {{4, "COM9"}}, [](Outcome& o) { o.comPort = 9; }},
          {"port 0 is local", {{4, "COM0"}}, [](Outcome& o) { Local(o, 0, 19200); }},
          {"only the fourth character counts", {{4, "COM12"}}, [](Outcome& o) { o.comPort = 1; }},
          {"a letter is no port", {{4, "COMX"}}, [](Outcome& o) { Local(o, 0, 19200); }},
          {"a line of three has no port digit",
           {{4, "COM"}},
           [](Outcome& o) { Local(o, 0, 19200); }},
          {"an empty port line", {{4, ""}}, [](Outcome& o) { Local(o, 0, 19200); }},
          {"speed in small letters", {{5, "2400 baud"}}, [](Outcome& o) { o.baud = 2400; }},
          {"LOCAL without BAUD", {{5, "LOCAL"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"LOCAL BAUD", {{5, "LOCAL BAUD"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"0 BAUD", {{5, "0 BAUD"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"no space before BAUD loses a digit",
           {{5, "9600BAUD"}},
           [](Outcome& o) { o.baud = 960; }},
          {"BAUD at the start", {{5, "BAUD"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"one leading space goes", {{5, " 2400 BAUD"}}, [](Outcome& o) { o.baud = 2400; }},
          {"two leading spaces do not", {{5, "  2400 BAUD"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"largest speed", {{5, "2147483647 BAUD"}}, [](Outcome& o) { o.baud = 2147483647; }},
          {"overflowing speed", {{5, "99999999999 BAUD"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"hexadecimal speed", {{5, "$4B00 BAUD"}}, [](Outcome& o) { o.baud = 19200; }},
          // Some BBSes write the speed without "BAUD": the digits it starts with.
          {"a bare speed", {{5, "57600"}}, [](Outcome& o) { o.baud = 57600; }},
          {"a speed and bps", {{5, "57600 bps"}}, [](Outcome& o) { o.baud = 57600; }},
          {"a speed and settings", {{5, "57600,N,8,1"}}, [](Outcome& o) { o.baud = 57600; }},
          {"a bare 0 is local", {{5, "0"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"an empty speed line is local", {{5, ""}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"a blank before bare digits", {{5, " 57600"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"a bare overflowing speed", {{5, "99999999999"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"a bare hexadecimal speed", {{5, "$E100"}}, [](Outcome& o) { Local(o, 2, 0); }},
          {"BAUD later in the line rules",
           {{5, "57600 N81 BAUD"}},
           [](Outcome& o) { Local(o, 2, 0); }},
          {"names in small letters", {{7, "john"}, {8, "smith"}}, nullptr},
          {"names are whole lines",
           {{7, "Mary Ann"}, {8, "van Dyke"}},
           [](Outcome& o) {
             // Each name has a line to itself, so unlike in DOOR.SYS the spaces inside it are
             // kept.
             o.first = "MARY ANN";
             o.last = "VAN DYKE";
           }},
          {"long names are cut to 30",
           {{7, longName}, {8, longName}},
           [](Outcome& o) { o.first = o.last = std::string(30, 'Q'); }},
          {"CP437 letters stay",
           {{7,
             "\x8E"
             "ke"}},
           [](Outcome& o) {
             o.first =
                 "\x8E"
                 "KE";
           }},
          {"NUL bytes stay in a name",
           {{8, std::string("SM\0TH", 5)}},
           [](Outcome& o) { o.last = std::string("SM\0TH", 5); }},
          {"minutes with blanks", {{12, " 45  "}}, nullptr},
          {"negative minutes", {{12, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
          {"minutes keep 16 bits, then the bound",
           {{12, "70000"}},
           [](Outcome& o) { o.minutes = 999; }},
          {"overflowing minutes", {{12, "99999999999"}}, [](Outcome& o) { o.minutes = 0; }},
          {"two leading blanks are not a number",
           {{12, "  45"}},
           [](Outcome& o) { o.minutes = 0; }},
          {"lines 1 to 3, 6, 9 and 11 are not used",
           {{1, "1"}, {2, "2"}, {3, "COM3"}, {6, "9600 BAUD"}, {9, "3"}, {11, "88"}},
           nullptr},
      });
}

TEST(ReadDorinfo, SixteenBitMinutesAboveTheBound) {
  // 70000 less 65536 is 4464. The default bound of 999 would hide that number, as it does in the
  // line cases above, so the bound is raised to 65535 here.
  const Outcome got =
      ReadFormat(BbsKind::kQuick, "DORINFO1.DEF", DosLines(With(TypicalDorinfo(), {{12, "70000"}})),
                 [](DropRun& r) { r.s.maxTime = 65535; });
  EXPECT_EQ(got.minutes, 4464);
}

TEST(ReadDorinfo, GraphicsCountsOneHigherForQuickAndDorinfo1OrWithColor1) {
  const struct {
    BbsKind code;
    bool color1;
    const char* line10;
    int mode;
  } cases[] = {
      {BbsKind::kRbbs, false, "0", 1},
      {BbsKind::kRbbs, false, "1", 2},
      {BbsKind::kRbbs, false, "2", 3},
      {BbsKind::kRbbs, false, "4", 5},
      {BbsKind::kQuick, false, "0", 2},
      {BbsKind::kQuick, false, "1", 3},
      {BbsKind::kQuick, false, "2", 4},
      {BbsKind::kQuick, false, "3", 5},
      {BbsKind::kDorinfo1, false, "0", 2},
      {BbsKind::kDorinfo1, false, "1", 3},
      {BbsKind::kDorinfo1, false, "2", 4},
      {BbsKind::kRbbs, true, "0", 2},
      {BbsKind::kRbbs, true, "1", 3},
      {BbsKind::kRbbs, true, "2", 4},
      {BbsKind::kRbbs, false, " 1 ", 2},
      {BbsKind::kRbbs, false, "  1", 1},
      {BbsKind::kRbbs, false, "abc", 1},
      {BbsKind::kQuick, false, "", 2},
      // Beyond RIP there is no mode: plain text.
      {BbsKind::kQuick, false, "4", 1},
      {BbsKind::kRbbs, false, "5", 1},
      {BbsKind::kRbbs, true, "9", 1},
      {BbsKind::kQuick, false, "300", 1},
      // The byte wraps: 255 + 1 is 0, which counts as plain text.
      {BbsKind::kRbbs, false, "-1", 0},
      {BbsKind::kRbbs, false, "255", 0},
      {BbsKind::kQuick, false, "-1", 1},
      {BbsKind::kQuick, false, "255", 1},
  };
  for (const auto& c : cases) {
    const Outcome got =
        ReadFormat(c.code, "DORINFO1.DEF", DosLines(With(TypicalDorinfo(), {{10, c.line10}})),
                   [&](DropRun& r) { r.s.graphicsShift = c.color1; });
    EXPECT_EQ(got.graphics, c.mode) << "code " << int(c.code) << (c.color1 ? " COLOR1" : "")
                                    << " line 10 \"" << c.line10 << "\"";
    // Quick and DORINFO1 turn the flag on whatever it was before, while RBBS leaves it as
    // configured. Code that runs after the read therefore sees the changed flag.
    EXPECT_EQ(got.graphicsShift, c.code != BbsKind::kRbbs || c.color1) << int(c.code);
  }
}

TEST(ReadDorinfo, FileNameFollowsTypeAndNode) {
  // Nodes up to 9 give a digit, 10 to 35 the letters A to Z, and higher ones the number in full:
  // 10 is A, 35 is Z, 36 is "36". The kDorinfo1 type has suffix 1 for any node, here 2 and 200.
  const struct {
    BbsKind code;
    int node;
    const char* file;
  } cases[] = {
      {BbsKind::kQuick, 1, "DORINFO1.DEF"},      {BbsKind::kQuick, 2, "DORINFO2.DEF"},
      {BbsKind::kDorinfo1, 2, "DORINFO1.DEF"},   {BbsKind::kRbbs, 10, "DORINFOA.DEF"},
      {BbsKind::kQuick, 35, "DORINFOZ.DEF"},     {BbsKind::kRbbs, 36, "DORINFO36.DEF"},
      {BbsKind::kDorinfo1, 200, "DORINFO1.DEF"}, {BbsKind::kQuick, 0, "DORINFO0.DEF"},
  };
  for (const auto& c : cases) {
    // Only the expected file is written, so a reader that builds another name finds nothing and
    // ReadFormat reports that the program ended.
    const Outcome got = ReadFormat(c.code, c.file, DosLines(TypicalDorinfo()), [&](DropRun& r) {
      r.s.nodeNumber = static_cast<std::uint8_t>(c.node);
    });
    EXPECT_EQ(got.first, "JOHN") << c.file;
    // Forcing the suffix to 1 for kDorinfo1 must not change the session's node: node 200 is still
    // 200 afterwards.
    EXPECT_EQ(got.node, c.node) << "the node is only read";
  }
}

TEST(ReadDorinfo, MissingFileNamesTheSuffixButNotTheFolder) {
  const struct {
    BbsKind code;
    int node;
    const char* message;
  } cases[] = {{BbsKind::kQuick, 2, "ERROR: Can't open DORINFO2.DEF"},
               {BbsKind::kRbbs, 10, "ERROR: Can't open DORINFOA.DEF"},
               {BbsKind::kDorinfo1, 36, "ERROR: Can't open DORINFO1.DEF"},
               {BbsKind::kRbbs, 36, "ERROR: Can't open DORINFO36.DEF"}};
  for (const auto& c : cases) {
    DropRun r;
    r.s.dropFilePath = "C:\\BBS\\NODE\\";
    r.s.nodeNumber = static_cast<std::uint8_t>(c.node);
    // This file in the scratch root must not be picked up as a substitute, even by the kDorinfo1
    // row, which looks for just this name in the drop folder.
    r.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));  // not in the drop folder
    EXPECT_EQ(r.Read(c.code), 0);
    // The message is on row 1, not row 2 as for DOOR.SYS, because these readers show no opening
    // line.
    EXPECT_EQ(r.machine.Row(1), c.message);
  }
}

TEST(ReadDorinfo, LooksInTheDropFilePath) {
  // The same folder with a drive, without one and in small letters; all three must lead to the one
  // file written under BBS.
  for (const char* path : {"C:\\BBS\\", "\\BBS\\", "c:\\bbs\\"}) {
    const Outcome got = ReadFormat(BbsKind::kQuick, "BBS/DORINFO1.DEF", DosLines(TypicalDorinfo()),
                                   [&](DropRun& r) { r.s.dropFilePath = path; });
    EXPECT_EQ(got, kTypicalQuick) << path;
  }
}

TEST(ReadDorinfo, EmptyFileIsALocalSessionWithoutNamesOrTime) {
  EXPECT_EQ(ReadFormat(BbsKind::kRbbs, "DORINFO1.DEF", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 1, 0, false, "ORVAN", "TELSKI"}));
  // A lone Ctrl-Z is the DOS end-of-file mark, so this file reads as if it had no bytes at all.
  EXPECT_EQ(ReadFormat(BbsKind::kQuick, "DORINFO1.DEF", "\x1A"),
            (Outcome{"", "", 0, 0, 0, true, 2, 1, 0, true, "ORVAN", "TELSKI"}));
}

TEST(ReadDorinfo, WritesNothingOnTheScreen) {
  DropRun r;
  r.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));
  ASSERT_EQ(r.Read(BbsKind::kQuick), -1);
  // ConsoleLogMachine adds a snapshot at every screen update, so an empty list means there was no
  // update, not merely that the rows ended up blank.
  EXPECT_TRUE(r.machine.snapshots.empty());
}

}  // namespace
}  // namespace quorvix::testing
