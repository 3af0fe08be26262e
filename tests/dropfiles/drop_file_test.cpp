// Choosing the reader, the helpers every reader shares, the maintenance run,
// the local log-on, and the properties all readers have in common.
#include "dropfiles/drop_file.h"

#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"
#include "fakes/recording_port.h"

namespace quorvix::testing {
namespace {

// Drives ReadDropFile and its helpers against a fake machine. A test builds a DropRun, puts a file
// below the scratch folder or keys in the queue, calls Read, and then looks at the session and the
// screen. Read gives -1 when the reader came back and the exit code when it ended the program, so
// that result is checked before the fields. The later tests are parameterised over the tables
// AllDropFormats and TextDropFormats, so a format added there is covered without new test code.
TEST(UpperCopy, TurnsOnlyAsciiLettersIntoCapitals) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"john", "JOHN"},
      {"Mary-Ann o'Neil 42!", "MARY-ANN O'NEIL 42!"},
      {"az{`@[", "AZ{`@["},                        // the neighbours of a-z stay
      {"\x81\x84\x8E\xE1x", "\x81\x84\x8E\xE1X"},  // CP437 letters stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCopy(c.in).str(), c.out) << c.in;
  // The result holds at most 255 characters: 300 small letters give 255 capitals and the rest is
  // dropped without an error.
  EXPECT_EQ(UpperCopy(std::string(300, 'q')).str(), std::string(255, 'Q'));
}

// Nodes 10 to 35 give a single letter counted from A, so 10 is A and 35, 25 further on, is Z. From
// 36 on the suffix is decimal again, so it can be one, two or three characters long.
TEST(NodeSuffix, LettersForTenToThirtyFiveDigitsOtherwise) {
  const struct {
    int node;
    const char* suffix;
  } cases[] = {{0, "0"},  {1, "1"},   {9, "9"},   {10, "A"},    {11, "B"},
               {35, "Z"}, {36, "36"}, {99, "99"}, {100, "100"}, {255, "255"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NodeSuffix(static_cast<std::uint8_t>(c.node)), c.suffix) << c.node;
  }
}

TEST(DropFileFatal, BellsMessageBellsWaitAndExitCodeZero) {
  DropRun r;
  bool handlerRan = false;
  // The flag shows that ending the program from inside DropFileFatal still runs the exit handler,
  // so clean-up that hangs on it is not skipped.
  r.machine.exitProc() = [&] { handlerRan = true; };
  const int exitCode = r.machine.RunToEnd([&] { DropFileFatal(r.run, "Cannot load DOOR.SYS"); });

  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(handlerRan);
  EXPECT_EQ(r.machine.delays(), std::vector<std::uint32_t>{2000});
  EXPECT_EQ(r.machine.Row(1), "ERROR: Cannot load DOOR.SYS");
  EXPECT_EQ(r.machine.sysopReports(), std::vector<std::string>{"ERROR: Cannot load DOOR.SYS"});
  // The cursor stands at the start of row 2, so the message was closed by a line end and later
  // output cannot run into it.
  EXPECT_EQ(r.machine.screen().cursorRow(), 2);
  EXPECT_EQ(r.machine.screen().cursorColumn(), 1);
  // Two bells before the message is written, two after its line end.
  const auto& log = r.machine.snapshots;
  ASSERT_FALSE(log.empty());
  // The first write holds the bells alone: two have rung while row 1 is still empty.
  EXPECT_EQ(log.front().bells, 2u);
  EXPECT_EQ(log.front().row1, "");
  EXPECT_EQ(log.back().bells, 4u);
  // The search stops at the first snapshot with the whole message. If that one still counts two
  // bells, the second pair was rung after the text and not along with it.
  const auto messageDone = std::find_if(log.begin(), log.end(), [](const auto& shot) {
    return shot.row1 == "ERROR: Cannot load DOOR.SYS";
  });
  ASSERT_NE(messageDone, log.end());
  EXPECT_EQ(messageDone->bells, 2u);
}

