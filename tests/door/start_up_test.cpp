#include "door/start_up.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/detection.h"
#include "dropfiles/drop_file_fixture.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_machine.h"
#include "fakes/recording_port.h"
#include "platform/pc/pc_board.h"
#include "run.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"

namespace quorvix::testing {
namespace {

// The first row at or after `from` that reads `text`, or 0.
int RowOf(FakeMachine& machine, const std::string& text, int from = 1) {
  for (int row = from; row <= 25; ++row) {
    if (machine.Row(row) == text) return row;
  }
  return 0;
}

// A machine with a configuration file and a DOOR.SYS for a remote caller, and
// the run after the load-time initialisations; a line is wired behind COM
// port `wired` (0: none).
struct StartUp {
  explicit StartUp(const std::string& config, int wired = 2) {
    machine.SetEnv("RA", "C:\\");
    machine.WriteFile("quorvix.ctl", config);
    machine.WriteFile("DOOR.SYS", DosLines(TypicalDoorSys()));
    if (wired != 0) machine.WireLine(wired);  // DOOR.SYS names COM2
    run.serial.StandIn(&port);
    run.serial.uart().UartInit();
    run.serial.PortSwitchInit();
    SupportInit(run);
  }
  int Start() {
    return machine.RunToEnd([this] { DoorStartUp(run, "C:\\quorvix.ctl"); });
  }
  FakeMachine machine;
  quorvix::Run run{machine};
  RecordingPort port{&machine};
};

TEST(DoorStartUp, RemoteSessionOpensThePortAndAsksForRip) {
  StartUp start("BBSTYPE DOORSYS\r\nLOCKBAUD 38400\r\nPORT2 3E8 5\r\n");
  start.machine.WireLine(3);  // the UART at 3E8h is COM3's: port 2 is served through its line
  EXPECT_EQ(start.Start(), -1);
  const DoorSession& s = start.run.session;
  EXPECT_FALSE(s.localMode);
  EXPECT_TRUE(s.portInUse);
  EXPECT_EQ(start.port.calls, (std::vector<std::string>{"Open 2", "SetSpeed 38400"}));
  EXPECT_EQ(start.run.serial.uart().uartBase()[1], 0x3E8);
  EXPECT_EQ(start.run.serial.uart().uartIrq()[1], 5);
  EXPECT_EQ(s.userFirstName, "JOHN");
  EXPECT_EQ(s.graphicsMode, GraphicsMode::kAnsiColour);
  // The RIP query, then (graphics mode 3) only the status background: the
  // foreground already is the remembered 7.
  EXPECT_EQ(start.port.sent.substr(0, 12), "\x1b[0;30m\r\n\x1b[!");
  std::size_t background = start.port.sent.find("\x1b[44m");
  ASSERT_NE(background, std::string::npos);
  // Then the multitasker report in green, back to 7 on 0.
  EXPECT_EQ(start.port.sent.substr(background + 5), "\x1b[32;40m\x1b[0m");
  EXPECT_EQ(s.currentFore, 7);
  EXPECT_EQ(s.currentBack, 0);
  EXPECT_EQ(start.run.surroundings.multitasker, kDos5);
  EXPECT_EQ(start.machine.screen().windowBottom(), 24);
  // The door's handler is the one in force, and it hands over to the one before it.
  bool previousRan = false;
  start.run.session.savedExitProc = [&] { previousRan = true; };
  EXPECT_EQ(start.machine.RunToEnd([&] { start.machine.Halt(0); }), 0);
  EXPECT_TRUE(previousRan);
  EXPECT_EQ(start.port.calls.back(), "Close 2");
}

// Whatever the fields held before, the start-up gives them their session values.
TEST(DoorStartUp, SetsTheSessionDefaults) {
  StartUp start("BBSTYPE DOORSYS\r\n");
  DoorSession& s = start.run.session;
  s.useDigi = true;
  s.localAnsiOn = true;
  s.statusRow = 12;
  s.keyWaitTicks = 77;
  s.helpLineShown = true;
  s.inChat = true;
  s.ripRequested = 4;
  s.typeAhead = "left over";
  s.statusRedraw = false;
  s.timeLimitOn = false;
  s.addedMinutes = -15;
  s.timeLimitMargin = 9;
  s.typeAheadOn = false;
  s.defaultFore = 3;
  s.defaultBack = 5;
  start.machine.SetTime(13, 45, 30);
  EXPECT_EQ(start.Start(), -1);
  EXPECT_FALSE(s.useDigi);
  EXPECT_FALSE(s.useFossil);
  EXPECT_FALSE(s.localAnsiOn);
  EXPECT_EQ(s.statusRow, 25);
  EXPECT_EQ(s.keyWaitTicks, 0);
  EXPECT_FALSE(s.helpLineShown);
  EXPECT_FALSE(s.inChat);
  EXPECT_EQ(s.ripRequested, 0);
  EXPECT_TRUE(s.typeAhead.empty());
  EXPECT_TRUE(s.statusRedraw);
  EXPECT_TRUE(s.timeLimitOn);
  EXPECT_EQ(s.addedMinutes, 0);
  EXPECT_EQ(s.timeLimitMargin, 1);
  EXPECT_TRUE(s.typeAheadOn);
  EXPECT_EQ(s.defaultFore, 7);
  EXPECT_EQ(s.defaultBack, 0);
  EXPECT_EQ(s.savedVideoMode, 3);
  // The clock as the drop file is about to be read, before the RIP query waits.
  EXPECT_EQ(s.startHour, 13);
  EXPECT_EQ(s.startMinute, 45);
  EXPECT_EQ(s.startSecond, 30);
  EXPECT_NE(RowOf(start.machine, "Dos 5.0+ Detected"), 0);
}

// Only a local session takes the RIP switch; a drop file's RIP needs no query.
TEST(DoorStartUp, RipBySwitchDropFileOrQuery) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;
    std::string graphics;  // DOOR.SYS line 20
    bool queried;
    GraphicsMode mode;
  };
  using enum GraphicsMode;
  for (const Case& c : {
           Case{"remote, ANSI", "BBSTYPE DOORSYS\r\n", {}, "GR", true, kAnsiColour},
           Case{
               "remote ignores the switch", "BBSTYPE DOORSYS\r\n", {"/R"}, "GR", true, kAnsiColour},
           Case{"remote, RIP from the drop file", "BBSTYPE DOORSYS\r\n", {}, "RIP", false, kRip},
           Case{"remote, plain text", "BBSTYPE DOORSYS\r\n", {}, "NG", true, kPlainText},
       }) {
    SCOPED_TRACE(c.name);
    StartUp start(c.config);
    start.machine.WriteFile("DOOR.SYS", DosLines(With(TypicalDoorSys(), {{20, c.graphics}})));
    start.machine.SetArguments(c.arguments);
    EXPECT_EQ(start.Start(), -1);
    EXPECT_EQ(start.port.sent.find("\x1b[!") != std::string::npos, c.queried);
    EXPECT_EQ(start.run.session.graphicsMode, c.mode);
  }
}

