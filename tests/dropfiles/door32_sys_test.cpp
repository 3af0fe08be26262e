// DOOR32.SYS: the comm type that makes the session local or remote, the
// handle that COM port 1 is bound to, the emulation and the node.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"

namespace quorvix::testing {
namespace {

// The sysop names are not taken from this file: they are the same after reading an empty one.
const Outcome kTypical{"JOHN", "SMITH", 45, 1, 19200, false, 3, 1, 0, false, "ORVAN", "TELSKI"};

// A local session has no line, so the port goes to 0 together with the flag.
void Local(Outcome& o) {
  o.local = true;
  o.comPort = 0;
}

TEST(ReadDoor32Sys, LinesGiveTheCallerFields) {
  // The mode is captured by value, because the returned function is called after this one has
  // finished and its parameter is gone.
  auto graphics = [](int mode) { return [mode](Outcome& o) { o.graphics = mode; }; };
  // Comm types 1 and 2 give a remote session on port 1; the other values tried here give a local
  // one. Numbers follow Pascal's form, so "$9600" is hexadecimal for 38400. Minutes keep 16 bits
  // with their sign, so 65537 becomes 1 and -5 stays; the node keeps 8 bits, so 260 becomes 4.
  CheckLineCases(BbsKind::kDoor32, "DOOR32.SYS", TypicalDoor32Sys(), kTypical,
                 {
                     {"comm type 0 is local", {{1, "0"}}, Local},
                     {"comm type 1 is a serial line on port 1", {{1, "1"}}, nullptr},
                     {"comm type 3 is no line the door knows", {{1, "3"}}, Local},
                     {"a negative comm type", {{1, "-1"}}, Local},
                     {"a comm type that is no number", {{1, "telnet"}}, Local},
                     {"a comm type with a blank", {{1, "2 "}}, Local},
                     {"speed 38400", {{3, "38400"}}, [](Outcome& o) { o.baud = 38400; }},
                     {"speed 0 stays remote", {{3, "0"}}, [](Outcome& o) { o.baud = 0; }},
                     {"a speed in hexadecimal", {{3, "$9600"}}, [](Outcome& o) { o.baud = 38400; }},
                     {"small letters", {{6, "john smith"}}, nullptr},
                     {"three words",
                      {{6, "Ann Marie Smith"}},
                      [](Outcome& o) {
                        // The name splits at its first blank, and the second blank is dropped.
                        o.first = "ANN";
                        o.last = "MARIESMITH";
                      }},
                     {"one word",
                      {{6, "Cher"}},
                      [](Outcome& o) {
                        o.first = "CHER";
                        o.last = "";
                      }},
                     {"the handle line is not the name", {{7, "Someone Else"}}, nullptr},
                     {"negative minutes", {{9, "-5"}}, [](Outcome& o) { o.minutes = -5; }},
                     {"minutes keep 16 bits", {{9, "65537"}}, [](Outcome& o) { o.minutes = 1; }},
                     {"emulation 0 is plain text", {{10, "0"}}, graphics(1)},
                     {"emulation 2, Avatar, is ANSI", {{10, "2"}}, graphics(3)},
                     {"emulation 3 is RIP", {{10, "3"}}, graphics(5)},
                     {"emulation 4, full, is ANSI", {{10, "4"}}, graphics(3)},
                     {"emulation 5 is plain text", {{10, "5"}}, graphics(1)},
                     {"emulation -1 is plain text", {{10, "-1"}}, graphics(1)},
                     {"an emulation word is plain text", {{10, "ANSI"}}, graphics(1)},
                     {"node 3", {{11, "3"}}, [](Outcome& o) { o.node = 3; }},
                     {"node keeps 8 bits", {{11, "260"}}, [](Outcome& o) { o.node = 4; }},
                     {"no node line gives node 0", {{11, ""}}, [](Outcome& o) { o.node = 0; }},
                     {"unused lines", {{4, "X"}, {5, "0"}, {7, ""}, {8, "0"}}, nullptr},
                 });
}

TEST(ReadDoor32Sys, EmptyFileIsALocalPlainTextSessionOnNodeZero) {
  // A missing comm type reads as local and a missing emulation as plain text, the opposite of what
  // an empty CHAIN.TXT gives. The node becomes 0 as well.
  EXPECT_EQ(ReadFormat(BbsKind::kDoor32, "DOOR32.SYS", ""),
            (Outcome{"", "", 0, 0, 0, true, 1, 0, 0, false, "ORVAN", "TELSKI"}));
}

TEST(ReadDoor32Sys, ConfiguredPortAndLockedSpeedAreNotTheFilesBusiness) {
  const Outcome got =
      ReadFormat(BbsKind::kDoor32, "DOOR32.SYS", DosLines(TypicalDoor32Sys()), [](DropRun& r) {
        // Both values are set before the file is read. The port is then replaced by 1, as the
        // handle is bound to that port, while the locked speed is left alone.
        r.s.comPort = 3;
        r.s.lockedBaud = 57600;
      });
  EXPECT_EQ(got.comPort, 1);
  EXPECT_EQ(got.lockedBaud, 57600);
  // A local session also overrides the configured port: 3 becomes 0.
  const Outcome local =
      ReadFormat(BbsKind::kDoor32, "DOOR32.SYS", DosLines(With(TypicalDoor32Sys(), {{1, "0"}})),
                 [](DropRun& r) { r.s.comPort = 3; });
  EXPECT_EQ(local.comPort, 0);
}

// The line setting COM port 1 takes when DOOR_COM1 is unset: the handle as
// written, whether or not it is an open descriptor.
TEST(ReadDoor32Sys, BindsComPortOneToTheHandle) {
  // The binding is "fd:" and the text of the handle line without its outer blanks: "  12 " gives
  // "fd:12". The text is not judged here, so "socket" or an empty line passes through, and a local
  // session gives no binding.
  const struct {
    std::string what;
    std::vector<std::string> lines;
    std::string binding;
  } cases[] = {
      {"telnet", TypicalDoor32Sys(), "fd:5"},
      {"serial", With(TypicalDoor32Sys(), {{1, "1"}, {2, "7"}}), "fd:7"},
      {"LF line ends", TypicalDoor32Sys(), "fd:5"},
      {"local: no line", With(TypicalDoor32Sys(), {{1, "0"}}), ""},
      {"an unknown comm type: no line", With(TypicalDoor32Sys(), {{1, "9"}}), ""},
      {"descriptor 0", With(TypicalDoor32Sys(), {{2, "0"}}), "fd:0"},
      {"blanks around it", With(TypicalDoor32Sys(), {{2, "  12 "}}), "fd:12"},
      {"a large descriptor", With(TypicalDoor32Sys(), {{2, "1023"}}), "fd:1023"},
      {"out of range", With(TypicalDoor32Sys(), {{2, "99999999999"}}), "fd:99999999999"},
      {"negative", With(TypicalDoor32Sys(), {{2, "-1"}}), "fd:-1"},
      {"no number", With(TypicalDoor32Sys(), {{2, "socket"}}), "fd:socket"},
      {"hexadecimal is no descriptor", With(TypicalDoor32Sys(), {{2, "$10"}}), "fd:$10"},
      {"an empty handle line", With(TypicalDoor32Sys(), {{2, ""}}), "fd:"},
      {"the file ends after the comm type", {"2"}, "fd:"},
  };
  for (const auto& c : cases) {
    DropRun r;
    // The name of the case selects the line ends, so renaming that case would turn it into a
    // second test of DOS line ends.
    r.machine.WriteFile("door32.sys",
                        c.what == "LF line ends" ? UnixLines(c.lines) : DosLines(c.lines));
    ASSERT_EQ(r.Read(BbsKind::kDoor32), -1) << c.what;
    EXPECT_EQ(r.machine.ComLineDefault(1), c.binding) << c.what;
    // Only port 1 is bound; the defaults of ports 2 to 4 must stay empty.
    for (int n = 2; n <= 4; ++n) EXPECT_EQ(r.machine.ComLineDefault(n), "") << c.what << n;
  }
}

// Comm type 0 from BBSes whose callers are never local: a remote session on
// port 1 when DOOR_COM1 names a line (a door on standard input and output
// writes handle -1) or the handle is a connected socket the door was given.
TEST(ReadDoor32Sys, CommTypeZeroIsRemoteOnANamedLineOrAConnectedSocket) {
  // The handle is bound as written even when DOOR_COM1 made the session remote, so "stdio" with
  // handle -1 gives "fd:-1".
  const struct {
    std::string what;
    std::string doorCom1;  // empty: unset
    std::string handle;
    std::string socket;  // a handle the machine knows as a connected socket
    std::string commType;
    std::string binding;  // empty: a local session
  } cases[] = {
      {"DOOR_COM1=stdio, handle -1", "stdio", "-1", "", "0", "fd:-1"},
      {"DOOR_COM1 names a socket", "fd:6,telnet", "6", "", "0", "fd:6"},
      {"DOOR_COM1 names a device", "/dev/ttyS0", "0", "", "0", "fd:0"},
      {"a wrong DOOR_COM1 is for the port to judge", "bogus", "-1", "", "0", "fd:-1"},
      {"the caller's socket as the handle", "", "6", "6", "0", "fd:6"},
      {"blanks around the socket's handle", "", " 6 ", "6", "0", "fd:6"},
      {"no setting, handle -1", "", "-1", "", "0", ""},
      {"no setting, a handle that is no socket", "", "5", "6", "0", ""},
      {"a blank DOOR_COM1 names no line", "   ", "-1", "", "0", ""},
      {"a comm type that reads as 0", "stdio", "-1", "", "local", "fd:-1"},
      {"an unknown comm type stays local", "stdio", "6", "6", "3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DropRun r;
    if (!c.doorCom1.empty()) r.machine.SetEnv("DOOR_COM1", c.doorCom1);
    // The machine knows only this handle as a connected socket. In the case with socket 6 and
    // handle 5 the two differ, so the session stays local.
    if (!c.socket.empty()) r.machine.AddConnectedSocket(c.socket);
    // A word such as "local" reads as 0 and so gets the same treatment as "0". Type 3 is a number
    // of its own and stays local even with a named line and a connected socket.
    r.machine.WriteFile("DOOR32.SYS",
                        DosLines(With(TypicalDoor32Sys(), {{1, c.commType}, {2, c.handle}})));
    ASSERT_EQ(r.Read(BbsKind::kDoor32), -1);
    // One expected value drives three checks: an empty binding means a local session, port 0 and
    // no line, any other a remote session on port 1.
    EXPECT_EQ(r.s.localMode, c.binding.empty());
    EXPECT_EQ(r.s.comPort, c.binding.empty() ? 0 : 1);
    EXPECT_EQ(r.machine.ComLineDefault(1), c.binding);
  }
}

// The reader names the handle whatever DOOR_COM1 says: the host's choice of
// the line puts DOOR_COM1 first.
TEST(ReadDoor32Sys, BindsTheHandleEvenWhenDoorCom1IsSet) {
  DropRun r;
  r.machine.SetEnv("DOOR_COM1", "/dev/ttyS0");
  r.machine.WriteFile("DOOR32.SYS", DosLines(TypicalDoor32Sys()));
  ASSERT_EQ(r.Read(BbsKind::kDoor32), -1);
  EXPECT_EQ(r.machine.ComLineDefault(1), "fd:5");
  // Reading the file leaves the variable as it was, so the later choice between it and the handle
  // is still open.
  EXPECT_EQ(r.machine.GetEnv("DOOR_COM1"), "/dev/ttyS0");
}

TEST(ReadDoor32Sys, ShowsItsOpeningLineAndLooksInTheDropFileFolder) {
  DropRun r;
  r.s.dropFilePath = "C:\\NODE2\\";
  // A second file in the root carries another name, so reading the wrong one would show ANN. The
  // right one is found in NODE2 although its folder and name are in small letters.
  r.machine.WriteFile("DOOR32.SYS", DosLines(With(TypicalDoor32Sys(), {{6, "ann lee"}})));
  r.machine.WriteFile("node2/door32.sys", DosLines(TypicalDoor32Sys()));
  ASSERT_EQ(r.Read(BbsKind::kDoor32), -1);
  EXPECT_EQ(r.machine.Row(1), "Opening DOOR32.SYS");
  EXPECT_EQ(r.s.userFirstName, "JOHN");
}

}  // namespace
}  // namespace quorvix::testing
