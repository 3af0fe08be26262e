/*
 * Runs SetUpPaths on a fake machine for a table of RA values and arguments, then compares the
 * folders left in run.paths: RA gives the control folder, the first argument the user folder, the
 * second the screen folder.
 */
#include "lister/main_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/fake_machine.h"
#include "run.h"

namespace quorvix::testing {
namespace {

TEST(SetUpPaths, SeparatorRuleAndCut) {
  const std::string long128 = "C:\\" + std::string(125, 'd');  // 128, no backslash
  const std::string long127 = "C:\\" + std::string(124, 'd');  // 127
  // Neither a drive nor a leading slash, so the 128 limit applies, not the host one.
  const std::string long300 = std::string(300, 'x');
  // Host paths keep up to 255 characters and end in a slash.
  const std::string host80 = "/" + std::string(79, 'h');
  const std::string host200 = "/srv/" + std::string(195, 'h');
  // One below the host limit: the slash makes it 255, while with one more "h" no slash fits.
  const std::string host254 = "/" + std::string(253, 'h');
  const std::string host5000 = "/srv/" + std::string(4995, 'h');
  struct Case {
    // Unset and empty RA are separate cases, both expected to give a lone backslash.
    std::optional<std::string> ra;
    std::vector<std::string> args;
    std::string control, user, screen;
  };
  // A backslash inside a path decides the ending even after a leading slash; an ending separator
  // is not doubled.
  for (const Case& c : {
           Case{std::nullopt, {}, "\\", "\\", "\\"},
           Case{"", {"", ""}, "\\", "\\", "\\"},
           Case{"C:\\RA", {"C:\\BBS", "D:\\DOOR\\"}, "C:\\RA\\", "C:\\BBS\\", "D:\\DOOR\\"},
           Case{"C:\\RA\\", {"/home/bbs"}, "C:\\RA\\", "/home/bbs/", "\\"},
           Case{"/srv/bbs/",
                {"/srv/bbs\\users", "/srv/"},
                "/srv/bbs/",
                "/srv/bbs\\users\\",
                "/srv/"},
           // Cut to 128; the appended backslash is lost when there is no room for it.
           Case{long128, {long127, long300}, long128, long127 + "\\", long300.substr(0, 128)},
           Case{long128 + "\\", {}, long128, "\\", "\\"},
           Case{host80, {host200, host254}, host80 + "/", host200 + "/", host254 + "/"},
           Case{host254 + "h", {host5000}, host254 + "h", host5000.substr(0, 255), "\\"},
       }) {
    // A fresh machine per case, so an RA set earlier cannot reach a case that leaves it unset.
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