// The status colours of the configuration survive the defaults and, in ANSI
// only, are the caller's first colours.
TEST(DoorStartUp, ConfiguredStatusColoursAreTheFirstAnsiColours) {
  for (const std::string& graphics : {std::string("GR"), std::string("NG")}) {
    SCOPED_TRACE(graphics);
    StartUp start("BBSTYPE DOORSYS\r\nSTATFORE 14\r\nSTATBACK 4\r\n");
    start.machine.WriteFile("DOOR.SYS", DosLines(With(TypicalDoorSys(), {{20, graphics}})));
    EXPECT_EQ(start.Start(), -1);
    EXPECT_EQ(start.run.session.statusFore, 14);
    EXPECT_EQ(start.run.session.statusBack, 4);
    const bool sent = start.port.sent.find("\x1b[1;33m\x1b[41m") != std::string::npos;
    EXPECT_EQ(sent, graphics == "GR");
  }
}

TEST(DoorStartUp, PortThatWillNotOpenEndsWithTheDriversMessage) {
  struct Case {
    const char* driverLine;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"FOSSIL\r\n",
                {"Fossil was not initialized properly! You should change to INTERNAL",
                 "communications routines."}},
           Case{"DIGI\r\n", {"DigiDriver was not initialized properly!"}},
           Case{"", {}},
       }) {
    StartUp start("BBSTYPE DOORSYS\r\n" + std::string(c.driverLine));
    start.port.openResult = false;
    EXPECT_EQ(start.Start(), 0);
    EXPECT_EQ(start.machine.delays().back(), 3000u);
    EXPECT_TRUE(start.port.sent.empty());  // nothing reaches the caller
    // The messages follow an empty line, one below the other.
    int row = c.lines.empty() ? 0 : RowOf(start.machine, c.lines[0]);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(start.machine.Row(row + static_cast<int>(i)), c.lines[i]) << c.driverLine;
    }
    if (row > 0) {
      EXPECT_EQ(start.machine.Row(row - 1), "");
    }
    // The same lines go to the machine as start-up errors (standard error when headless).
    EXPECT_EQ(start.machine.sysopReports(), c.lines) << c.driverLine;
  }
}

