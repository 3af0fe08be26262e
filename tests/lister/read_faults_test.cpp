// A read error on each file the door opens (a bad sector, a network mount
// gone) ends the program with the runtime's read-fault code 100, on the first
// read or later on; the exit handlers run to the end, and a port that was
// open is released.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "lister/bbs_fixture.h"
#include "platform/host_files.h"
#include "run.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {
namespace {

// Far more than one buffer of the text-file reader.
std::string LongScreen() {
  std::string screen = "\x1b[2J";
  for (int i = 1; i <= 2000; ++i) screen += "screen line " + std::to_string(i) + "\r\n";
  return screen;
}

// Fails the given read (the first is 1) of every file whose host path ends in `suffix`.
void FailRead(FakeMachine& machine, const std::string& suffix, int failing) {
  auto reads = std::make_shared<int>(0);
  machine.scratchFiles().set_readHook(
      [=](const std::string& path) { return !path.ends_with(suffix) || ++*reads != failing; });
}

TEST(ReadFaults, EachFileOfARemoteSessionEndsTheDoorWithCode100) {
  struct Case {
    const char* what;
    std::string suffix;
    int failingRead;
    bool portOpen;  // the file is read once the port is open
  };
  const Case cases[] = {
      {"configuration", "/BBS/quorvix.ctl", 1, false},
      {"drop file", "/DORINFO1.DEF", 1, false},
      {"text-line file", "/bravik/list/data.ans", 1, true},
      {"screen file, first read", "/DOOR/quorvix.ans", 1, true},
      {"screen file, in the middle", "/DOOR/quorvix.ans", 3, true},
      {"user file, first record", "/BBS/USERS.BBS", 1, true},
      {"user file, a later block of records", "/BBS/USERS.BBS", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteBbs r("FOSSIL\r\n");
    r.bbs.machine.WriteFile("DOOR/quorvix.ans", LongScreen());
    // More than one block of records.
    r.bbs.machine.WriteFile("BBS/USERS.BBS", tools::BuildUsersBbs(ListedUsers(100)));
    r.CallerTypesAt(5000, "\x1bx");
    FailRead(r.bbs.machine, c.suffix, c.failingRead);
    bool previousHandlerRan = false;
    r.bbs.machine.exitProc() = [&] { previousHandlerRan = true; };

    EXPECT_EQ(r.bbs.Run(), kDosReadFault);
    EXPECT_TRUE(previousHandlerRan) << "the exit handlers did not run to the end";
    EXPECT_FALSE(r.bbs.run.session.portInUse);
    const std::vector<std::uint8_t> calls = SerialCalls(r.bbs.machine);
    EXPECT_EQ(!calls.empty() && calls.back() == 0x05, c.portOpen) << "the FOSSIL's deinit";
    EXPECT_LT(r.bbs.machine.nowMs(), r.start + 5000) << "it went on after the fault";
  }
}

// Each reader's file: the text formats and PCBOARD.SYS's records alike.
TEST(ReadFaults, EveryDropFileFormatEndsTheDoorWithCode100) {
  for (const DropFormat& format : AllDropFormats()) {
    SCOPED_TRACE(format.fileName);
    Bbs bbs("");
    UseDropFile(bbs, format, format.build("john", "smith", 45));
    FailRead(bbs.machine, "/" + format.fileName, 1);
    bool previousHandlerRan = false;
    bbs.machine.exitProc() = [&] { previousHandlerRan = true; };
    EXPECT_EQ(bbs.Run(), kDosReadFault);
    EXPECT_TRUE(previousHandlerRan);
    EXPECT_EQ(bbs.run.users.userCount, 0) << "it went on after the fault";
  }
}

}  // namespace
}  // namespace quorvix::testing
