// DOOR.SYS: found through RA, the port after "COM", the name split at its
// first space, and the graphics word compared exactly.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

const Outcome kTypical{"JOHN", "SMITH", 45, 2, 19200, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

TEST(ReadDoorSys, LinesGiveTheCallerFields) {
  // Keys in the braces are line numbers counted from 1, and a nullptr outcome means the changed
  // line must make no difference. Numbers that overflow 32 bits give 0, while minutes that fit are
  // then cut to 16 bits, so 65536 is 0 too; -5 stays negative.
  CheckLineCases(
      BbsKind::kDoorSys, "RA/DOOR.SYS", TypicalDoorSys(), kTypical,
      {
          {"port without colon", {{1, "COM2"}}, nullptr},
          {"port 0 is local",
           {{1, "COM0:"}},
           [](Outcome& o) {
             o.comPort = 0;
             o.local = true;
           }},
          {"COM10: reads 1: and is local",
           {{1, "COM10:"}},
           [](Outcome& o) {
             // Dropping "COM" leaves "10:", and dropping the second character of that leaves "1:",
             // which is no number and so gives port 0. In "COM2:" the same step removes just the
             // colon.
             o.comPort = 0;
             o.local = true;
           }},
          {"a bare digit loses it to the three removed letters",
           {{1, "2"}},
           [](Outcome& o) {
             o.comPort = 0;
             o.local = true;
           }},
          {"the port keeps 8 bits",
           {{1, "COM3309"}},
           [](Outcome& o) { o.comPort = 53; }},  // "3309" less its second character is 309
          {"empty port line",
           {{1, ""}},
           [](Outcome& o) {
             o.comPort = 0;
             o.local = true;
           }},
          {"a speed of 0 is not by itself local", {{5, "0"}}, [](Outcome& o) { o.baud = 0; }},
          {"overflowing speed", {{5, "99999999999"}}, [](Outcome& o) { o.baud = 0; }},
          {"speed with a trailing blank", {{5, "19200 "}}, [](Outcome& o) { o.baud = 0; }},
          {"name in small letters", {{10, "john smith"}}, nullptr},
          {"three words",
           {{10, "Mary Ann Smith"}},
           [](Outcome& o) {
             // Only the first space splits the name. Later spaces are taken out of the last name,
             // which is also why the padded name below still gives SMITH.
             o.first = "MARY";
             o.last = "ANNSMITH";
           }},
          {"one word asks nothing",
           {{10, "SYSOP"}},
           [](Outcome& o) {
             o.first = "SYSOP";
             o.last = "";
           }},
          {"padded name", {{10, "JOHN SMITH          "}}, nullptr},
          {"leading space",
           {{10, " JOHN SMITH"}},
           [](Outcome& o) {
             // The first space is at the very start, so nothing stands before it and both words
             // run together in the last name.
             o.first = "";
             o.last = "JOHNSMITH";
           }},
          {"a NUL is no break",
           {{10, std::string("JOHN\0SMITH", 10)}},
           [](Outcome& o) {
             // The length 10 is needed on both sides: built from the bare literal, the string
             // would end at the NUL after JOHN.
             o.first = std::string("JOHN\0SMITH", 10);
             o.last = "";
           }},
          {"long words are cut to 30",
           {{10, std::string(40, 'a') + " " + std::string(40, 'b')}},
           [](Outcome& o) {
             o.first = std::string(30, 'A');
             o.last = std::string(30, 'B');
           }},
          {"CP437 letters stay",
           {{10,
             "\x8E"
             "ke \x84sa"}},
           [](Outcome& o) {
             o.first =
                 "\x8E"
                 "KE";
             // Only ASCII letters are raised. 0x84 is a small letter whose CP437 capital is 0x8E,
             // yet it stays 0x84.
             o.last = "\x84SA";
           }},
          {"negative minutes", {{19, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
          {"overflowing minutes", {{19, "4294967296"}}, [](Outcome& o) { o.minutes = 0; }},
          {"minutes keep 16 bits", {{19, "65536"}}, [](Outcome& o) { o.minutes = 0; }},
          {"RIP", {{20, "RIP"}}, [](Outcome& o) { o.graphics = 5; }},
          {"NG", {{20, "NG"}}, [](Outcome& o) { o.graphics = 1; }},
          {"gr is not GR", {{20, "gr"}}, [](Outcome& o) { o.graphics = 1; }},
          {"GR with a blank", {{20, "GR "}}, [](Outcome& o) { o.graphics = 1; }},
          {"rip is not RIP", {{20, "rip"}}, [](Outcome& o) { o.graphics = 1; }},
          {"unused lines", {{2, "300"}, {9, "X"}, {11, "COM1:"}, {18, "1"}, {21, "RIP"}}, nullptr},
      });
}

// RA's folder wins over the one given with /P whenever it holds a DOOR.SYS.
TEST(ReadDoorSys, FolderComesFromRaBeforeTheDropFilePath) {
  // The rows cover RA with and without a closing backslash, without a drive and in small letters.
  // With an empty RA the file in the scratch root is still taken before the one under /P.
  const struct {
    const char* ra;  // nullptr: unset
    const char* file;
  } cases[] = {
      {"C:\\RA", "RA/DOOR.SYS"}, {"C:\\RA\\", "RA/DOOR.SYS"},
      {"\\RA", "RA/DOOR.SYS"},   {nullptr, "DOOR.SYS"},
      {"", "DOOR.SYS"},          {"c:\\ra\\node1", "RA/NODE1/door.sys"},
  };
  for (const auto& c : cases) {
    const Outcome got =
        ReadFormat(BbsKind::kDoorSys, c.file, DosLines(TypicalDoorSys()), [&](DropRun& r) {
          // DropRun starts with RA set to C:\RA, so the nullptr row has to overwrite it and does
          // so with an empty string.
          r.machine.SetEnv("RA", c.ra == nullptr ? "" : c.ra);
          r.s.dropFilePath = "C:\\ELSEWHERE\\";
          // A decoy with another name: if the /P folder were read first, the names would come out
          // as WRONG and FILE.
          r.machine.WriteFile("ELSEWHERE/DOOR.SYS",
                              DosLines(With(TypicalDoorSys(), {{10, "WRONG FILE"}})));
        });
    EXPECT_EQ(got, kTypical) << (c.ra == nullptr ? "unset" : c.ra);
  }
}

// BBSes of today write DOOR.SYS into the node's folder, which /P names: it
// is read from there when RA's folder holds none. Without /P the door looks
// nowhere else, not even in the current folder.
TEST(ReadDoorSys, WithoutOneInRaTheOneInTheDropFileFolderIsRead) {
  struct Case {
    const char* what;
    const char* dropFilePath;
    const char* written;  // below the scratch folder; nullptr: none
    // -1 means the reader returned normally; 0 means it ended the program after its error message.
    int exitCode;
  };
  const Case cases[] = {
      {"the /P folder", "C:\\NODE1\\", "NODE1/door.sys", -1},
      {"/P alone: the root", "\\", "DOOR.SYS", -1},
      {"a Linux path", nullptr, "NODE1/DOOR.SYS", -1},
      {"none in the /P folder either", "C:\\NODE1\\", "NODE2/DOOR.SYS", 0},
      {"no /P: the current folder is not looked in", "", "DOOR.SYS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropRun r;
    // The scratch folder's real path is known only once the machine exists, so the table marks
    // this row with nullptr and the path is put together here, with its closing slash.
    r.s.dropFilePath =
        c.dropFilePath != nullptr ? c.dropFilePath : (r.machine.root() / "NODE1").string() + "/";
    r.machine.WriteFile(c.written, DosLines(With(TypicalDoorSys(), {{10, "ANN LEE"}})));
    // RA still points to C:\RA, where this test writes nothing, so each row gets past RA's folder
    // first.
    ASSERT_EQ(r.Read(BbsKind::kDoorSys), c.exitCode);
    if (c.exitCode == 0) {
      // Row 1 already holds the opening line, which is shown before the file is looked for.
      EXPECT_EQ(r.machine.Row(2), "ERROR: Cannot load DOOR.SYS");
    } else {
      EXPECT_EQ(r.s.userFirstName, "ANN");
      EXPECT_EQ(r.s.comPort, 2);
    }
  }
}

TEST(ReadDoorSys, ShowsItsOpeningLineFirst) {
  DropRun r;
  r.machine.WriteFile("RA/DOOR.SYS", DosLines(TypicalDoorSys()));
  ASSERT_EQ(r.Read(BbsKind::kDoorSys), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening \"DOOR.SYS\"........");
  EXPECT_EQ(r.machine.Row(2), "");
  EXPECT_EQ(r.machine.screen().cursorRow(), 2);
}

TEST(ReadDoorSys, EmptyFileIsALocalSessionWithoutNamesOrTime) {
  EXPECT_EQ(ReadFormat(BbsKind::kDoorSys, "RA/DOOR.SYS", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 1, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadDoorSys, NodeAndColor1StayAsConfigured) {
  const Outcome got =
      ReadFormat(BbsKind::kDoorSys, "RA/DOOR.SYS", DosLines(TypicalDoorSys()), [](DropRun& r) {
        r.s.nodeNumber = 4;
        r.s.graphicsShift = true;
      });
  EXPECT_EQ(got.node, 4);
  EXPECT_TRUE(got.graphicsShift);
}

}  // namespace
}  // namespace quorvix::testing