TEST(ReadDropFile, ResetsTheSpeedAndRunsNoReaderForCodesWithoutOne) {
  for (int code : {2, 16, 17, 200, 255}) {
    DropRun r;
    // The session starts with values that a reader would overwrite. Without a reader the port, the
    // remote flag and the graphics mode (4 in the outcome) must survive, while the steps common to
    // all codes still set the speed to 0 and put the names into capitals.
    r.s.baudRate = 2400;
    r.s.comPort = 3;
    r.s.localMode = false;
    r.s.graphicsMode = GraphicsMode::kAnsiMusic;
    r.s.userFirstName = "john";
    r.s.userLastName = "smith";
    r.s.minutesLeft = 30;
    ASSERT_EQ(r.Read(static_cast<BbsKind>(code)), -1) << code;
    EXPECT_EQ(r.s.baudRate, 0) << code;
    EXPECT_EQ(OutcomeOf(r.s),
              (Outcome{"JOHN", "SMITH", 30, 3, 0, false, 4, 1, 0, false, "ORVAN", "TELSKI"}))
        << code;
    EXPECT_EQ(r.machine.snapshots.size(), 0u) << "nothing shown for code " << code;
  }
}

// The bound must compare a signed 16-bit value with an unsigned one in a wider type. Seen as
// signed 16-bit, a maxTime of 40000 would be -25536 and would wrongly cut 100 minutes down to
// that. Seen as unsigned, -5 minutes would be 65531 and be cut to 999. Negative minutes therefore
// pass unchanged, even when maxTime is 0.
TEST(ReadDropFile, BoundsSignedMinutesByUnsignedMaxTime) {
  const struct {
    int minutes;
    int maxTime;
    int expected;
  } cases[] = {
      {1500, 999, 999},
      {30, 999, 30},
      {999, 999, 999},
      {1000, 999, 999},
      {5, 0, 0},
      {0, 0, 0},
      {-5, 999, -5},
      {-5, 0, -5},
      {-32768, 0, -32768},
      {32767, 65535, 32767},
      {32767, 40000, 32767},  // no signed 16-bit view
      {100, 40000, 100},
      {40, 32768, 40},
      {32767, 32766, 32766},
  };
  for (const auto& c : cases) {
    DropRun r;
    r.s.minutesLeft = static_cast<std::int16_t>(c.minutes);
    r.s.maxTime = static_cast<std::uint16_t>(c.maxTime);
    // Code 2 runs no reader, so the minutes set above reach the bound just as they are.
    ASSERT_EQ(r.Read(static_cast<BbsKind>(2)), -1);
    EXPECT_EQ(r.s.minutesLeft, c.expected) << c.minutes << " with maxTime " << c.maxTime;
  }
}

TEST(MaintenanceLogon, LocalSystemMaintenanceWithoutAFile) {
  DropRun r;
  // Port and node are set to unusual values to show that the maintenance log-on leaves them alone,
  // while the speed of 19200 must come out as 0.
  r.s.comPort = 3;
  r.s.nodeNumber = 5;
  r.s.baudRate = 19200;
  ASSERT_EQ(r.Read(BbsKind::kMaintenance), -1);
  EXPECT_EQ(OutcomeOf(r.s),
            (Outcome{"SYSTEM", "MAINTENANCE", 120, 3, 0, true, 3, 5, 0, false, "ORVAN", "TELSKI"}));
  EXPECT_TRUE(r.machine.snapshots.empty()) << "a maintenance run shows nothing";

  DropRun lower;
  // The 120 minutes of a maintenance run go through the same bound as those from a file, so a
  // maxTime of 60 cuts them to 60.
  lower.s.maxTime = 60;
  ASSERT_EQ(lower.Read(BbsKind::kMaintenance), -1);
  EXPECT_EQ(lower.s.minutesLeft, 60);
}

// --- The local log-on -----------------------------------------------------------

struct LogonCase {
  const char* keys;
  std::vector<std::string> arguments;
  std::string first, last;
  // True when the first answer leaves the last name empty and the second question has to appear.
  bool asksLastName;
  // Stands last with a default, so that rows without a node argument can leave it out.
  int node = 1;
};