// The door's own driver reaches port 2 through the UART its PORT2 line names,
// and so through that UART's COM port's line; an address where no UART sits
// keeps the port's own line. The FOSSIL and the DigiBoard ignore PORT lines.
TEST(DoorStartUp, ThePortLineDecidesWhichComPortsLineTheInternalDriverNeeds) {
  struct Case {
    const char* config;
    int wired;
    const char* problem;  // nullptr: the session runs
  };
  const Case cases[] = {
      {"PORT2 3E8 4\r\n", 3, nullptr},
      {"PORT2 3E8 4\r\n", 2, "nothing is wired behind COM3"},
      {"PORT2 2F8 3\r\n", 2, nullptr},
      {"", 3, "nothing is wired behind COM2"},
      {"PORT2 3F8 4\r\nPORT1 2F8 3\r\n", 1, nullptr},
      {"PORT2 3E0 4\r\n", 2, nullptr},
      {"PORT2 3E0 4\r\n", 0, "nothing is wired behind COM2"},
      {"PORT2 3E9 4\r\n", 3, "nothing is wired behind COM2"},
      {"FOSSIL\r\nPORT2 3E8 4\r\n", 3, "nothing is wired behind COM2"},
      {"FOSSIL\r\nPORT2 3E8 4\r\n", 2, nullptr},
      {"DIGI\r\nPORT2 3E8 4\r\n", 3, "nothing is wired behind COM2"},
      {"DIGI\r\nPORT2 3E8 4\r\n", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + " COM" + std::to_string(c.wired) + " wired");
    StartUp start("BBSTYPE DOORSYS\r\n" + std::string(c.config), c.wired);
    if (c.problem == nullptr) {
      EXPECT_EQ(start.Start(), -1);
      EXPECT_TRUE(start.machine.sysopReports().empty());
    } else {
      EXPECT_EQ(start.Start(), 0);
      ASSERT_FALSE(start.machine.sysopReports().empty());
      EXPECT_EQ(start.machine.sysopReports().back(), c.problem);
    }
  }
}

TEST(DoorStartUp, LocalSessionWithRipSwitchSendsNothing) {
  StartUp start("BBSTYPE LOCAL\r\n");
  start.run.session.portInUse = true;  // set by the start-up, whatever it was
  start.machine.SetArguments({"/R", "/W"});
  start.machine.PushKeys("mary ann smith\r");
  EXPECT_EQ(start.Start(), -1);
  const DoorSession& s = start.run.session;
  EXPECT_TRUE(s.localMode);
  EXPECT_EQ(s.graphicsMode, GraphicsMode::kRip);
  EXPECT_FALSE(s.portInUse);
  EXPECT_TRUE(start.port.calls.empty());
  EXPECT_TRUE(start.port.sent.empty());
  EXPECT_EQ(s.userLastName, "ANNSMITH");
  // With /W the detected "DOS 5 with network" stays.
  EXPECT_EQ(start.run.surroundings.multitasker, kDos5Network);
  EXPECT_NE(RowOf(start.machine, "Dos 5.0 with Network Detected"), 0);
}

