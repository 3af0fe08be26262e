/*
 * Runs the configuration reading on a fake machine and checks what it leaves in the run. The usual
 * test sets up the fixture, writes a file, calls Read and then looks at fields, screen, bells and
 * waits. Together the tests pin an order: defaults first, then the /C and /B switches, then the
 * file's lines from top to bottom, and the logon switches last. A number that does not parse
 * becomes 0 and the reading goes on, while an unknown BBSTYPE, STATUS or USERBASE word ends the
 * program with exit code 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/config_internal.h"
#include "fakes/scratch_fifo.h"

namespace quorvix::testing {
namespace {

using Field = std::int64_t (*)(const Run&);
// Makes a lambda without captures, which converts to the plain function pointer Field, so a table
// row can name the member it checks. The cast turns true into 1 and a BbsKind into its code. Run
// is qualified because inside a test body the bare name would find the Run member function of
// gtest's Test class.
#define SESSION_FIELD(name) \
  [](const quorvix::Run& r) -> std::int64_t { return static_cast<std::int64_t>(r.session.name); }

// Fits only a run that began in ConfigFixture: the last seven checks compare with the values its
// constructor sets, which a reading without keyword lines must not touch.
void ExpectDefaults(const Run& run) {
  const DoorSession& s = run.session;
  EXPECT_EQ(s.maxTime, 999);
  EXPECT_TRUE(s.localColour);
  EXPECT_EQ(s.sysopFirstName, "ORVAN");
  EXPECT_EQ(s.sysopLastName, "TELSKI");
  EXPECT_EQ(s.bbsType, BbsKind::kLocalLogon);
  EXPECT_TRUE(s.statusLineOn);
  EXPECT_FALSE(s.graphicsShift);
  EXPECT_FALSE(s.localScreenOff);
  EXPECT_FALSE(run.surroundings.dos5Network);
  EXPECT_FALSE(s.useFossil);
  EXPECT_FALSE(s.useDigi);
  EXPECT_FALSE(s.xFossil);
  EXPECT_EQ(s.lockedBaud, 0);
  EXPECT_EQ(s.dropFilePath, "");
  // What the start-up set before stays.
  EXPECT_EQ(s.nodeNumber, 1);
  EXPECT_EQ(s.statusFore, 7);
  EXPECT_EQ(s.statusBack, 1);
  EXPECT_EQ(s.comPort, 0);
  EXPECT_EQ(s.ripRequested, 0);
  EXPECT_EQ(s.portAddress, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(s.portIrq, (std::array<std::uint8_t, 4>{4, 3, 4, 3}));
}

TEST(ReadDoorConfig, FilesWithoutKeywordLinesLeaveTheDefaults) {
  // The Ctrl-Z literal stands apart from "FOSSIL" because a hex escape swallows the hex digits
  // after it, and F is one. The last file holds near misses: a keyword must match as a whole word,
  // and the tab after FOSSIL makes it another word.
  const std::string files[] = {
      "",
      "\r\n\r\n\r\n",
      "; a comment\r\n ;another\r\n\r\n     \r\nx;not a keyword either\r\n",
      "\x1a"
      "FOSSIL\r\n",  // Ctrl-Z ends the file at once
      "COLOUR\r\nSYSOP Bob\r\nFOSSILS\r\nbbs type\r\nPORT5 100 3\r\nFOSSIL\t\r\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ConfigFixture f;
    // Values the defaults must override.
    f.run.session.maxTime = 5;
    f.run.session.localColour = false;
    f.run.session.bbsType = BbsKind::kDorinfo1;
    f.run.session.lockedBaud = 2400;
    f.run.surroundings.dos5Network = true;
    f.WriteConfig(file);
    EXPECT_EQ(f.Read(), -1);
    ExpectDefaults(f.run);
    EXPECT_TRUE(f.machine.delays().empty());  // no error, no wait
  }
}

TEST(ReadDoorConfig, KeywordLinesSetTheirFields) {
  struct Case {
    std::string file;
    Field field;
    std::int64_t expected;
  };
  // Narrow fields keep the low bits: 70000 - 65536 = 4464 for MAXTIME, 300 - 256 = 44 for
  // STATBACK, and -1 becomes 255 for STATFORE. A "$" marks a hex number. The file with three
  // keywords shows that LF, CR and CR LF each end a line.
  const Case cases[] = {
      {"DIGI\r\n", SESSION_FIELD(useDigi), 1},
      {"fossil\r\n", SESSION_FIELD(useFossil), 1},
      {"FOSSIL\r\n", SESSION_FIELD(xFossil), 0},
      {"XFOSSIL\r\n", SESSION_FIELD(useFossil), 1},
      {"XFOSSIL\r\n", SESSION_FIELD(xFossil), 1},
      {"LOCKBAUD 38400\r\n", SESSION_FIELD(lockedBaud), 38400},
      {"LOCKBAUD $9600\r\n", SESSION_FIELD(lockedBaud), 0x9600},
      {"LOCKBAUD 115200bps\r\n", SESSION_FIELD(lockedBaud), 0},
      {"LOCKBAUD 99999999999\r\n", SESSION_FIELD(lockedBaud), 0},
      {"LOCKBAUD 57600\r\nLOCKBAUD\r\n", SESSION_FIELD(lockedBaud), 0},  // no value reads as 0
      {"STATFORE 14\r\n", SESSION_FIELD(statusFore), 14},
      {"STATFORE -1\r\n", SESSION_FIELD(statusFore), 255},
      {"STATBACK 300\r\n", SESSION_FIELD(statusBack), 44},
      {"STATBACK $4\r\n", SESSION_FIELD(statusBack), 4},
      {"MAXTIME 70000\r\n", SESSION_FIELD(maxTime), 4464},
      {"MAXTIME abc\r\n", SESSION_FIELD(maxTime), 0},
      {"MAXTIME +\r\n", SESSION_FIELD(maxTime), 0},
      {"MAXTIME 60 minutes\r\n", SESSION_FIELD(maxTime), 60},  // only word 2 is the value
      {"MONO\r\n", SESSION_FIELD(localColour), 0},
      {"MONO\r\nCOLOR\r\n", SESSION_FIELD(localColour), 1},
      {"MONO\r\nCOLOR1\r\n", SESSION_FIELD(localColour), 0},  // COLOR1 is not COLOR
      {"COLOR1\r\n", SESSION_FIELD(graphicsShift), 1},
      {"COMPORT 2\r\n", SESSION_FIELD(comPort), 2},
      {"COMPORT $FF\r\n", SESSION_FIELD(comPort), 255},
      {"COMPORT 256\r\n", SESSION_FIELD(comPort), 0},
      {"STATUS OFF\r\n", SESSION_FIELD(statusLineOn), 0},
      {"status off\r\nSTATUS On\r\n", SESSION_FIELD(statusLineOn), 1},  // the last line wins
      {"bbstype quick\r\n", SESSION_FIELD(bbsType), 3},
      {"BBSTYPE LOCAL\r\n", SESSION_FIELD(bbsType), 1},
      {"BBSTYPE WWIV\r\nBBSTYPE tribbs\r\n", SESSION_FIELD(bbsType), 14},
      {"  COMPORT 3", SESSION_FIELD(comPort), 3},  // no line end on the last line
      {"COMPORT 1\nMAXTIME 20\rSTATFORE 2\r\n", SESSION_FIELD(maxTime), 20},
      {"COMPORT 1\nMAXTIME 20\rSTATFORE 2\r\n", SESSION_FIELD(statusFore), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ConfigFixture f;
    f.WriteConfig(c.file);
    // A failed ASSERT leaves the test, so the rows after it do not run.
    ASSERT_EQ(f.Read(), -1);
    EXPECT_EQ(c.field(f.run), c.expected);
  }
}

TEST(ReadDoorConfig, NamesKeepTheirCaseAndAreCutToTheirField) {
  ConfigFixture f;
  // Names come from the rest of the line and not from word 2, so the second name "Henry" survives,
  // the outer blanks are dropped and the letters keep their case. Of the 40 letters on the next
  // line the field keeps 30.
  f.WriteConfig("SYSOPFIRST  John Henry \r\nsysoplast " + std::string(40, 'q') + "\r\n");
  ASSERT_EQ(f.Read(), -1);
  EXPECT_EQ(f.run.session.sysopFirstName, "John Henry");
  EXPECT_EQ(f.run.session.sysopLastName, std::string(30, 'q'));
}

TEST(ReadDoorConfig, EveryBbsTypeWordHasItsCode) {
  struct Case {
    const char* word;
    int code;
  };
  // Compares numbers and not enumerators, so renumbering BbsKind fails here; no word in the table
  // gives 2.
  const Case cases[] = {{"LOCAL", 1},   {"QUICK", 3},    {"PCB12", 4},     {"WWIV", 5},
                        {"PCB15", 6},   {"RBBS", 7},     {"PHOENIX", 8},   {"DORINFO1", 9},
                        {"PCB14", 10},  {"DOORSYS", 11}, {"SPITFIRE", 12}, {"2AM", 13},
                        {"TRIBBS", 14}, {"DOOR32", 15}};
  for (const Case& c : cases) {
    ConfigFixture f;
    f.WriteConfig(std::string("BBSTYPE ") + c.word + "\r\n");
    ASSERT_EQ(f.Read(), -1) << c.word;
    EXPECT_EQ(static_cast<int>(f.run.session.bbsType), c.code) << c.word;
  }
}

TEST(ReadDoorConfig, EveryUserBaseWordNamesItsKind) {
  struct Case {
    const char* line;
    UserBaseKind kind;
  };
  // The first row has no USERBASE line, and the kind starts as kWwiv, so kAuto there can come only
  // from the default.
  const Case cases[] = {
      {"", UserBaseKind::kAuto},
      {"USERBASE AUTO\r\n", UserBaseKind::kAuto},
      {"USERBASE RA\r\n", UserBaseKind::kRemoteAccess},
      {"USERBASE SYNCHRONET\r\n", UserBaseKind::kSynchronet},
      {"userbase mystic\r\n", UserBaseKind::kMystic},
      {"USERBASE Enigma\r\n", UserBaseKind::kEnigma},
      {"USERBASE WWIV\r\n", UserBaseKind::kWwiv},
      {"USERBASE MAXIMUS\r\n", UserBaseKind::kMaximus},
      {"USERBASE RENEGADE extra words\r\n", UserBaseKind::kRenegade},
      {"USERBASE WWIV\r\nUSERBASE AUTO\r\n", UserBaseKind::kAuto},  // the last line wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ConfigFixture f;
    f.run.userBaseKind = UserBaseKind::kWwiv;  // the default is set by the reading
    f.WriteConfig(c.line);
    ASSERT_EQ(f.Read(), -1);
    EXPECT_EQ(f.run.userBaseKind, c.kind);
  }
}

TEST(ReadDoorConfig, PortLinesSetAddressAndIrq) {
  struct Case {
    std::string line;
    int port;
    std::uint16_t address;
    std::uint8_t irq;
  };
  // The address is hex without a prefix, because the reader puts a "$" before it, while the IRQ is
  // decimal unless it brings its own "$". 0x12345 keeps its low 16 bits, 0x2345. An address that
  // does not parse is stored as 0, and the IRQ after it still counts.
  const Case cases[] = {
      {"PORT2 2F8 3", 2, 0x2F8, 3},
      {"PORT2 $2F8 3", 2, 0, 3},  // its own "$" makes "$$2F8"
      {"PORT3 0x3E8 5", 3, 0, 5},
      {"port4 2e8 7", 4, 0x2E8, 7},
      {"PORT1 12345 4", 1, 0x2345, 4},  // low 16 bits
      {"PORT1 3F8 300", 1, 0x3F8, 44},  // low 8 bits
      {"PORT1 3F8 $A", 1, 0x3F8, 10},
      {"PORT1 3F8", 1, 0x3F8, 0},
      {"PORT1", 1, 0, 0},
      {"PORT4 FFFFFFFFF 3", 4, 0, 3},  // more than 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ConfigFixture f;
    f.WriteConfig(c.line + "\r\n");
    ASSERT_EQ(f.Read(), -1);
    for (int port = 1; port <= 4; ++port) {
      const auto i = static_cast<std::size_t>(port - 1);
      if (port == c.port) {
        EXPECT_EQ(f.run.session.portAddress[i], c.address);
        EXPECT_EQ(f.run.session.portIrq[i], c.irq);
      } else {
        // The other three ports must still match kBuiltInPortTable. The fixture writes its own
        // literals into them, so both must hold the same numbers.
        EXPECT_EQ(f.run.session.portAddress[i], kBuiltInPortTable.address[i]) << "port " << port;
        EXPECT_EQ(f.run.session.portIrq[i], kBuiltInPortTable.irq[i]) << "port " << port;
      }
    }
  }
}

TEST(ReadDoorConfig, LongLinesAreCutAt255AndTheNextLineStillReads) {
  // A 1000-character line keeps its first 255; the words beyond are lost.
  ConfigFixture f;
  // The cut falls among the blanks, so "junk" is lost and the blanks after Kim are trimmed;
  // MAXTIME must still be read from the start of its own line.
  f.WriteConfig("SYSOPLAST Kim" + std::string(1000, ' ') + "junk\r\nMAXTIME 42\r\n");
  ASSERT_EQ(f.Read(), -1);
  EXPECT_EQ(f.run.session.sysopLastName, "Kim");
  EXPECT_EQ(f.run.session.maxTime, 42);

  // The 255th character is kept, the 256th is not.
  ConfigFixture kept;
  // COMPORT and its blank are 8 characters, so with 246 blanks the digit is number 255; one more
  // blank below makes it number 256.
  kept.WriteConfig("COMPORT " + std::string(246, ' ') + "3\r\n");
  ASSERT_EQ(kept.Read(), -1);
  EXPECT_EQ(kept.run.session.comPort, 3);
  ConfigFixture lost;
  lost.WriteConfig("COMPORT " + std::string(247, ' ') + "3\r\n");
  ASSERT_EQ(lost.Read(), -1);
  EXPECT_EQ(lost.run.session.comPort, 0);
}

TEST(ReadDoorConfig, ValuesAreCutTo80Characters) {
  // 79 zeros and a 5 make the 80 characters kept; the trailing letter is cut away.
  ConfigFixture f;
  // Had the x stayed, the value would not parse and MAXTIME would be 0, as with "115200bps" for
  // LOCKBAUD.
  f.WriteConfig("MAXTIME " + std::string(79, '0') + "5x\r\n");
  ASSERT_EQ(f.Read(), -1);
  EXPECT_EQ(f.run.session.maxTime, 5);
  // So is the keyword: 80 characters of a longer word are not a keyword of the table.
  ConfigFixture k;
  k.WriteConfig("FOSSIL" + std::string(80, 'X') + "\r\n");
  ASSERT_EQ(k.Read(), -1);
  EXPECT_FALSE(k.run.session.useFossil);
}

TEST(ReadDoorConfig, UnknownBbsTypeStatusOrUserBaseEndsWithInvalidParameter) {
  // BBSTYPE takes words only, so "3" is refused though it is the code of QUICK. A trailing tab is
  // part of the word, so "OFF\t" is not OFF.
  const std::string files[] = {
      "BBSTYPE\r\n",  "BBSTYPE quickly\r\n",  "BBSTYPE 3\r\n",     "BBSTYPE QUICK\t\r\n",
      "STATUS\r\n",   "STATUS maybe\r\n",     "STATUS OFF\t\r\n",  "STATUS 0\r\n",
      "USERBASE\r\n", "USERBASE ENIGMA½\r\n", "USERBASE SBBS\r\n", "USERBASE 2\r\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ConfigFixture f;
    f.WriteConfig("MAXTIME 30\r\n" + file + "MAXTIME 40\r\n");
    EXPECT_EQ(f.Read(), 0);
    EXPECT_EQ(f.machine.Row(1), "ERROR: Invalid parameter");
    EXPECT_EQ(f.machine.Row(2), "");
    EXPECT_EQ(f.machine.screen().bellCount(), 4u);
    EXPECT_EQ(f.machine.delays(), (std::vector<std::uint32_t>{2000}));
    EXPECT_EQ(f.run.session.maxTime, 30);  // lines after the bad one are not read
  }
}

// Notes the bells rung and the first row after every console write.
class BellOrderMachine : public FakeMachine {
 public:
  // The final count of four bells cannot tell when they rang; a shot for each write can.
  struct Shot {
    std::uint64_t bells;
    std::string row1;
  };
  void ScreenUpdated() override {
    FakeMachine::ScreenUpdated();
    shots.push_back(Shot{screen().bellCount(), Row(1)});
  }
  std::vector<Shot> shots;
};

TEST(ConfigError, TwoBellsTheMessageTwoBellsAWaitThenReturns) {
  BellOrderMachine machine;
  quorvix::Run run{machine};
  // ConfigError only reports and waits: it must come back to its caller, so the program's end
  // after a bad line is brought about outside it.
  bool returned = false;
  EXPECT_EQ(machine.RunToEnd([&] {
    ConfigError(run, "Invalid parameter");
    returned = true;
  }),
            -1);
  EXPECT_TRUE(returned);
  EXPECT_EQ(machine.delays(), (std::vector<std::uint32_t>{2000}));
  EXPECT_EQ(machine.Row(1), "ERROR: Invalid parameter");
  // The machine is told the error line as well (standard error when headless).
  EXPECT_EQ(machine.sysopReports(), std::vector<std::string>{"ERROR: Invalid parameter"});
  EXPECT_EQ(machine.screen().cursorRow(), 2);
  EXPECT_EQ(machine.screen().cursorColumn(), 1);
  // front() and back() need at least one shot, and the first must come after two bells with the
  // row still empty.
  ASSERT_FALSE(machine.shots.empty());
  EXPECT_EQ(machine.shots.front().bells, 2u);
  EXPECT_EQ(machine.shots.front().row1, "");
  // The message stands with two bells before it and gets two more after it.
  const auto message = std::find_if(machine.shots.begin(), machine.shots.end(),
                                    [](const auto& shot) { return !shot.row1.empty(); });
  // Without a match the iterator is end(), and the next line must not read through it.
  ASSERT_NE(message, machine.shots.end());
  EXPECT_EQ(message->bells, 2u);
  EXPECT_EQ(machine.shots.back().bells, 4u);
}

TEST(ReadDoorConfig, BbsTypeWithATabIsNoKeyword) {
  // "BBSTYPE\tQUICK" is one word, a keyword the door does not know.
  ConfigFixture f;
  f.WriteConfig("BBSTYPE\tQUICK\r\n");
  // An unknown keyword is skipped without an error, whereas a known BBSTYPE with an unknown word
  // ends the program.
  EXPECT_EQ(f.Read(), -1);
  EXPECT_EQ(f.run.session.bbsType, BbsKind::kLocalLogon);
}

TEST(ReadDoorConfig, MissingFileEndsTheProgramWithItsName) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Case cases[] = {
      {{}, "C:\\DOOR\\quorvix.ctl"},
      {{"/m1"}, "C:\\DOOR\\quorvix1.ctl"},
  };
  for (const Case& c : cases) {
    ConfigFixture f;
    // Built after the fixture and so destroyed before it: the old directory is current again
    // before the machine goes away.
    CurrentDirectory inScratch(f.machine.root());  // and no vintor.ctl there
    EXPECT_EQ(f.Read(c.arguments), 0);
    EXPECT_EQ(f.machine.Row(1), "ERROR: Configuration file, " + c.shown + ", is missing!");
    EXPECT_EQ(f.machine.sysopReports(),
              std::vector<std::string>{"ERROR: Configuration file, " + c.shown + ", is missing!"});
    EXPECT_EQ(f.machine.screen().bellCount(), 4u);
    EXPECT_EQ(f.machine.delays(), (std::vector<std::uint32_t>{2000}));
  }
}

TEST(ReadDoorConfig, AFifoInPlaceOfTheFileIsMissing) {
  ConfigFixture f;
  CurrentDirectory inScratch(f.machine.root());
  // Opening a FIFO for reading normally blocks until a writer comes, so the reading must not wait
  // on it but report the file as missing.
  ScratchFifo fifo(f.machine.root() / "DOOR/quorvix.ctl");
  EXPECT_EQ(f.Read(), 0);
  EXPECT_EQ(f.machine.Row(1), "ERROR: Configuration file, C:\\DOOR\\quorvix.ctl, is missing!");
}

TEST(ReadDoorConfig, MissingFileFallsBackToVintorInTheCurrentDirectory) {
  ConfigFixture f;
  f.WriteConfig("SYSOPFIRST Vera\r\nBBSTYPE DOORSYS\r\n", "vintor.ctl");
  CurrentDirectory inScratch(f.machine.root());
  // /M1 changes the first name tried to quorvix1.ctl, but the fallback name gets no suffix.
  EXPECT_EQ(f.Read({"/M1"}), -1);
  EXPECT_EQ(f.run.session.sysopFirstName, "Vera");
  EXPECT_EQ(f.run.session.bbsType, BbsKind::kDoorSys);
  EXPECT_EQ(f.machine.screen().bellCount(), 0u);
}

TEST(ReadDoorConfig, TheNamedFileWinsOverVintor) {
  ConfigFixture f;
  f.WriteConfig("SYSOPFIRST Vera\r\n", "vintor.ctl");
  f.WriteConfig("SYSOPFIRST Nina\r\n", "DOOR/quorvix1.ctl");
  CurrentDirectory inScratch(f.machine.root());
  EXPECT_EQ(f.Read({"/M1"}), -1);
  EXPECT_EQ(f.run.session.sysopFirstName, "Nina");
}

TEST(ReadDoorConfig, FileLinesWinOverComAndBaudSwitches) {
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    Field field;
    std::int64_t expected;
  };
  // LOCKBAUD without a value is still a line, so its 0 replaces the 19200 of the switch.
  const Case cases[] = {
      {"COMPORT 1\r\n", {"/C2"}, SESSION_FIELD(comPort), 1},
      {"", {"/C2"}, SESSION_FIELD(comPort), 2},
      {"LOCKBAUD 2400\r\n", {"/B19200"}, SESSION_FIELD(lockedBaud), 2400},
      {"", {"/b19200"}, SESSION_FIELD(lockedBaud), 19200},
      {"LOCKBAUD\r\n", {"/B19200"}, SESSION_FIELD(lockedBaud), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + c.arguments[0]);
    ConfigFixture f;
    f.WriteConfig(c.file);
    ASSERT_EQ(f.Read(c.arguments), -1);
    EXPECT_EQ(c.field(f.run), c.expected);
  }
}

TEST(ReadDoorConfig, LogOnSwitchesWinOverBbsType) {
  struct Case {
    std::vector<std::string> arguments;
    BbsKind expected;
  };
  // Only the letter after the slash counts, so "/Local" is /L; of several logon switches the last
  // wins. Without the slash or the letter BBSTYPE stands.
  const Case cases[] = {
      {{}, BbsKind::kDoorSys},
      {{"/L"}, BbsKind::kLocalLogon},
      {{"/l"}, BbsKind::kLocalLogon},
      {{"/F"}, BbsKind::kMaintenance},
      {{"/H"}, BbsKind::kMaintenance},
      {{"/L", "/F"}, BbsKind::kMaintenance},
      {{"/H", "/L"}, BbsKind::kLocalLogon},
      {{"/Local"}, BbsKind::kLocalLogon},
      {{"L"}, BbsKind::kDoorSys},
      {{"/"}, BbsKind::kDoorSys},
  };
  for (const Case& c : cases) {
    ConfigFixture f;
    f.WriteConfig("BBSTYPE DOORSYS\r\n");
    ASSERT_EQ(f.Read(c.arguments), -1);
    EXPECT_EQ(f.run.session.bbsType, c.expected)
        << (c.arguments.empty() ? std::string("no switch") : c.arguments.back());
  }
}

}  // namespace
}  // namespace quorvix::testing
