#include "lister/main_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/fake_machine.h"
#include "run.h"

namespace quorvix::testing {
namespace {

TEST(SetUpPaths, BackslashRuleAndCut) {
  const std::string long128 = "C:\\" + std::string(125, 'd');  // 128, no backslash
  const std::string long127 = "C:\\" + std::string(124, 'd');  // 127
  const std::string long300 = std::string(300, 'x');
  struct Case {
    std::optional<std::string> ra;
    std::vector<std::string> args;
    std::string control, user, screen;
  };
  for (const Case& c : {
           Case{std::nullopt, {}, "\\", "\\", "\\"},
           Case{"", {"", ""}, "\\", "\\", "\\"},
           Case{"C:\\RA", {"C:\\BBS", "D:\\DOOR\\"}, "C:\\RA\\", "C:\\BBS\\", "D:\\DOOR\\"},
           Case{"C:\\RA\\", {"/home/bbs"}, "C:\\RA\\", "/home/bbs\\", "\\"},
           // Cut to 128; the appended backslash is lost when there is no room for it.
           Case{long128, {long127, long300}, long128, long127 + "\\", long300.substr(0, 128)},
           Case{long128 + "\\", {}, long128, "\\", "\\"},
       }) {
    FakeMachine machine;
    if (c.ra) machine.SetEnv("RA", *c.ra);
    machine.SetArguments(c.args);
    quorvix::Run run(machine);
    SetUpPaths(run);
    EXPECT_EQ(run.paths.controlDir.view(), c.control);
    EXPECT_EQ(run.paths.userDir.view(), c.user);
    EXPECT_EQ(run.paths.screenDir.view(), c.screen);
  }
}

}  // namespace
}  // namespace quorvix::testing