// The same start-up over the PC's resident FOSSIL: the test wires the line.
struct FossilStartUp {
  explicit FossilStartUp(const std::string& config) {
    machine.SetEnv("RA", "C:\\");
    machine.WriteFile("quorvix.ctl", "BBSTYPE DOORSYS\r\n" + config);
    machine.WriteFile("DOOR.SYS", DosLines(TypicalDoorSys()));  // COM2, 19200
    run.serial.uart().UartInit();
    run.serial.PortSwitchInit();
    SupportInit(run);
  }
  int Start() {
    return machine.RunToEnd([this] { DoorStartUp(run, "C:\\quorvix.ctl"); });
  }
  // The INT 14h calls so far, as "AH/DX".
  std::vector<std::string> SerialCalls() const {
    std::vector<std::string> calls;
    char text[16];
    for (const FakeMachine::InterruptCall& call : machine.interrupts()) {
      if (call.number != 0x14) continue;
      std::snprintf(text, sizeof text, "%02X/%d", call.in.ah(), call.in.dx);
      calls.push_back(text);
    }
    return calls;
  }
  // Whether a function was ever asked for.
  bool Issued(const std::string& function) const {
    for (const std::string& call : SerialCalls()) {
      if (call.substr(0, 2) == function) return true;
    }
    return false;
  }
  // `count` local rows from row `first` on.
  std::vector<std::string> RowsFrom(int first, std::size_t count) const {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < count; ++i)
      rows.push_back(machine.Row(first + static_cast<int>(i)));
    return rows;
  }
  FakeMachine machine;
  quorvix::Run run{machine};
};

const std::string kFossilFailed =
    "Fossil was not initialized properly! You should change to INTERNAL";
const std::string kFossilFailed2 = "communications routines.";

// No line behind the session's COM port: the port-failure path with one more
// line that says so, whatever the driver, also with XFOSSIL, whose open counts
// as done.
TEST(DoorStartUp, AComPortWithoutALineEndsThroughThePortFailure) {
  struct Case {
    std::string driverLine;
    std::vector<std::string> lines;
  };
  const std::string problem = "nothing is wired behind COM2";
  for (const Case& c : {Case{"FOSSIL\r\n", {"", kFossilFailed, kFossilFailed2, problem}},
                        Case{"XFOSSIL\r\n", {"", kFossilFailed, kFossilFailed2, problem}},
                        Case{"", {"", problem}}}) {
    SCOPED_TRACE(c.driverLine);
    FossilStartUp start(c.driverLine);
    EXPECT_EQ(start.Start(), 0);
    EXPECT_EQ(start.machine.delays().back(), 3000u);
    int row = RowOf(start.machine, c.lines[1]);
    ASSERT_GT(row, 1);
    EXPECT_EQ(start.RowsFrom(row - 1, c.lines.size() + 1), [&] {
      std::vector<std::string> rows = c.lines;
      rows.push_back("");  // nothing more
      return rows;
    }());
    if (c.driverLine == "XFOSSIL\r\n") {
      EXPECT_FALSE(start.Issued("00") || start.Issued("04") || start.Issued("05"));
    }
  }
}

// A problem longer than a row is broken between words on the local screen,
// so that no row is filled to column 80 and no word is split; a word longer
// than a row is cut.
TEST(DoorStartUp, AProblemLongerThanARowBreaksBetweenWords) {
  struct Case {
    std::string problem;
    std::vector<std::string> lines;
  };
  const std::string path = "/srv/bbs/" + std::string(50, 'p');
  const std::string word(90, 'w');
  for (const Case& c : {Case{"DOOR_COM2: cannot connect to " + path + ": Connection refused",
                             {"DOOR_COM2: cannot connect to", path + ": Connection refused"}},
                        Case{std::string(79, 'x'), {std::string(79, 'x')}},
                        Case{word + " end", {word.substr(0, 79), word.substr(79) + " end"}}}) {
    SCOPED_TRACE(c.problem);
    FossilStartUp start("");
    start.machine.SetComLineProblem(2, c.problem);
    EXPECT_EQ(start.Start(), 0);
    int row = RowOf(start.machine, c.lines[0]);
    ASSERT_GT(row, 1);
    std::vector<std::string> rows = c.lines;
    rows.push_back("");  // nothing more
    EXPECT_EQ(start.RowsFrom(row, rows.size()), rows);
    EXPECT_EQ(start.machine.sysopReports().back(), c.problem);  // the log gets it whole
  }
}