TEST(LocalLogon, AnswersGiveTheNamesAsTyped) {
  // The first blank ends the first name, and further blanks vanish from the last name: "Mary Ann
  // Smith" gives MARY and ANNSMITH, and a leading blank gives an empty first name. An empty answer
  // takes the sysop's name without a second question. A node argument counts when it is a positive
  // number, and its low 8 bits are kept: 259 - 256 = 3. With 0, -2 or a path the node stays 1.
  const LogonCase cases[] = {
      {"\r", {}, "ORVAN", "TELSKI", false},
      {"john smith\r", {}, "JOHN", "SMITH", false},
      {"Mary Ann Smith\r", {}, "MARY", "ANNSMITH", false},
      {"cher\r\r", {}, "CHER", "", true},
      {"cher\rbono\r", {}, "CHER", "BONO", true},
      {"cher \rbono\r", {}, "CHER", "BONO", true},  // a trailing space gives no last name
      {" john smith\r", {}, "", "JOHNSMITH", false},
      {"john  smith\r", {}, "JOHN", "SMITH", false},
      {" \r\r", {}, "", "", true},  // a lone space is an answer, not the sysop
      {"\x8E"
       "ke \x84sa\r",
       {},
       "\x8E"
       "KE",
       "\x84SA",
       false},
      {"johnx\bny smith\r", {}, "JOHNNY", "SMITH", false},  // the console's own editing
      {"\r", {"3"}, "ORVAN", "TELSKI", false, 3},
      {"\r", {"C:\\BBS\\"}, "ORVAN", "TELSKI", false, 1},
      {"\r", {"0"}, "ORVAN", "TELSKI", false, 1},
      {"\r", {"-2"}, "ORVAN", "TELSKI", false, 1},
      {"\r", {"259"}, "ORVAN", "TELSKI", false, 3},  // the low 8 bits
      {"\r", {"$10"}, "ORVAN", "TELSKI", false, 16},
  };
  for (const LogonCase& c : cases) {
    DropRun r;
    // Arguments and keys must be in place before Read, because the log-on takes them while Read
    // runs.
    r.machine.SetArguments(c.arguments);
    r.machine.PushKeys(c.keys);
    ASSERT_EQ(r.Read(BbsKind::kLocalLogon), -1) << c.keys;
    // An empty queue shows that the log-on asked as many questions as the row has answers; a
    // second question left out would leave keys behind.
    EXPECT_EQ(r.machine.pendingKeys(), 0u) << c.keys;
    EXPECT_EQ(OutcomeOf(r.s),
              (Outcome{c.first, c.last, 120, 0, 0, true, 3, c.node, 0, false, "ORVAN", "TELSKI"}))
        << c.keys;
    // Comparing the two truth values checks both directions: the question must appear when it is
    // expected and must be absent when it is not.
    EXPECT_EQ(r.machine.Row(8) == "Please enter your last name:", c.asksLastName) << c.keys;
  }
}

TEST(LocalLogon, LongNamesAreCutToThirty) {
  const std::string longWord(40, 'x');
  DropRun r;
  // The limit of 30 applies to each name after the split. Cutting the whole answer of 81
  // characters to 30 first would leave no blank to split at, and so no last name.
  r.machine.PushKeys(longWord + " " + longWord + "\r");
  ASSERT_EQ(r.Read(BbsKind::kLocalLogon), -1);
  EXPECT_EQ(r.s.userFirstName.str(), std::string(30, 'X'));
  EXPECT_EQ(r.s.userLastName.str(), std::string(30, 'X'));

  // A last name typed at its own question has the same limit as one split from the first answer.
  DropRun second;
  second.machine.PushKeys("cher\r" + longWord + "\r");
  ASSERT_EQ(second.Read(BbsKind::kLocalLogon), -1);
  EXPECT_EQ(second.s.userLastName.str(), std::string(30, 'X'));

  DropRun sysop;
  // A sysop name of exactly 30 characters sits on the limit and must come through whole when the
  // blank answer picks it.
  sysop.s.sysopFirstName = std::string_view(std::string(30, 'o'));
  sysop.machine.PushKeys("\r");
  ASSERT_EQ(sysop.Read(BbsKind::kLocalLogon), -1);
  EXPECT_EQ(sysop.s.userFirstName.str(), std::string(30, 'O'));
}

