// The built door serving a caller on real host lines through each driver:
// the RIP question, the list page, a search, ESC and its extra key, the
// caller's screen cell for cell as the sysop's screen shows it, and the
// caller hanging up at each wait (or the BBS sending SIGHUP): exit code 0
// within a second.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/host/remote_caller.h"

namespace quorvix::testing {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kHangUpBound{1000};

int SlotOf(std::string_view alias) {
  const std::vector<ListedUser>& users = ListedUsers();
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (users[i].alias == alias) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The page starting with user `top` stands drawn on both screens, and the
// two agree on the list's rows and the prompt row.
void ExpectPage(RemoteCaller& door, int top) {
  ASSERT_TRUE(door.AwaitPage(top)) << "page " << top << "\n" << door.Describe();
  EXPECT_TRUE(door.AwaitBoth(3, 5, ListedUsers()[top - 1].alias)) << door.Describe();
  EXPECT_TRUE(door.AwaitBoth(20, 23, "[Y] Down   [A] Up")) << door.Describe();
  ExpectScreensAgree(door, kListRows);
}

// What the caller was sent from the RIP query up to the list's first clear.
std::string ColoursBeforeTheList(const RemoteCaller& door) {
  const std::string& bytes = door.received();
  std::size_t from = bytes.find(kRipQuery);
  std::size_t to = bytes.find("\x1b[2J", from);
  return from == std::string::npos ? "" : bytes.substr(from, to - from);
}

struct ListCase {
  Session session;
  bool ripAnswered = false;
};

std::string Name(const ListCase& c) {
  const std::string drop = c.session.drop == DropFile::kDoor32
                               ? ", comm type " + std::to_string(c.session.door32CommType)
                               : ", speed line " + c.session.dorinfoSpeed;
  return std::string(NameOf(c.session.line)) + ", " + NameOf(c.session.driver) + drop +
         (c.ripAnswered ? ", RIP answered" : ", no RIP answer");
}

// One caller's whole visit: RIP, the page, one row on, a handle search, ESC
// with its extra key, the closing screen, exit code 0.
void VisitTheList(const ListCase& c) {
  SCOPED_TRACE(Name(c));
  RemoteCaller door(c.session);
  if (c.ripAnswered) {
    ASSERT_TRUE(door.AnswerRip(kRipAnswer)) << door.Describe();
  }
  ExpectPage(door, 1);
  // A terminal that speaks RIP puts the door in RIP mode; one that does not
  // leaves the drop file's ANSI, which turns on the status colours (a blue
  // background) before the list.
  const bool ripShown = door.localOutput().find("Rip Detected") != std::string::npos;
  EXPECT_EQ(ripShown, c.ripAnswered);
  EXPECT_EQ(ColoursBeforeTheList(door).find("\x1b[44m") == std::string::npos, c.ripAnswered)
      << ColoursBeforeTheList(door);
  EXPECT_NE(door.localOutput().find("Checking for RIP"), std::string::npos);

  door.Type("y");
  ExpectPage(door, 2);

  door.Type("s");
  ASSERT_TRUE(door.AwaitBoth(1, 23, "Search by")) << door.Describe();
  ExpectScreensAgree(door, {23});
  door.Type("h");
  ASSERT_TRUE(door.AwaitBoth(1, 23, "Handle to search for")) << door.Describe();
  door.Type("zED z");
  ASSERT_TRUE(door.AwaitBoth(26, 23, "zED z")) << door.Describe();
  ExpectScreensAgree(door, {23});
  door.Type("\r");
  const int found = SlotOf("Zed Zero");
  ASSERT_GT(found, 2);
  ExpectPage(door, found);

  door.Type("\033x");
  EXPECT_TRUE(door.AwaitBoth(1, 1, "[Y] Down   [A] Up")) << door.Describe();
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_EQ(door.received().find(kCarrierDropped), std::string::npos);
  // The door closed only its own end: the BBS takes its caller back.
  if (c.session.line != LineForm::kTcp && c.session.line != LineForm::kUnix) {
    EXPECT_TRUE(door.BbsKeepsTheCaller()) << door.Describe();
  }
}

enum class Moment { kRipWait, kKeyWait, kSearchLine, kSighup };

const char* NameOf(Moment moment) {
  switch (moment) {
    case Moment::kRipWait:
      return "hang-up during the RIP wait";
    case Moment::kKeyWait:
      return "hang-up at the list's key wait";
    case Moment::kSearchLine:
      return "hang-up in the search line";
    case Moment::kSighup:
      return "SIGHUP at the list's key wait";
  }
  return "?";
}

struct HangUpCase {
  Session session;
  Moment moment;
};

// The caller goes (or the BBS says so) at the moment; the door notices the
// lost carrier, says so on the sysop's screen only, and ends with code 0
// within a second.
void LeaveAt(const HangUpCase& c) {
  SCOPED_TRACE(std::string(NameOf(c.session.line)) + ", " + NameOf(c.session.driver) + ", " +
               NameOf(c.moment));
  RemoteCaller door(c.session);
  // The lines the carrier-drop text must stand under: where the door was.
  std::vector<std::string> above;
  if (c.moment == Moment::kRipWait) {
    ASSERT_TRUE(door.AwaitReceived(kRipQuery)) << door.Describe();
    door.HangUp();
    above = {"Checking for RIP", ""};
  } else {
    ASSERT_TRUE(door.ReachTheList()) << door.Describe();
    above = {door.caller().Row(21)};
    if (c.moment == Moment::kSearchLine) {
      door.Type("s");
      ASSERT_TRUE(door.AwaitBoth(1, 23, "Search by")) << door.Describe();
      door.Type("h");
      ASSERT_TRUE(door.AwaitBoth(1, 23, "Handle to search for")) << door.Describe();
      door.Type("Zed");
      ASSERT_TRUE(door.AwaitBoth(26, 23, "Zed")) << door.Describe();
      above = {door.caller().Row(23)};
    }
    if (c.moment == Moment::kSighup) {
      door.Signal(SIGHUP);
    } else {
      door.HangUp();
    }
  }
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_LT(end.afterMark, kHangUpBound);
  // A line of its own on the sysop's screen, right under where the door was.
  ASSERT_TRUE(door.AwaitLocal(kCarrierDropped)) << door.Describe();
  int row = 1;
  while (row <= 25 && !door.LocalRow(row).starts_with(kCarrierDropped)) ++row;
  ASSERT_GT(row, static_cast<int>(above.size())) << door.Describe();
  for (std::size_t i = 0; i < above.size(); ++i) {
    EXPECT_EQ(door.LocalRow(row - static_cast<int>(above.size() - i)), above[i]) << door.Describe();
  }
  EXPECT_EQ(door.received().find(kCarrierDropped), std::string::npos) << "meant for the sysop only";
}

std::vector<HangUpCase> EveryMoment(Session session, bool sighup) {
  std::vector<HangUpCase> cases;
  for (Moment moment : {Moment::kRipWait, Moment::kKeyWait, Moment::kSearchLine, Moment::kSighup}) {
    if (moment != Moment::kSighup || sighup) cases.push_back({session, moment});
  }
  return cases;
}

constexpr LineForm kFossilLines[] = {LineForm::kFd, LineForm::kStdioSocket, LineForm::kStdioPty,
                                     LineForm::kTcp, LineForm::kUnix};

TEST(FossilCaller, EachLineFormServesTheListAsTheLocalScreenShowsIt) {
  std::vector<ListCase> cases;
  for (LineForm line : kFossilLines) {
    for (bool rip : {true, false}) cases.push_back({{line, Driver::kFossil}, rip});
  }
  InParallel(cases, VisitTheList);
}

TEST(FossilCaller, AHangUpAtEachWaitOrSighupEndsTheDoorWithinASecond) {
  std::vector<HangUpCase> cases;
  for (LineForm line : kFossilLines) {
    for (const HangUpCase& c : EveryMoment({line, Driver::kFossil}, true)) cases.push_back(c);
  }
  InParallel(cases, LeaveAt);
}

// The default configuration: no driver keyword, the door's own UART driver.
TEST(InternalDriverCaller, ASocketAndAPtyAsSerialDeviceServeTheListAsTheLocalScreenShowsIt) {
  InParallel(std::vector<ListCase>{{{LineForm::kFd, Driver::kInternal}, true},
                                   {{LineForm::kDevice, Driver::kInternal}, false}},
             VisitTheList);
}

TEST(InternalDriverCaller, AHangUpAtEachWaitEndsTheDoorWithinASecond) {
  std::vector<HangUpCase> cases;
  for (LineForm line : {LineForm::kFd, LineForm::kDevice}) {
    for (const HangUpCase& c : EveryMoment({line, Driver::kInternal}, line == LineForm::kDevice)) {
      cases.push_back(c);
    }
  }
  InParallel(cases, LeaveAt);
}

TEST(DigiCaller, ATribbsSessionOnASocketAndAPtyServesTheListAsTheLocalScreenShowsIt) {
  InParallel(std::vector<ListCase>{{{LineForm::kFd, Driver::kDigi, DropFile::kTribbs}, false},
                                   {{LineForm::kDevice, Driver::kDigi, DropFile::kTribbs}, true}},
             VisitTheList);
}

TEST(DigiCaller, AHangUpAtEachWaitEndsTheDoorWithinASecond) {
  std::vector<HangUpCase> cases;
  for (LineForm line : {LineForm::kFd, LineForm::kDevice}) {
    Session session{line, Driver::kDigi, DropFile::kTribbs};
    for (const HangUpCase& c : EveryMoment(session, line == LineForm::kFd)) cases.push_back(c);
  }
  InParallel(cases, LeaveAt);
}

// DOOR32.SYS names the socket the door inherits; no DOOR_COMn is set at all.
TEST(Door32Caller, TheInheritedSocketCarriesTheListWithNoLineSetting) {
  VisitTheList({{LineForm::kDoor32Handle, Driver::kInternal, DropFile::kDoor32}, false});
}

// Comm type 0 from BBSes whose callers are never local: one that runs its
// doors on standard input and output writes handle -1 (the sysop sets
// DOOR_COM1=stdio), another the caller's socket as the handle (no setting).
TEST(Door32Caller, CommTypeZeroIsRemoteOnANamedLineOrAnInheritedSocket) {
  InParallel(std::vector<ListCase>{{{.line = LineForm::kStdioSocket,
                                     .driver = Driver::kFossil,
                                     .drop = DropFile::kDoor32,
                                     .door32CommType = 0},
                                    false},
                                   {{.line = LineForm::kDoor32Handle,
                                     .driver = Driver::kInternal,
                                     .drop = DropFile::kDoor32,
                                     .door32CommType = 0},
                                    false}},
             VisitTheList);
}

// A DORINFO1.DEF speed line with no "BAUD", as some BBSes write it, is the
// caller's speed all the same.
TEST(DorinfoCaller, ASpeedLineWithoutBaudIsARemoteSession) {
  std::vector<ListCase> cases;
  for (const char* speed : {"57600", "57600 bps", "57600,N,8,1"}) {
    cases.push_back(
        {{.line = LineForm::kFd, .driver = Driver::kFossil, .dorinfoSpeed = speed}, false});
  }
  InParallel(cases, VisitTheList);
}

// "PORT2 3E8 4" serves port 2 through the UART at 3E8h, which is COM3's:
// the line behind it is DOOR_COM3's, and DOOR_COM2 need not be set.
TEST(InternalDriverCaller, APortLineServesThePortThroughTheLineOfItsUart) {
  VisitTheList({{.line = LineForm::kFd,
                 .driver = Driver::kInternal,
                 .comPort = 2,
                 .lineSetting = 3,
                 .moreConfig = "PORT2 3E8 4\r\n"},
                true});
}

}  // namespace
}  // namespace quorvix::testing