// Without a resident FOSSIL the door's own failure message shows; an unknown
// DOOR_INT14 adds a line that says so.
TEST(DoorStartUp, DoorInt14DecidesWhetherAFossilAnswers) {
  struct Case {
    const char* value;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{"none", {"", kFossilFailed, kFossilFailed2, ""}},
                        Case{"digi", {"", kFossilFailed, kFossilFailed2, ""}},
                        Case{"fosil",
                             {"", kFossilFailed, kFossilFailed2,
                              "DOOR_INT14=fosil is none of auto, fossil, digi and none"}}}) {
    SCOPED_TRACE(c.value);
    FossilStartUp start("FOSSIL\r\n");
    start.machine.WireLine(2);
    start.machine.SetEnv("DOOR_INT14", c.value);
    EXPECT_EQ(start.Start(), 0);
    int row = RowOf(start.machine, kFossilFailed);
    ASSERT_GT(row, 1);
    EXPECT_EQ(start.RowsFrom(row - 1, c.lines.size()), c.lines);
    EXPECT_EQ(start.machine.delays().back(), 3000u);
  }
}

// With DIGI, auto loads the resident DigiDriver: its information text stands
// under the multitasker line. A PC whose INT 14h holds no DigiDriver (none, or
// a FOSSIL) refuses the open, and the door shows its own message.
TEST(DoorStartUp, DoorInt14DecidesWhetherADigiDriverAnswers) {
  const std::string kDigiFailed = "DigiDriver was not initialized properly!";
  for (const char* value : {"auto", "digi", "none", "fossil"}) {
    SCOPED_TRACE(value);
    FossilStartUp start("DIGI\r\n");
    start.machine.WireLine(2);
    start.machine.SetEnv("DOOR_INT14", value);
    const bool answers = std::string(value) == "auto" || std::string(value) == "digi";
    EXPECT_EQ(start.Start(), answers ? -1 : 0);
    EXPECT_EQ(start.run.serial.portOpenOk, answers);
    if (answers) {
      const int report = RowOf(start.machine, "Dos 5.0+ Detected");
      ASSERT_GT(report, 0);
      EXPECT_EQ(start.machine.Row(report + 1), "QVDIGI Version[215] : PC/Xi4");
    } else {
      const int row = RowOf(start.machine, kDigiFailed);
      ASSERT_GT(row, 1);
      EXPECT_EQ(start.RowsFrom(row - 1, 3), (std::vector<std::string>{"", kDigiFailed, ""}));
      EXPECT_EQ(start.machine.delays().back(), 3000u);
    }
  }
}

// A FOSSIL session: the ident text from the first port, release and init of
// COM2, its speed, and at the end the flush and the release.
TEST(DoorStartUp, AFossilSessionOverTheResident) {
  FossilStartUp start("FOSSIL\r\n");
  ScriptedLine& line = start.machine.WireLine(2);
  EXPECT_EQ(start.Start(), -1);
  EXPECT_TRUE(start.run.serial.portOpenOk);
  const std::vector<std::string> calls = start.SerialCalls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"1B/0", "05/1", "04/1", "00/1"}));
  EXPECT_EQ(line.speeds, (std::vector<std::uint32_t>{19200}));
  // The RIP query reached the caller; the ident text stands under the multitasker line.
  EXPECT_EQ(line.sent.substr(0, 12), "\x1b[0;30m\r\n\x1b[!");
  const int report = RowOf(start.machine, "Dos 5.0+ Detected");
  ASSERT_GT(report, 0);
  EXPECT_EQ(start.machine.Row(report + 1), FossilResident::kIdent);

  EXPECT_EQ(start.machine.RunToEnd([&] { start.machine.Halt(0); }), 0);
  const std::vector<std::string> end = start.SerialCalls();
  EXPECT_EQ(end[end.size() - 2], "08/1");
  EXPECT_EQ(end.back(), "05/1");
}

