// Hostile callers against the built door on a socket: floods of junk, 0xFF
// or ESC, keys pouring in while the page redraws, and a caller that stops
// reading and then hangs up. None of them hangs or breaks the door; each
// ends with the exit the door gives that end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/remote_caller.h"

namespace quorvix::testing {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMegabyte = 1 << 20;

std::string RandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 20240611;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;  // the same bytes on every run
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The DigiBoard's session comes from TRIBBS.SYS, the others' from DORINFO1.DEF.
Session OnASocket(Driver driver) {
  return {LineForm::kFd, driver, driver == Driver::kDigi ? DropFile::kTribbs : DropFile::kDorinfo1};
}

enum class End { kByItself, kByTheHangUp, kEither };

struct Flood {
  const char* name;
  std::string bytes;
  End end;
};

// The caller sends as much of the flood as the door takes in a second,
// reading all the while; then it hangs up, unless the door ended by itself.
void SurviveTheFlood(const Flood& flood) {
  SCOPED_TRACE(flood.name);
  RemoteCaller door({LineForm::kFd, Driver::kFossil});
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  EXPECT_GT(door.Flood(flood.bytes, milliseconds(1000)), 0u);
  const bool endsByItself = !door.running() || flood.end == End::kByItself;
  if (!endsByItself) door.HangUp();
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended) << door.Describe();
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  // The list was left (the closing screen), or the carrier was lost (also
  // while the closing screen stands).
  const bool closed = door.caller().Row(1).starts_with("[Y] Down   [A] Up");
  const bool dropped = door.AwaitLocal(kCarrierDropped);
  switch (flood.end) {
    case End::kEither:
      EXPECT_TRUE(closed || dropped) << door.Describe();
      break;
    case End::kByItself:
      EXPECT_TRUE(closed && !dropped) << door.Describe();
      break;
    case End::kByTheHangUp:
      EXPECT_TRUE(dropped && !closed) << door.Describe();
      EXPECT_FALSE(endsByItself);
      EXPECT_LT(end.afterMark, milliseconds(1000));
      break;
  }
}

TEST(HostileCaller, AFloodOfJunkNeverHangsTheDoor) {
  std::vector<Flood> floods = {
      // Random keys end the list sooner or later (an ESC and one more key).
      {"1 MiB of random bytes", RandomBytes(kMegabyte), End::kEither},
      // Each FFh is a key that only redraws the page: only the hang-up ends it.
      {"1 MiB of FFh", std::string(kMegabyte, '\xff'), End::kByTheHangUp},
      // The first ESC leaves the list, the second is its extra key.
      {"1 MiB of ESC", std::string(kMegabyte, '\x1b'), End::kByItself},
  };
  InParallel(floods, SurviveTheFlood);
}

// Enough Y keys to reach the last page, then 8 KiB of Ctrl-A (a key the
// door throws away) pouring in while those pages are drawn: more than any
// driver's receive buffer holds. The door keeps up or drops the excess, and
// afterwards shows the last page on both screens alike and still answers.
void ScrollThroughAFlood(Driver driver) {
  SCOPED_TRACE(NameOf(driver));
  RemoteCaller door(OnASocket(driver));
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  door.Type(std::string(40, 'y') + std::string(8192, '\x01'));
  ASSERT_TRUE(door.AwaitIdle()) << door.Describe();
  const int lastTop = static_cast<int>(ListedUsers().size()) - 16;
  ASSERT_TRUE(door.AwaitPage(lastTop)) << door.Describe();
  EXPECT_TRUE(door.AwaitBoth(3, 5, ListedUsers()[lastTop - 1].alias)) << door.Describe();
  ExpectScreensAgree(door, kListRows);
  // ESC at the search prompt leaves the search and the list.
  door.Type("s");
  ASSERT_TRUE(door.AwaitBoth(1, 23, "Search by")) << door.Describe();
  door.Type("\033x");
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_TRUE(door.caller().Row(1).starts_with("[Y] Down")) << door.Describe();
}

TEST(HostileCaller, KeysPouringInWhileThePageRedrawsBreakNothing) {
  InParallel(std::vector<Driver>{Driver::kFossil, Driver::kInternal, Driver::kDigi},
             ScrollThroughAFlood);
}

// The caller stops reading while the door has pages to send: the door waits
// for room, and the hang-up still ends it at once.
void HangUpWhileTheDoorWaitsForRoom(Driver driver) {
  SCOPED_TRACE(NameOf(driver));
  RemoteCaller door(OnASocket(driver));
  ASSERT_TRUE(door.ReachTheList()) << door.Describe();
  door.StopReading();
  // Two hundred redraws are far more than the line and the driver hold.
  door.Type(std::string(200, 'y'));
  ASSERT_TRUE(door.AwaitStuck(32 * 1024)) << door.unreadByCaller();
  door.HangUp();
  Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << end.status << "\n" << door.errors();
  EXPECT_LT(end.afterMark, milliseconds(1000));
  EXPECT_TRUE(door.AwaitLocal(kCarrierDropped)) << door.Describe();
}

TEST(HostileCaller, ACallerWhoStopsReadingAndHangsUpEndsTheDoorAtOnce) {
  InParallel(std::vector<Driver>{Driver::kFossil, Driver::kInternal, Driver::kDigi},
             HangUpWhileTheDoorWaitsForRoom);
}

}  // namespace
}  // namespace quorvix::testing