TEST(LocalLogon, ShowsTheBoxAndThePromptsOnTheLocalConsole) {
  DropRun r;
  // Mixed case makes the difference visible: the prompt shows the sysop's name as configured,
  // while the names stored for the session are in capitals.
  r.s.sysopFirstName = "Orvan";
  r.machine.PushKeys("cher\rbono\r");
  // With a port attached, anything the log-on sent towards a caller would be recorded. The empty
  // record at the end shows that the box and prompts stay on the local console.
  RecordingPort port(&r.machine);
  port.Attach(r.run);
  ASSERT_EQ(r.Read(BbsKind::kLocalLogon), -1);

  // The frame is 31 characters wide inside: 10 blanks, the 11 of the title and 10 blanks again, so
  // a change to the title must keep that sum.
  const std::string bar(31, '\xC4');
  EXPECT_EQ(r.machine.Row(1), "");
  EXPECT_EQ(r.machine.Row(2), "\xDA" + bar + "\xBF");
  EXPECT_EQ(r.machine.Row(3), "\xB3          Local Logon          \xB3");
  EXPECT_EQ(r.machine.Row(4), "\xC0" + bar + "\xD9");
  EXPECT_EQ(r.machine.Row(5), "");
  EXPECT_EQ(r.machine.Row(6), "Please enter your name below (or leave blank for Orvan TELSKI):");
  EXPECT_EQ(r.machine.Row(7), ">cher");
  EXPECT_EQ(r.machine.Row(8), "Please enter your last name:");
  EXPECT_EQ(r.machine.Row(9), ">bono");
  EXPECT_EQ(r.s.userFirstName.str(), "CHER");
  EXPECT_EQ(r.s.userLastName.str(), "BONO");
  EXPECT_TRUE(r.s.localMode);
  EXPECT_TRUE(port.sent.empty());
}

TEST(LocalLogon, TimeIsBoundByMaxTime) {
  DropRun r;
  // The log-on grants 120 minutes, and the common bound then cuts them to 45.
  r.s.maxTime = 45;
  r.machine.PushKeys("\r");
  ASSERT_EQ(r.Read(BbsKind::kLocalLogon), -1);
  EXPECT_EQ(r.s.minutesLeft, 45);
}

