// The whole program, in-process on the fake machine: from the load-time
// initialisations to the exit code, in a local and in a remote session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "fakes/caller_screen.h"
#include "fakes/fake_machine.h"
#include "fakes/recording_port.h"
#include "fakes/screens_agree.h"
#include "lister/bbs_fixture.h"
#include "lister/main_line.h"
#include "run.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

using tools::BuildUsersBbs;

namespace {

TEST(Program, LocalSessionFromLogonToClosingScreen) {
  Bbs bbs("BBSTYPE LOCAL\r\n");
  // Enter at the log-on: the sysop. Once the list is up (keys typed while the
  // screen file is shown would stop it): two rows down, a handle search, ESC
  // and the extra key.
  bbs.machine.PushKeys("\r");
  bbs.machine.PushKeysAt(bbs.machine.nowMs() + 1000, "yyshhandle 1\r\x1bx");
  EXPECT_EQ(bbs.Run(), 0);
  EXPECT_EQ(bbs.run.session.userFirstName, "ORVAN");
  EXPECT_EQ(bbs.run.users.userCount, 21);
  EXPECT_EQ(bbs.run.list.topIndex, 10);  // from the top row (3) on, "Handle 10" matches first
  EXPECT_EQ(bbs.machine.pendingKeys(), 0u);
  EXPECT_EQ(bbs.machine.Row(1), "Y A S ESC");  // the closing screen
}

TEST(Program, MissingUserFileShowsTheMessageAndEndsWithZero) {
  Bbs bbs("BBSTYPE LOCAL\r\n");
  bbs.machine.SetArguments({"C:\\NOWHERE\\", "C:\\DOOR"});
  bbs.machine.PushKeys("\r");
  EXPECT_EQ(bbs.Run(), 0);
  // The closing screen followed the message.
  EXPECT_EQ(bbs.machine.Row(1), "Y A S ESC");
  const auto& delays = bbs.machine.delays();
  ASSERT_GE(delays.size(), 2u);
  EXPECT_EQ(delays[delays.size() - 2], 1500u);
  EXPECT_EQ(delays.back(), 1500u);
}

// An idle door keeps only what it holds: once its files are read and
// closed, and only then, it gives back what it freed (the buffers it read
// them through), with the list or with the message instead of it.
TEST(Program, GivesBackWhatItFreedOnceItsFilesAreRead) {
  for (bool withUsers : {true, false}) {
    SCOPED_TRACE(withUsers ? "with the user file" : "without it");
    Bbs bbs("BBSTYPE LOCAL\r\n");
    if (!withUsers) bbs.machine.SetArguments({"C:\\NOWHERE\\", "C:\\DOOR"});
    bbs.machine.PushKeys("\r");
    bbs.machine.PushKeysAt(bbs.machine.nowMs() + 1000, "\x1bx");
    std::uint32_t usersAtRelease = 0;
    std::string promptAtRelease;
    bbs.machine.set_onFreedMemoryRelease([&bbs, &usersAtRelease, &promptAtRelease] {
      usersAtRelease = bbs.run.users.userCount;
      promptAtRelease = bbs.machine.Row(23);
    });
    EXPECT_EQ(bbs.Run(), 0);
    EXPECT_EQ(bbs.machine.freedMemoryReleases(), 1);
    EXPECT_TRUE(bbs.machine.filesOpenAtRelease().empty());
    EXPECT_EQ(usersAtRelease, bbs.run.users.userCount);
    EXPECT_EQ(usersAtRelease, withUsers ? 21u : 0u);
    EXPECT_EQ(promptAtRelease, "");  // before the list or the message
  }
}

// BBSes often run doors as another user or from a read-only mount.
TEST(Program, AUserFileTheDoorMayOnlyReadIsListed) {
  Bbs bbs("BBSTYPE LOCAL\r\n");
  bbs.machine.scratchFiles().set_readOnlyMount(true);
  bbs.machine.PushKeys("\r");
  bbs.machine.PushKeysAt(bbs.machine.nowMs() + 1000, "\x1bx");
  EXPECT_EQ(bbs.Run(), 0);
  EXPECT_EQ(bbs.run.users.userCount, 21);
}

// What a remote caller receives at the end, with the user file, without it,
// and with a base the door cannot list; the status line stays off once the
// text lines are loaded, whatever the configuration said.
TEST(Program, RemoteCallerSeesTheEndAsSent) {
  const std::string closing = "\x1b[2J\x1b[1;1fY A S ESC\x1b[2;1f";
  struct Case {
    const char* what;
    const char* userFile;  // written into BBS/ in place of USERS.BBS, or none
    std::string bytes;
    std::string tail;
    bool listed;
  };
  const Case cases[] = {
      {"user file", "USERS.BBS", tools::BuildUsersBbs(ListedUsers(20)), closing, true},
      {"no user file", nullptr, "",
       "\x1b[2JUSERS.BBS not found or Path incorrect. Inform your Sysop\r\n" + closing, false},
      {"a base that is no base", "user.sqlite3", std::string(4096, 'x'),
       "\x1b[2Juser.sqlite3: file is not a database. Inform your Sysop\r\n" + closing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs bbs("BBSTYPE DOORSYS\r\nSTATUS ON\r\n");
    bbs.machine.WriteFile("BBS/DOOR.SYS", DosLines(TypicalDoorSys()));
    std::filesystem::remove(bbs.machine.root() / "BBS" / "USERS.BBS");
    if (c.userFile != nullptr) bbs.machine.WriteFile(std::string("BBS/") + c.userFile, c.bytes);
    RecordingPort port(&bbs.machine);
    bbs.run.serial.StandIn(&port);
    bbs.machine.WireLine(2);
    bbs.machine.PushKeysAt(bbs.machine.nowMs() + 5000, "\x1bx");
    ASSERT_EQ(bbs.Run(), 0);
    EXPECT_FALSE(bbs.run.session.localMode);
    EXPECT_FALSE(bbs.run.session.statusLineOn);
    ASSERT_GE(port.sent.size(), c.tail.size());
    EXPECT_EQ(port.sent.substr(port.sent.size() - c.tail.size()), c.tail);
    EXPECT_EQ(port.sent.find("Handle 1") != std::string::npos, c.listed);
    EXPECT_EQ(bbs.machine.delays().back(), 1500u);
  }
}

void RemoteCallerUsesTheList(const std::string& config) {
  Bbs bbs(config);
  bbs.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));
  bbs.machine.SetArguments({"C:\\BBS\\", "C:\\DOOR", "/PC:\\"});
  ScriptedLine& line = bbs.machine.WireLine(2);
  const std::uint64_t start = bbs.machine.nowMs();
  line.PushInputAt(start + 5000, "y");
  line.PushInputAt(start + 6000, "\x1bx");

