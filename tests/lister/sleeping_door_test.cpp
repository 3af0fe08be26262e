// The whole program on the fake machine through each driver: the door never
// sleeps while bytes could move (every wait of the fake machine checks that
// as well). A key behind a burst of NULs is acted on at once; output held for
// a caller who stopped reading leaves as soon as the caller reads again; a
// line that takes a little at a time still gets the whole page; and an
// ending signal ends the door at once while its output cannot leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/caller_screen.h"
#include "fakes/fake_machine.h"
#include "fakes/screens_agree.h"
#include "lister/bbs_fixture.h"
#include "run.h"

namespace quorvix::testing {
namespace {

// When the list is up and waits for its first key, with room to spare.
constexpr std::uint64_t kListUpMs = 5000;

struct DriverCase {
  const char* name;
  const char* configLine;
};

constexpr DriverCase kDrivers[] = {
    {"FOSSIL", "FOSSIL\r\n"}, {"DigiBoard", "DIGI\r\n"}, {"internal UART", ""}};

// Runs `look` each time an idle call of the key wait comes back (or, with
// `onEntry`, as it begins).
void LookAtIdleCalls(RemoteBbs& r, std::function<void()> look, bool onEntry = false) {
  InterruptHandler idle = r.bbs.machine.GetIntVec(0x28);
  r.bbs.machine.SetIntVec(0x28, [idle, look = std::move(look), onEntry](Registers& regs) {
    if (onEntry) look();
    idle(regs);
    if (!onEntry) look();
  });
}

TEST(SleepingDoor, AKeyBehindABurstOfNulsIsActedOnAtOnce) {
  for (const DriverCase& driver : kDrivers) {
    for (std::size_t nuls : {std::size_t{100}, std::size_t{4096}, std::size_t{100'000}}) {
      SCOPED_TRACE(std::string(driver.name) + ", " + std::to_string(nuls) + " NULs");
      RemoteBbs r(driver.configLine);
      r.CallerTypesAt(kListUpMs, std::string(nuls, '\0') + "y");
      r.CallerTypesAt(kListUpMs + 1000, "\x1bx");
      std::uint64_t movedAt = 0;
      LookAtIdleCalls(
          r,
          [&] {
            if (movedAt == 0 && r.bbs.run.list.topIndex == 2) movedAt = r.bbs.machine.nowMs();
          },
          true);
      ASSERT_EQ(r.bbs.Run(), 0);
      EXPECT_EQ(movedAt, r.start + kListUpMs) << "the key waited";
    }
  }
}

// The caller stops reading before the first page is out, and reads again
// while the door waits for its first key: the rest of the page comes then,
// with no key pressed.
TEST(SleepingDoor, OutputHeldForACallerWhoReadsAgainLeavesWithNoKeyPressed) {
  for (const DriverCase& driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    RemoteBbs r(driver.configLine);
    r.line.StopReadingAfter(300);
    r.line.ResumeReadingAt(r.start + 3000);
    r.CallerTypesAt(kListUpMs, "\x1bx");
    CallerScreen caller;
    bool looked = false;
    LookAtIdleCalls(r, [&] {
      const std::uint64_t now = r.bbs.machine.nowMs();
      if (looked || now < r.start + 3000 || now >= r.start + kListUpMs) return;
      looked = true;
      caller.Feed(r.line.sent);
      ExpectSidesAgree(r.bbs.machine.screen(), caller, 24);
    });
    ASSERT_EQ(r.bbs.Run(), 0);
    EXPECT_TRUE(looked) << "no wait came back before the caller's key";
  }
}

// A UTF-8 line whose every transfer takes only 64 of the door's bytes,
// though the caller reads on: the waits hand over until all is out.
TEST(SleepingDoor, ALineThatTakesALittleAtATimeGetsTheWholePage) {
  for (const DriverCase& driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    RemoteBbs r(driver.configLine);
    r.line.SetCoding(LineCoding{.utf8 = true});
    r.line.set_mostPerSend(64);
    r.CallerTypesAt(kListUpMs, "\x1bx");
    CallerScreen caller(CallerCharset::kUtf8);
    bool looked = false;
    LookAtIdleCalls(r, [&] {
      if (looked || r.bbs.machine.nowMs() < r.start + kListUpMs) return;
      looked = true;
      caller.Feed(r.line.wire);
      ExpectSidesAgree(r.bbs.machine.screen(), caller, 24);
    });
    ASSERT_EQ(r.bbs.Run(), 0);
    EXPECT_TRUE(looked);
  }
}

struct StuckCase {
  const char* name;
  std::string configLine;
  // The caller's part: it stops reading (or the UART is not there).
  std::function<void(RemoteBbs&)> script;
};

// An ending signal while the door's output cannot leave, in the middle of the
// list or during its end: exit code 0 at the signal's moment at the latest,
// the port released.
TEST(SleepingDoor, AnEndingSignalEndsTheDoorAtOnceWhileItsOutputCannotLeave) {
  std::vector<StuckCase> cases;
  for (const DriverCase& driver : kDrivers) {
    cases.push_back({driver.name, driver.configLine, [](RemoteBbs& r) {
                       r.line.StopReadingAfter(300);  // never again
                     }});
    // The caller leaves the list, but reads nothing more: the end waits to
    // send the page and the closing screen.
    cases.push_back({driver.name, driver.configLine, [](RemoteBbs& r) {
                       r.line.StopReadingAfter(300);
                       r.CallerTypesAt(kListUpMs - 2000, "\x1bx");
                     }});
  }
  // Port 2's UART is not where the PORT line says: its ring never empties.
  cases.push_back({"a UART that does not answer", "PORT2 3E0 3\r\n", [](RemoteBbs&) {}});
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteBbs r(c.configLine);
    c.script(r);
    r.bbs.machine.SendEndingSignalAt(r.start + kListUpMs);
    ASSERT_EQ(r.bbs.Run(), 0);
    EXPECT_LE(r.bbs.machine.nowMs(), r.start + kListUpMs) << "the end waited";
    EXPECT_FALSE(r.bbs.run.session.portInUse);
  }
}

}  // namespace
}  // namespace quorvix::testing