// A drop file that names the caller's port but makes the session local says
// which of its lines did, under the reader's own line and to the machine
// (standard error when headless); one that names no port, or a remote
// caller, says nothing.
TEST(ReadDropFile, APortNamingFileThatMakesTheSessionLocalSaysWhichLine) {
  struct Case {
    BbsKind code;
    std::vector<std::string> typical;
    std::map<int, std::string> changes;
    std::string message;  // empty: none
  };
  // A long line is shortened in the message: of these 32 characters the first 24 are quoted, the
  // blank after MODEM included, followed by three dots. That makes a message of 73 characters,
  // which still fits on one row.
  const std::string longSpeed = "LOCAL SESSION, NO MODEM ATTACHED";
  const Case cases[] = {
      {BbsKind::kQuick,
       TypicalDorinfo(),
       {{5, "0 BAUD"}},
       "Local session: line 5 of DORINFO1.DEF reads \"0 BAUD\""},
      {BbsKind::kQuick,
       TypicalDorinfo(),
       {{5, "LOCAL"}},
       "Local session: line 5 of DORINFO1.DEF reads \"LOCAL\""},
      {BbsKind::kQuick,
       TypicalDorinfo(),
       {{5, longSpeed}},
       "Local session: line 5 of DORINFO1.DEF reads \"LOCAL SESSION, NO MODEM ...\""},
      {BbsKind::kQuick, TypicalDorinfo(), {{4, "COM0"}, {5, "0 BAUD"}}, ""},
      {BbsKind::kQuick, TypicalDorinfo(), {}, ""},
      {BbsKind::kDoorSys,
       TypicalDoorSys(),
       {{1, "COM10:"}},
       "Local session: line 1 of DOOR.SYS reads \"COM10:\""},
      {BbsKind::kDoorSys,
       TypicalDoorSys(),
       {{1, "com20:"}},
       "Local session: line 1 of DOOR.SYS reads \"com20:\""},
      {BbsKind::kDoorSys, TypicalDoorSys(), {{1, "COM0:"}}, ""},
      {BbsKind::kDoorSys, TypicalDoorSys(), {{1, "LOCAL"}}, ""},
      {BbsKind::kWwiv,
       TypicalChainTxt(),
       {{15, "0"}},
       "Local session: line 15 of CHAIN.TXT reads \"0\""},
      {BbsKind::kWwiv, TypicalChainTxt(), {{15, "0"}, {21, "0"}}, ""},
      {BbsKind::kPhoenix,
       TypicalInfoBbs(),
       {{5, "true"}},
       "Local session: line 5 of INFO.BBS reads \"true\""},
      {BbsKind::kSpitfire,
       TypicalSfdoorsDat(),
       {{5, "0"}},
       "Local session: line 5 of SFDOORS.DAT reads \"0\""},
      {BbsKind::kSpitfire, TypicalSfdoorsDat(), {{5, "0"}, {6, "0"}}, ""},
      {BbsKind::kTwoAm,
       TypicalJumperDat(),
       {{10, ""}},
       "Local session: line 10 of JUMPER.DAT reads \"\""},
      {BbsKind::kTribbs,
       TypicalTribbsSys(),
       {{13, "0"}},
       "Local session: line 13 of TRIBBS.SYS reads \"0\""},
      {BbsKind::kTribbs,
       TypicalTribbsSys(),
       {{14, "none"}},
       "Local session: line 14 of TRIBBS.SYS reads \"none\""},
      {BbsKind::kTribbs, TypicalTribbsSys(), {{12, "0"}, {13, "0"}}, ""},
  };
  for (const Case& c : cases) {
    // The iterators come from separate calls, so AllDropFormats has to return a reference to one
    // and the same table. Returned by value, the vectors would differ and the comparison would be
    // undefined.
    const auto format = std::find_if(AllDropFormats().begin(), AllDropFormats().end(),
                                     [&](const DropFormat& f) { return f.code == c.code; });
    ASSERT_NE(format, AllDropFormats().end());
    // An empty change map has no first element, so it must be tested before begin() is used.
    SCOPED_TRACE(format->fileName + (c.changes.empty() ? "" : " " + c.changes.begin()->second));
    DropRun r;
    r.machine.WriteFile(format->fileName, DosLines(With(c.typical, c.changes)));
    ASSERT_EQ(r.Read(c.code), -1);
    if (c.message.empty()) {
      EXPECT_TRUE(r.machine.sysopReports().empty());
      // Row 1 may hold the reader's opening line, so the absence of a message is checked on row 2.
      EXPECT_EQ(r.machine.Row(2), "");
      continue;
    }
    EXPECT_TRUE(r.s.localMode);
    EXPECT_EQ(r.machine.sysopReports(), std::vector<std::string>{c.message});
    // Readers that write no opening line put the message on row 1, the others on row 2.
    EXPECT_EQ(r.machine.Row(format->openingLine.empty() ? 1 : 2), c.message);
    EXPECT_LE(c.message.size(), 79u);
  }
}

// --- What every reader shares ---------------------------------------------------------

class EveryReader : public ::testing::TestWithParam<DropFormat> {};

TEST_P(EveryReader, NamesAreUpperCasedAndMinutesBounded) {
  const DropFormat& format = GetParam();
  // The file grants 200 minutes against a maxTime of 100, so the result must be the bound.
  const Outcome got = ReadFormat(format.code, format.fileName, format.build("john", "smith", 200),
                                 [](DropRun& r) { r.s.maxTime = 100; });
  EXPECT_EQ(got.first, "JOHN");
  EXPECT_EQ(got.last, "SMITH");
  EXPECT_EQ(got.minutes, 100);

  // Here 45 lies under the default bound and must come through unchanged, which shows that the
  // reader really takes the minutes from the file.
  const Outcome within = ReadFormat(format.code, format.fileName, format.build("ann", "lee", 45));
  EXPECT_EQ(within.first, "ANN");
  EXPECT_EQ(within.last, "LEE");
  EXPECT_EQ(within.minutes, 45);
}