  // Checked as the key wait's idle call comes back with a caller's key: by
  // then everything drawn has gone out to the line.
  CallerScreen caller;
  std::size_t fed = 0;
  std::vector<std::string> fifthRows;
  InterruptHandler idle = bbs.machine.GetIntVec(0x28);
  bbs.machine.SetIntVec(0x28, [&](Registers& r) {
    idle(r);
    const std::uint64_t due = start + 5000 + 1000 * fifthRows.size();
    if (fifthRows.size() < 2 && bbs.machine.nowMs() >= due) {
      caller.Feed(std::string_view(line.sent).substr(fed));
      fed = line.sent.size();
      ExpectSidesAgree(bbs.machine.screen(), caller, 24);
      fifthRows.push_back(caller.Row(5));
    }
  });
  ASSERT_EQ(bbs.Run(), 0);
  EXPECT_FALSE(bbs.run.session.localMode);
  EXPECT_EQ(bbs.run.serial.portDriver(),
            config.find("FOSSIL") != std::string::npos ? PortDriverKind::kFossil
            : config.find("DIGI") != std::string::npos ? PortDriverKind::kDigi
                                                       : PortDriverKind::kInternal);
  ASSERT_EQ(fifthRows.size(), 2u);
  EXPECT_EQ(fifthRows[0].substr(0, 11), "  Handle 1\xFA");  // the filler follows
  EXPECT_EQ(fifthRows[1].substr(0, 11), "  Handle 2\xFA");
  caller.Feed(std::string_view(line.sent).substr(fed));
  EXPECT_EQ(caller.Row(1), "Y A S ESC");  // the closing screen
  EXPECT_EQ(line.pendingInput(), 0u);
}