// XFOSSIL: the BBS left the FOSSIL set up. The door purges both buffers and
// never sets the speed, initialises or releases, a BNU FOSSIL included.
TEST(DoorStartUp, XfossilNeverInitialisesSetsTheSpeedOrReleases) {
  for (const std::string& ident : {std::string(FossilResident::kIdent), std::string("BNU 1.70")}) {
    SCOPED_TRACE(ident);
    FossilStartUp start("XFOSSIL\r\nLOCKBAUD 57600\r\n");
    start.machine.WireLine(2).PushInput("typed at the BBS");
    start.machine.board().fossil().SetIdent(ident);
    EXPECT_EQ(start.Start(), -1);
    EXPECT_EQ(start.run.serial.fossil().fossilIsBnu, ident != FossilResident::kIdent);
    const std::vector<std::string> calls = start.SerialCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"1B/0", "09/1", "0A/1"}));
    EXPECT_EQ(start.machine.RunToEnd([&] { start.machine.Halt(0); }), 0);
    EXPECT_EQ(start.SerialCalls().back(), "08/1");
    EXPECT_FALSE(start.Issued("00") || start.Issued("04") || start.Issued("05"));
    // The purged keys were no RIP answer.
    EXPECT_EQ(start.run.session.graphicsMode, GraphicsMode::kAnsiColour);
  }
}

// The caller's terminal answers the RIP query over the line: it is seen in
// the short pauses of the wait, not only at the wait's end.
TEST(DoorStartUp, ARipAnswerComesInOverTheFossil) {
  FossilStartUp start("FOSSIL\r\n");
  ScriptedLine& line = start.machine.WireLine(2);
  line.PushInputAt(start.machine.nowMs() + 300, "RIPSCRIP015400");
  const std::uint64_t begin = start.machine.nowMs();
  EXPECT_EQ(start.Start(), -1);
  EXPECT_EQ(start.run.session.graphicsMode, GraphicsMode::kRip);
  EXPECT_NE(RowOf(start.machine, "Rip Detected"), 0);
  // 222 ms, then 2 ms pauses until the answer is in: far less than the full wait.
  EXPECT_LT(start.machine.nowMs() - begin, 400u);
}

