// How soon the built door ends when its caller is gone or a signal ends it
// while output cannot leave: a hang-up in the middle of a large screen file,
// and SIGTERM while the end waits for output that a caller who stopped
// reading, or a UART that is not there, never takes. Each ends with exit
// code 0 at once, through each driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/host/remote_caller.h"

namespace quorvix::testing {
namespace {

using std::chrono::milliseconds;

// The door ends within 0.1 s (a few ms on an idle machine); the tests allow
// twice that, so that a loaded machine does not fail them. A door that sends
// the rest of the file to nobody takes from 0.3 s to seconds, and one whose
// end waits for output that cannot leave comes as killed by SIGTERM.
constexpr milliseconds kEndBound{kSanitizedBuild ? 1000 : 200};

Session OnASocket(Driver driver) {
  return {LineForm::kFd, driver, driver == Driver::kDigi ? DropFile::kTribbs : DropFile::kDorinfo1};
}

// 16 MiB of text lines: far more than the caller takes before it hangs up.
std::string HugeScreenFile() {
  std::string line(78, 'x');
  line += "\r\n";
  std::string file;
  file.reserve(16u << 20);
  while (file.size() < (16u << 20)) file += line;
  return file;
}

// The caller hangs up once the first MiB of the screen file has come: the
// door stops showing the rest to nobody and ends.
void HangUpDuringTheScreenFile(Driver driver) {
  SCOPED_TRACE(NameOf(driver));
  Session session = OnASocket(driver);
  static const std::string kFile = HugeScreenFile();
  session.screenFile = kFile;
  RemoteCaller door(session);
  ASSERT_TRUE(door.AnswerRip(kRipAnswer)) << door.Describe();
  ASSERT_TRUE(door.AwaitReceivedCount(1u << 20)) << door.Describe();
  door.HangUp();
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_LT(end.afterMark, kEndBound);
  EXPECT_TRUE(door.AwaitLocal(kCarrierDropped)) << door.Describe();
}

TEST(DoorEnds, AHangUpDuringAScreenFileEndsTheDoorAtOnce) {
  InParallel(std::vector<Driver>{Driver::kFossil, Driver::kInternal, Driver::kDigi},
             HangUpDuringTheScreenFile);
}

struct StuckCase {
  const char* name;
  Session session;
  bool callerStopsReading;
};

// SIGTERM while the door's output cannot leave: the end does not wait for it.
void EndBySignalWithOutputStuck(const StuckCase& c) {
  SCOPED_TRACE(c.name);
  RemoteCaller door(c.session);
  if (c.callerStopsReading) {
    ASSERT_TRUE(door.ReachTheList()) << door.Describe();
    door.StopReading();
    door.Type(std::string(200, 'y'));
    ASSERT_TRUE(door.AwaitStuck(32 * 1024)) << door.unreadByCaller();
  } else {
    // The driver's ring fills with what the UART never sends.
    ASSERT_TRUE(door.AwaitLocal("no UART answers at address 3E0h")) << door.Describe();
  }
  door.Signal(SIGTERM);
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_LT(end.afterMark, kEndBound);
}

TEST(DoorEnds, AnEndingSignalEndsTheDoorAtOnceWhileItsOutputCannotLeave) {
  Session missingUart = OnASocket(Driver::kInternal);
  missingUart.moreConfig = "PORT1 3E0 4\r\n";
  Session utf8 = OnASocket(Driver::kFossil);
  utf8.utf8 = true;
  std::vector<StuckCase> cases = {
      {"a UART that does not answer", missingUart, false},
      {"FOSSIL, a caller who stopped reading", OnASocket(Driver::kFossil), true},
      {"internal, a caller who stopped reading", OnASocket(Driver::kInternal), true},
      {"DIGI, a caller who stopped reading", OnASocket(Driver::kDigi), true},
      {"FOSSIL on a utf8 line, a caller who stopped reading", utf8, true},
  };
  InParallel(cases, EndBySignalWithOutputStuck);
}

}  // namespace
}  // namespace quorvix::testing