// A DORINFO1.DEF caller on COM2, served through the door's FOSSIL driver and
// the PC's resident FOSSIL, through the DigiBoard driver and the resident
// DigiDriver, or through the door's own UART driver and the PC's 16550: the
// list page, and the page after a scroll, on the caller's grid cell for cell
// as on the local screen; then ESC.
TEST(Program, ARemoteCallerUsesTheListThroughEachDriver) {
  for (const char* driver : {"FOSSIL\r\n", "DIGI\r\n", ""}) {
    SCOPED_TRACE(*driver != '\0' ? driver : "internal UART driver");
    RemoteCallerUsesTheList(std::string("BBSTYPE DORINFO1\r\n") + driver);
  }
}

// A background of double and single box lines, drawn as a BBS's screen
// file draws them.
std::string BoxedBackground() {
  auto at = [](int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  };
  std::string s = "\x1b[0m\x1b[2J\x1b[1;34m" + at(1, 1) + "\xC9" + std::string(78, '\xCD') +
                  "\xBB" + at(1, 2) + "\xBA USER LIST" + at(80, 2) + "\xBA" + at(1, 3) + "\xC8" +
                  std::string(78, '\xCD') + "\xBC\x1b[0;34m";
  for (int row = 4; row <= 21; ++row) s += at(1, row) + "\xB3" + at(80, row) + "\xB3";
  return s + at(1, 22) + "\xC0" + std::string(78, '\xC4') + "\xD9\x1b[0m";
}

// A caller on a UTF-8 terminal, the line translating (the host line's
// coding layers on the scripted line): the list page with its box lines and
// fillers on the caller's grid is the local screen character for character;
// an e acute typed in two reads is one key (the search line shows it as "."
// as it shows every key outside ASCII), and in the chat it is byte 82h on
// the sysop's screen and an e acute again on the caller's.
TEST(Program, AUtf8CallerSeesTheListAsTheLocalScreenShowsIt) {
  Bbs bbs("BBSTYPE DORINFO1\r\nFOSSIL\r\n");
  bbs.machine.WriteFile("DOOR/quorvix.ans", BoxedBackground());
  bbs.machine.WriteFile("DORINFO1.DEF", DosLines(TypicalDorinfo()));
  bbs.machine.SetArguments({"C:\\BBS\\", "C:\\DOOR", "/PC:\\"});
  ScriptedLine& line = bbs.machine.WireLine(2);
  line.SetCoding(LineCoding{.utf8 = true});
  const std::uint64_t start = bbs.machine.nowMs();
  line.PushInputAt(start + 5000, "sh");
  line.PushInputAt(start + 5200, "\xC3");
  line.PushInputAt(start + 5300, "\xA9");
  line.PushInputAt(start + 5500, "\r");
  bbs.machine.PushKeysAt(start + 7000, std::string("\0\x3C", 2));  // F2: the chat
  line.PushInputAt(start + 7500, "\xC3");
  line.PushInputAt(start + 7600, "\xA9");
  line.PushInputAt(start + 8000, "\x1b");  // ends the chat
  line.PushInputAt(start + 9000, "\x1bx");

  CallerScreen caller(CallerCharset::kUtf8);
  std::size_t fed = 0;
  struct Look {
    std::uint64_t afterMs;
    std::function<void()> check;
    bool done = false;
  };
  std::vector<Look> looks = {
      {4900,
       [&] {
         ExpectSidesAgree(bbs.machine.screen(), caller, 24);
         EXPECT_EQ(caller.Row(1).substr(0, 9), "\u2554\u2550\u2550");
         EXPECT_EQ(caller.Row(5).substr(0, 16), "\u2502 Handle 1\u00B7\u00B7");
         EXPECT_EQ(bbs.machine.screen().CellAt(11, 5).character, 0xFA);
       }},
      {5400,
       [&] {
         ExpectSidesAgree(bbs.machine.screen(), caller, 24);
         EXPECT_EQ(bbs.machine.screen().CellAt(26, 23).character, '.');
         EXPECT_EQ(bbs.machine.screen().CellAt(27, 23).character, ' ') << "one key, not two";
       }},
      {7700,
       [&] {
         ExpectSidesAgree(bbs.machine.screen(), caller, 24);
         int found = 0;
         for (int row = 1; row <= 24; ++row) {
           for (int column = 1; column <= 80; ++column) {
             if (bbs.machine.screen().CellAt(column, row).character == 0x82) ++found;
           }
         }
         EXPECT_EQ(found, 1) << "the caller's e acute in the chat";
       }},
  };
  InterruptHandler idle = bbs.machine.GetIntVec(0x28);
  bbs.machine.SetIntVec(0x28, [&](Registers& r) {
    idle(r);
    for (Look& look : looks) {
      if (look.done || bbs.machine.nowMs() < start + look.afterMs) continue;
      look.done = true;
      caller.Feed(std::string_view(line.wire).substr(fed));
      fed = line.wire.size();
      look.check();
    }
  });
  ASSERT_EQ(bbs.Run(), 0);
  EXPECT_FALSE(bbs.run.session.localMode);
  for (const Look& look : looks) EXPECT_TRUE(look.done) << look.afterMs;
  EXPECT_EQ(line.pendingInput(), 0u);
}