TEST_P(EveryReader, MissingFileEndsWithItsMessageAndNothingForTheCaller) {
  const DropFormat& format = GetParam();
  DropRun r;
  RecordingPort port(&r.machine);
  port.Attach(r.run);
  // The same file lies in a folder where the reader does not look, so a reader that searched
  // further than its own place would find it and fail this test.
  r.machine.WriteFile("elsewhere/" + format.fileName, format.build("john", "smith", 45));

  EXPECT_EQ(r.Read(format.code), 0);
  EXPECT_EQ(r.machine.delays(), std::vector<std::uint32_t>{2000});
  // The four bells are the two pairs DropFileFatal rings around its message.
  EXPECT_EQ(r.machine.screen().bellCount(), 4u);
  // The row moves on only when there is an opening line, so one set of checks fits both kinds of
  // reader.
  int row = 1;
  if (!format.openingLine.empty()) {
    EXPECT_EQ(r.machine.Row(row++), format.openingLine);
  }
  EXPECT_EQ(r.machine.Row(row++), "ERROR: " + format.missingMessage);
  EXPECT_EQ(r.machine.Row(row), "");
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(port.calls.empty());
}

TEST_P(EveryReader, FindsItsFileWhateverTheCaseOfTheName) {
  const DropFormat& format = GetParam();
  std::string lower = format.fileName;
  // The cast to unsigned char is needed because tolower and toupper are undefined for negative
  // values, which a plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string upper = format.fileName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string bytes = format.build("john", "smith", 45);
  for (const std::string& name : {lower, upper}) {
    const Outcome got = ReadFormat(format.code, name, bytes);
    EXPECT_EQ(got.first, "JOHN") << name;
    EXPECT_EQ(got.minutes, 45) << name;
  }
}

TEST_P(EveryReader, ReadsAFileTheDoorMayOnlyRead) {
  const DropFormat& format = GetParam();
  // A reader that asked for write access as well would fail to open its file on a read-only mount
  // and end the program, which ReadFormat reports as a failure.
  const Outcome got =
      ReadFormat(format.code, format.fileName, format.build("john", "smith", 45),
                 [](DropRun& r) { r.machine.scratchFiles().set_readOnlyMount(true); });
  EXPECT_EQ(got.first, "JOHN");
  EXPECT_EQ(got.minutes, 45);
}

// A text drop file cut after any line reads as if the missing lines were empty.
class EveryTextReader : public ::testing::TestWithParam<DropFormat> {};

// The lines a reader reads, with the ones after the first n empty.
std::vector<std::string> EmptyAfter(const DropFormat& format, int n) {
  std::vector<std::string> lines = FirstLines(format.typical, format.linesRead);
  // Padding to linesRead keeps the loop below inside the vector even if the typical file is
  // shorter than what the reader asks for. With n = 3 the first line emptied is lines[3], the
  // fourth.
  lines.resize(format.linesRead);
  for (int i = n; i < format.linesRead; ++i) lines[i].clear();
  return lines;
}

TEST_P(EveryTextReader, FileCutAfterAnyLineReadsTheMissingLinesAsEmpty) {
  const DropFormat& format = GetParam();
  // The range includes both ends: 0 is an empty file and linesRead is one with nothing missing. A
  // reader that stopped at the end of the file, or kept the previous line's text, would differ
  // from the expected outcome, which comes from a file of full length.
  for (int n = 0; n <= format.linesRead; ++n) {
    const Outcome expected =
        ReadFormat(format.code, format.fileName, DosLines(EmptyAfter(format, n)));
    for (bool ctrlZ : {false, true}) {
      EXPECT_EQ(
          ReadFormat(format.code, format.fileName, DosLines(FirstLines(format.typical, n), ctrlZ)),
          expected)
          << "cut after line " << n << (ctrlZ ? " with Ctrl-Z" : "");
    }
    EXPECT_EQ(ReadFormat(format.code, format.fileName, UnixLines(FirstLines(format.typical, n))),
              expected)
        << "cut after line " << n << ", Unix line ends";
  }
}

