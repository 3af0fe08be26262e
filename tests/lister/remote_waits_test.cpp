// The built door never sleeps while its buffers hold bytes that could move:
// through each driver, a caller on a UTF-8 terminal (with and without
// telnet) gets the whole first page, the redraws after its keys and a
// 64 KiB screen file without pressing another key, and a key behind a burst
// of NULs is acted on at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/remote_caller.h"

namespace quorvix::testing {
namespace {

using std::chrono::milliseconds;

constexpr Driver kDrivers[] = {Driver::kFossil, Driver::kInternal, Driver::kDigi};

// The DigiBoard's session comes from TRIBBS.SYS, the others' from DORINFO1.DEF.
Session OnASocket(Driver driver) {
  return {LineForm::kFd, driver, driver == Driver::kDigi ? DropFile::kTribbs : DropFile::kDorinfo1};
}

// Every row the door draws on: the status row is the sysop's alone.
const std::initializer_list<int> kDoorRows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

struct CodingCase {
  Driver driver;
  bool telnet;
};

std::string Name(const CodingCase& c) {
  return std::string(NameOf(c.driver)) + (c.telnet ? ", utf8 and telnet" : ", utf8");
}

Session Utf8Session(const CodingCase& c) {
  Session session = OnASocket(c.driver);
  session.utf8 = true;
  session.telnet = c.telnet;
  return session;
}

std::vector<CodingCase> EveryCoding() {
  std::vector<CodingCase> cases;
  for (Driver driver : kDrivers) {
    for (bool telnet : {false, true}) cases.push_back({driver, telnet});
  }
  return cases;
}

// The page that starts with user `top` stands on both screens, every row of
// the door's alike.
void ExpectWholePage(RemoteCaller& door, int top) {
  ASSERT_TRUE(door.AwaitPage(top)) << "page " << top << "\n" << door.Describe();
  ASSERT_TRUE(door.AwaitBoth(3, 5, ListedUsers()[top - 1].alias)) << door.Describe();
  ExpectScreensAgree(door, kDoorRows);
}

// The same session twice: with the sysop's screen, whose every row the
// caller's must show, and without one, where nothing but the caller's keys
// wakes the door: its caller must show the same.
struct TwoDoors {
  explicit TwoDoors(Session session) : reference(session), headless(Headless(session)) {}
  static Session Headless(Session session) {
    session.headless = true;
    return session;
  }
  void Type(std::string_view bytes) {
    reference.Type(bytes);
    headless.Type(bytes);
  }
  void ExpectPage(int top) {
    ExpectWholePage(reference, top);
    ExpectCallersAgree(headless, reference, kDoorRows);
  }
  RemoteCaller reference;
  RemoteCaller headless;
};

// The UTF-8 form of a page is longer than any buffer of the door's line:
// all of it arrives, and so do the redraws after Y and after a Down whose
// bytes come in two reads.
void SeeEveryPage(const CodingCase& c) {
  SCOPED_TRACE(Name(c));
  TwoDoors doors(Utf8Session(c));
  ASSERT_TRUE(doors.reference.AnswerRip(kRipAnswer)) << doors.reference.Describe();
  ASSERT_TRUE(doors.headless.AnswerRip(kRipAnswer)) << doors.headless.Describe();
  doors.ExpectPage(1);
  doors.Type("y");
  doors.ExpectPage(2);
  doors.Type("\x1b[");
  ::usleep(10'000);  // within the door's wait for the rest of the sequence
  doors.Type("B");
  doors.ExpectPage(3);
  doors.Type("\x1bx");
  for (RemoteCaller* door : {&doors.reference, &doors.headless}) {
    Ending end = door->AwaitEnd();
    EXPECT_TRUE(end.ended);
    EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door->errors();
  }
}

TEST(DoorAsleep, AUtf8CallerGetsTheWholePageAndEachRedrawWithNoKeyPressed) {
  InParallel(EveryCoding(), SeeEveryPage);
}

// A background screen of 64 KiB: screens of shade and box characters in
// changing colours, the last one standing behind the list. The last column
// stays free: a character there makes the PC's window scroll, not a
// terminal's.
std::string BigScreenFile() {
  std::string file;
  for (int frame = 0; file.size() < 64 * 1024; ++frame) {
    file += "\x1b[0m\x1b[2J";
    for (int row = 1; row <= 24; ++row) {
      file +=
          "\x1b[" + std::to_string(row) + ";1H\x1b[" + std::to_string(30 + (frame + row) % 8) + "m";
      for (int column = 1; column <= 79; ++column) {
        file.push_back(static_cast<char>(0xB0 + (frame + row + column) % 48));
      }
    }
  }
  return file + "\x1b[0m";
}

void SeeTheBigScreenFile(const CodingCase& c) {
  SCOPED_TRACE(Name(c));
  Session session = Utf8Session(c);
  session.screenFile = BigScreenFile();
  TwoDoors doors(session);
  ASSERT_TRUE(doors.reference.AnswerRip(kRipAnswer)) << doors.reference.Describe();
  ASSERT_TRUE(doors.headless.AnswerRip(kRipAnswer)) << doors.headless.Describe();
  doors.ExpectPage(1);
  // The last frame's character stands in the corner.
  EXPECT_NE(doors.headless.CallerRow(1).substr(0, 1), "") << doors.headless.Describe();
}

TEST(DoorAsleep, A64KibScreenFileReachesAUtf8CallerWhole) {
  InParallel(EveryCoding(), SeeTheBigScreenFile);
}

// The door acts on the key within 50 ms of the burst's last byte (a few ms
// on an idle machine); the test allows twice that, so that a loaded machine
// does not fail it, and ten times that under the sanitizers, which make the
// door's work per byte many times slower. A door that sleeps while the key
// waits in its buffers acts on it only at the caller's next byte, which
// never comes here.
constexpr milliseconds kKeyBound{kSanitizedBuild ? 1000 : 100};

struct BurstCase {
  Driver driver;
  std::size_t nuls;
};

void KeyBehindNuls(const BurstCase& c) {
  SCOPED_TRACE(std::string(NameOf(c.driver)) + ", " + std::to_string(c.nuls) + " NULs");
  RemoteCaller door(OnASocket(c.driver));
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  const std::size_t before = door.received().size();
  const std::string burst = std::string(c.nuls, '\0') + "y";
  ASSERT_EQ(door.Flood(burst, milliseconds(10'000)), burst.size());
  std::optional<milliseconds> took = door.AwaitMoreThan(before, milliseconds(2000));
  ASSERT_TRUE(took.has_value()) << "the key was not acted on\n" << door.Describe();
  EXPECT_LT(*took, kKeyBound);
  ExpectWholePage(door, 2);
}

TEST(DoorAsleep, AKeyBehindABurstOfNulsIsActedOnAtOnce) {
  std::vector<BurstCase> cases;
  for (Driver driver : kDrivers) {
    for (std::size_t nuls : {std::size_t{100}, std::size_t{4096}, std::size_t{100'000}}) {
      cases.push_back({driver, nuls});
    }
  }
  InParallel(cases, KeyBehindNuls);
}

}  // namespace
}  // namespace quorvix::testing