TEST(Program, MissingConfigurationEndsWithZero) {
  Bbs bbs("");
  bbs.machine.SetEnv("RA", "C:\\ELSEWHERE");
  EXPECT_EQ(bbs.Run(), 0);
  EXPECT_NE(bbs.machine.Row(1).find("Configuration file, C:\\ELSEWHERE\\quorvix.ctl, is missing!"),
            std::string::npos);
}

// "@" in these names stands for the scratch folder's host path.
std::string InScratch(const std::string& name, const FakeMachine& machine) {
  std::string result = name;
  if (!result.empty() && result.front() == '@') result.replace(0, 1, machine.root().string());
  return result;
}

// Names written the DOS way keep the DOS cuts; host paths keep 255 characters.
TEST(Program, TheConfigurationFileItLooksForFromRa) {
  const std::size_t rootLength = FakeMachine().root().string().size();
  // "@/hhh..." of the given length in all.
  const auto hostRa = [&](std::size_t length) {
    return "@/" + std::string(length - rootLength - 1, 'h');
  };
  struct Case {
    std::string what;
    std::string ra;
    std::string opened;
  };
  const Case cases[] = {
      {"DOS way, short", "C:\\RA", "@/RA/quorvix.ctl"},
      {"DOS way, folder past 67", "C:\\" + std::string(70, 'd') + "\\",
       "@/" + std::string(64, 'd') + "quorv"},
      {"DOS way, 5000 characters", "C:\\" + std::string(4997, 'd'), "@/dddddddd"},
      {"host path of 80", hostRa(80), hostRa(80) + "/quorvix.ctl"},
      {"host path of 200", hostRa(200), hostRa(200) + "/quorvix.ctl"},
      {"host path of 5000", hostRa(5000), hostRa(5000).substr(0, 255 - rootLength + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs bbs("");
    bbs.machine.SetEnv("RA", InScratch(c.ra, bbs.machine));
    EXPECT_EQ(bbs.Run(), 0);  // nothing there: the missing configuration
    ASSERT_FALSE(bbs.machine.scratchFiles().opens().empty());
    EXPECT_EQ(bbs.machine.scratchFiles().opens().front().path, InScratch(c.opened, bbs.machine));
  }
}

// RA, the user folder and the screen folder deep down a Linux file system.
TEST(Program, LongHostFoldersAreReadWhole) {
  Bbs bbs("");
  std::string deep = bbs.machine.root().string();
  while (deep.size() < 200) deep += "/a-rather-long-folder-name";
  const std::string relative = deep.substr(bbs.machine.root().string().size() + 1);
  bbs.machine.WriteFile(relative + "/quorvix.ctl", "BBSTYPE LOCAL\r\nSYSOPFIRST Deep\r\n");
  bbs.machine.WriteFile(relative + "/users.bbs", BuildUsersBbs(ListedUsers(3)));
  bbs.machine.WriteFile(relative + "/quorvix.ans", "USER LIST");
  bbs.machine.SetEnv("RA", deep);
  bbs.machine.SetArguments({deep, deep + "/"});
  bbs.machine.PushKeys("\r");
  bbs.machine.PushKeysAt(bbs.machine.nowMs() + 1000, "\x1bx");
  EXPECT_EQ(bbs.Run(), 0);
  EXPECT_EQ(bbs.run.session.sysopFirstName, "Deep");
  EXPECT_EQ(bbs.run.users.userCount, 4);
  std::vector<std::string> opened;
  for (const auto& open : bbs.machine.scratchFiles().opens()) opened.push_back(open.path);
  EXPECT_NE(std::find(opened.begin(), opened.end(), deep + "/quorvix.ans"), opened.end());
}

// Each drop-file format starts a session that reaches the list screen with the
// caller's fields as the file gives them; remote ones get the list on the line.
// The configuration names COM2 for the files that name no port (PCBoard 12).
TEST(Program, EveryDropFormatReachesTheListScreen) {
  int remote = 0;
  for (const DropFormat& format : AllDropFormats()) {
    SCOPED_TRACE(format.fileName);
    std::string bytes = format.build("john", "smith", 45);
    Outcome expected =
        ReadFormat(format.code, format.fileName, bytes, [](DropRun& r) { r.s.comPort = 2; });

    Bbs bbs("BBSTYPE " + BbsTypeWord(format.code) + "\r\n");
    UseDropFile(bbs, format, bytes);
    RecordingPort port(&bbs.machine);
    bbs.run.serial.StandIn(&port);
    if (expected.comPort >= 1 && expected.comPort <= 4) bbs.machine.WireLine(expected.comPort);
    bbs.machine.PushKeysAt(bbs.machine.nowMs() + 5000, "\x1bx");
    ASSERT_EQ(bbs.Run(), 0);

    const DoorSession& s = bbs.run.session;
    EXPECT_EQ(s.userFirstName, expected.first);
    EXPECT_EQ(s.userLastName, expected.last);
    EXPECT_EQ(s.localMode, expected.local);
    EXPECT_EQ(s.comPort, expected.comPort);
    EXPECT_EQ(s.baudRate, expected.baud);
    EXPECT_EQ(s.nodeNumber, expected.node);
    EXPECT_EQ(bbs.run.users.userCount, 21);
    if (!expected.local) {
      ++remote;
      std::int32_t speed = expected.lockedBaud != 0 ? expected.lockedBaud : expected.baud;
      EXPECT_EQ(port.calls.at(0), "Open " + std::to_string(expected.comPort));
      EXPECT_EQ(port.calls.at(1), "SetSpeed " + std::to_string(speed));
      CallerScreen caller;
      std::size_t list = port.sent.rfind("\x1b[2J");  // the closing screen's clear
      caller.Feed(port.sent.substr(0, list));
      EXPECT_EQ(caller.Row(1), "USER LIST");
      EXPECT_NE(caller.Row(5).find("Handle 1"), std::string::npos);
    } else {
      EXPECT_TRUE(port.sent.empty());
    }
  }
  EXPECT_GE(remote, 10);  // the typical files name a port for most formats
}

}  // namespace
}  // namespace quorvix::testing