TEST_P(EveryTextReader, LineEndsAndEndMarkDoNotChangeTheResult) {
  const DropFormat& format = GetParam();
  const Outcome dos = ReadFormat(format.code, format.fileName, DosLines(format.typical));
  EXPECT_EQ(ReadFormat(format.code, format.fileName, DosLines(format.typical, true)), dos);
  EXPECT_EQ(ReadFormat(format.code, format.fileName, UnixLines(format.typical)), dos);
  // A Ctrl-Z in the middle ends the file there.
  std::string cut = DosLines(FirstLines(format.typical, 3), true) + DosLines(format.typical);
  // A complete typical file follows the Ctrl-Z, so reading past the mark would bring back the
  // values of the later lines.
  EXPECT_EQ(ReadFormat(format.code, format.fileName, cut),
            ReadFormat(format.code, format.fileName, DosLines(FirstLines(format.typical, 3))));
  // Lines after the last one read are never looked at.
  std::vector<std::string> longer = FirstLines(format.typical, format.linesRead);
  // The padding puts the junk added below right after the last line read; without it, a short
  // typical file would have the junk on lines the reader does use.
  longer.resize(format.linesRead);
  const Outcome exact = ReadFormat(format.code, format.fileName, DosLines(longer));
  longer.insert(longer.end(), {std::string(5000, '\xFF'), "GR", "TRUE", std::string(3, '\0')});
  EXPECT_EQ(ReadFormat(format.code, format.fileName, DosLines(longer)), exact);
}

TEST_P(EveryTextReader, LongLinesAreCutAt255AndTheNextLinesStayInPlace) {
  const DropFormat& format = GetParam();
  std::string words;
  while (words.size() < 5000) words += "JOHN SMITH 1200 ";
  // 256 is the first length over the limit and 5000 lies far beyond it. In the repeated words the
  // cut at 255 falls after 15 full groups of 16 characters and the 15 of "JOHN SMITH 1200", so it
  // drops just a trailing blank.
  const std::string variants[] = {std::string(256, '9'), std::string(5000, '7'), words,
                                  std::string(5000, ' ')};
  for (int k = 1; k <= format.linesRead; ++k) {
    for (const std::string& line : variants) {
      // The expected outcome comes from a line the test itself cut to 255. The reader must skip
      // the rest of the long line up to its end; otherwise character 256 would begin the next line
      // and shift all that follow.
      const Outcome cut = ReadFormat(format.code, format.fileName,
                                     DosLines(With(format.typical, {{k, line.substr(0, 255)}})));
      EXPECT_EQ(
          ReadFormat(format.code, format.fileName, DosLines(With(format.typical, {{k, line}}))),
          cut)
          << "line " << k << " of " << line.size() << " bytes";
    }
  }
}

// Run under the sanitizers, this shows the readers stay inside their texts.
TEST_P(EveryTextReader, NulAndHighBytesOnAnyLineAreReadWithoutHarm) {
  const DropFormat& format = GetParam();
  // The explicit length is needed because a string made from the bare literal would end at the
  // first NUL and be empty.
  const std::string odd("\0\x80\xFF\xE1 \0 9\xFFz", 11);
  for (int k = 1; k <= format.linesRead; ++k) {
    const Outcome got =
        ReadFormat(format.code, format.fileName, DosLines(With(format.typical, {{k, odd}})));
    // Names come out in capitals, so a small z would mean that the conversion stopped at a NUL or
    // a high byte before it.
    EXPECT_EQ(got.first.find('z'), std::string::npos) << "line " << k;
    EXPECT_EQ(got.last.find('z'), std::string::npos) << "line " << k;
  }
  const Outcome nulFirst =
      ReadFormat(format.code, format.fileName, std::string(1, '\0') + DosLines(format.typical));
  // No exact outcome is asked for here, just that the minutes respect the default bound of 999.
  EXPECT_LE(nulFirst.minutes, 999);
}

// GoogleTest wants test names that are unique and made of plain letters and digits, so the numeric
// code is used. Two rows with the same code would clash.
INSTANTIATE_TEST_SUITE_P(TextFormats, EveryTextReader, ::testing::ValuesIn(TextDropFormats()),
                         [](const ::testing::TestParamInfo<DropFormat>& info) {
                           return "Code" + std::to_string(static_cast<int>(info.param.code));
                         });

std::string FormatName(const ::testing::TestParamInfo<DropFormat>& info) {
  return "Code" + std::to_string(static_cast<int>(info.param.code));
}

// This table also holds the binary PCBOARD.SYS formats, which the line-based tests above cannot
// take.
INSTANTIATE_TEST_SUITE_P(AllFormats, EveryReader, ::testing::ValuesIn(AllDropFormats()),
                         FormatName);

}  // namespace
}  // namespace quorvix::testing