// A local session on a machine without a local keyboard would wait for ever
// for a key that cannot come: it ends before any key wait, with exit code 0
// and the reason as a start-up error. A remote session needs no keyboard.
TEST(DoorStartUp, ALocalSessionWithoutALocalKeyboardEndsAtOnce) {
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> arguments;
    std::vector<std::string> doorSys;
    bool ends;
  };
  const std::string kMessage =
      "ERROR: A local session needs the sysop's terminal, and there is none.";
  const Case cases[] = {
      {"local log-on", "BBSTYPE LOCAL\r\n", {}, TypicalDoorSys(), true},
      {"log-on switch", "BBSTYPE DOORSYS\r\n", {"/L"}, TypicalDoorSys(), true},
      {"maintenance run", "BBSTYPE DOORSYS\r\n", {"/F"}, TypicalDoorSys(), true},
      {"local drop file", "BBSTYPE DOORSYS\r\n", {}, With(TypicalDoorSys(), {{1, "COM0:"}}), true},
      {"remote caller", "BBSTYPE DOORSYS\r\n", {}, TypicalDoorSys(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartUp start(c.config);
    start.machine.WriteFile("DOOR.SYS", DosLines(c.doorSys));
    start.machine.SetArguments(c.arguments);
    start.machine.set_hasLocalKeyboard(false);
    // No key is scripted: a key wait would fail the test.
    EXPECT_EQ(start.Start(), c.ends ? 0 : -1);
    if (c.ends) {
      EXPECT_EQ(start.machine.sysopReports(), std::vector<std::string>{kMessage});
      EXPECT_NE(RowOf(start.machine, kMessage), 0);
      EXPECT_TRUE(start.machine.delays().empty()) << "it ends at once";
      EXPECT_EQ(
          RowOf(start.machine, "Please enter your name below (or leave blank for ORVAN TELSKI):"),
          0);
      EXPECT_FALSE(start.run.session.portInUse) << "no port opened";
    } else {
      EXPECT_TRUE(start.machine.sysopReports().empty());
      EXPECT_TRUE(start.run.session.portInUse);
    }
  }
}

// Every field DoorFixture sets by hand, as text, so that the fixture can be
// held against what the start-up really leaves.
struct FixtureField {
  const char* name;
  std::string (*value)(const Run&);
  // Where the fixture means to differ, the start-up's own value; the reason
  // stands by the entry, and the value must go once the two agree.
  const char* startUpValue = nullptr;
};

std::string Flag(bool on) {
  return on ? "true" : "false";
}

template <typename Table>
std::string List(const Table& values) {
  std::string text;
  for (auto v : values) text += std::to_string(v) + " ";
  return text;
}

const FixtureField kFixtureFields[] = {
    {"userFirstName", [](const Run& r) { return r.session.userFirstName.str(); }},
    {"userLastName", [](const Run& r) { return r.session.userLastName.str(); }},
    {"sysopFirstName", [](const Run& r) { return r.session.sysopFirstName.str(); }},
    {"sysopLastName", [](const Run& r) { return r.session.sysopLastName.str(); }},
    {"nodeNumber", [](const Run& r) { return std::to_string(r.session.nodeNumber); }},
    {"bbsType", [](const Run& r) { return std::to_string(static_cast<int>(r.session.bbsType)); }},
    {"minutesLeft", [](const Run& r) { return std::to_string(r.session.minutesLeft); }},
    {"maxTime", [](const Run& r) { return std::to_string(r.session.maxTime); }},
    {"timeLimitOn", [](const Run& r) { return Flag(r.session.timeLimitOn); }},
    {"timeLimitMargin", [](const Run& r) { return std::to_string(r.session.timeLimitMargin); }},
    // The main line turns the status line off once the text lines are
    // loaded, before the list: the fixture starts from there.
    {"statusLineOn", [](const Run& r) { return Flag(r.session.statusLineOn); }, "true"},
    {"statusRedraw", [](const Run& r) { return Flag(r.session.statusRedraw); }},
    {"localMode", [](const Run& r) { return Flag(r.session.localMode); }},
    {"portAddress", [](const Run& r) { return List(r.session.portAddress); }},
    {"portIrq", [](const Run& r) { return List(r.session.portIrq); }},
    {"graphicsMode",
     [](const Run& r) { return std::to_string(static_cast<int>(r.session.graphicsMode)); }},
    {"currentFore", [](const Run& r) { return std::to_string(r.session.currentFore); }},
    {"defaultFore", [](const Run& r) { return std::to_string(r.session.defaultFore); }},
    {"statusFore", [](const Run& r) { return std::to_string(r.session.statusFore); }},
    {"statusBack", [](const Run& r) { return std::to_string(r.session.statusBack); }},
    {"localColour", [](const Run& r) { return Flag(r.session.localColour); }},
    {"localFore", [](const Run& r) { return std::to_string(r.session.localFore); }},
    {"statusRow", [](const Run& r) { return std::to_string(r.session.statusRow); }},
    {"savedVideoMode", [](const Run& r) { return std::to_string(r.session.savedVideoMode); }},
    {"typeAheadOn", [](const Run& r) { return Flag(r.session.typeAheadOn); }},
    {"serial.portDriver",
     [](const Run& r) { return std::to_string(PortDriverNumber(r.serial.portDriver())); }},
    {"serial.portNumber", [](const Run& r) { return std::to_string(r.serial.portNumber); }},
    {"window",
     [](const Run& r) {
       const TextScreen& screen = r.machine.screen();
       return List(std::vector<int>{screen.windowLeft(), screen.windowTop(), screen.windowRight(),
                                    screen.windowBottom()});
     }},
};

// The fixture stands for a local log-on of John Smith, so the real start-up
// runs one, after the load-time initialisations, and each field is compared.
TEST(DoorStartUp, LeavesTheSessionDoorFixtureStartsFrom) {
  StartUp start("BBSTYPE LOCAL\r\n");
  start.machine.PushKeys("John Smith\r");
  ASSERT_EQ(start.Start(), -1);
  DoorFixture fixture;
  for (const FixtureField& field : kFixtureFields) {
    if (field.startUpValue == nullptr) {
      EXPECT_EQ(field.value(fixture.run), field.value(start.run)) << field.name;
    } else {
      EXPECT_EQ(field.value(start.run), field.startUpValue) << field.name;
      EXPECT_NE(field.value(fixture.run), field.startUpValue) << field.name;
    }
  }
}

}  // namespace
}  // namespace quorvix::testing
