/*
 * Checks how command line arguments become settings: which are switches, which are host paths, and
 * how the /M suffix enters the configuration name. ParseArguments runs each argument list on a
 * fresh fixture and copies the outcome into a Parsed, so one comparison with kNothing, or with a
 * copy that With has changed, also catches a value that moved by mistake. ParseDoorSwitches leaves
 * the suffix in run.config, and ApplyConfigSuffix takes it from there; NamesExistingPath tells
 * whether a text names something on the host.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/config_internal.h"
#include "platform/path_probe.h"

namespace quorvix::testing {
namespace {

// kNothing and ParseArguments fill this by position, so a new field must take the same place in
// both; the comparison picks it up by itself, PrintTo does not.
struct Parsed {
  LogonSwitch logonSwitch;
  std::string configSuffix;
  std::string dropFilePath;
  std::uint8_t nodeNumber;
  std::uint8_t comPort;
  std::int32_t lockedBaud;
  std::uint8_t ripRequested;
  bool localScreenOff;
  bool dos5Network;

  bool operator==(const Parsed&) const = default;
};

// gtest finds this by the type of its argument and prints both sides of a failed comparison with
// it. int{} is needed because a std::uint8_t would be written as a character.
void PrintTo(const Parsed& p, std::ostream* os) {
  *os << "logon " << static_cast<int>(p.logonSwitch) << " suffix \"" << p.configSuffix
      << "\" path \"" << p.dropFilePath << "\" node " << int{p.nodeNumber} << " com "
      << int{p.comPort} << " baud " << p.lockedBaud << " rip " << int{p.ripRequested} << " off "
      << p.localScreenOff << " network " << p.dos5Network;
}

// What a fresh run holds after ParseDoorSwitches, from the start-up's values.
const Parsed kNothing{LogonSwitch::kAsConfigured, "", "", 1, 0, 0, 0, false, false};

// The stale path and suffix make sure that an empty value in the result was cleared by the
// parsing. The strings are copied out, since the fixture ends with this call.
Parsed ParseArguments(std::vector<std::string> arguments) {
  ConfigFixture f;
  f.run.session.dropFilePath = "C:\\OLD\\";  // the switches always start from empty
  f.run.config.configSuffix = "OL";
  f.machine.SetArguments(std::move(arguments));
  ParseDoorSwitches(f.run);
  const DoorSession& s = f.run.session;
  return Parsed{f.run.config.logonSwitch,
                f.run.config.configSuffix.str(),
                s.dropFilePath.str(),
                s.nodeNumber,
                s.comPort,
                s.lockedBaud,
                s.ripRequested,
                s.localScreenOff,
                f.run.surroundings.dos5Network};
}

// Starts from a copy of kNothing, so a row names only what its switches change and claims that the
// rest stays as it was.
Parsed With(auto change) {
  Parsed p = kNothing;
  change(p);
  return p;
}

TEST(ParseDoorSwitches, EachSwitchSetsItsValue) {
  struct Case {
    std::vector<std::string> arguments;
    Parsed expected;
  };
  // A number switch without a number gives 0, so /N turns node 1 into 0, while /B shows no change
  // because 0 was there already. 300 keeps its low 8 bits, 44, as a node. /P upper-cases the path
  // and ends it with one backslash, and /M keeps two characters. The slash must come first, so "
  // /V" is no switch. The last row shows that a bare /M clears an earlier suffix.
  const Case cases[] = {
      {{}, kNothing},
      {{"/B38400"}, With([](Parsed& p) { p.lockedBaud = 38400; })},
      {{"/B$9600"}, With([](Parsed& p) { p.lockedBaud = 0x9600; })},
      {{"/B"}, kNothing},
      {{"/C2"}, With([](Parsed& p) { p.comPort = 2; })},
      {{"/c258"}, With([](Parsed& p) { p.comPort = 2; })},  // low 8 bits
      {{"/F"}, With([](Parsed& p) { p.logonSwitch = LogonSwitch::kMaintenance; })},
      {{"/h"}, With([](Parsed& p) { p.logonSwitch = LogonSwitch::kMaintenance; })},
      {{"/L"}, With([](Parsed& p) { p.logonSwitch = LogonSwitch::kLocalLogon; })},
      {{"/N5"}, With([](Parsed& p) { p.nodeNumber = 5; })},
      {{"/N300"}, With([](Parsed& p) { p.nodeNumber = 44; })},
      {{"/N"}, With([](Parsed& p) { p.nodeNumber = 0; })},
      {{"/N5x"}, With([](Parsed& p) { p.nodeNumber = 0; })},
      {{"/R"}, With([](Parsed& p) { p.ripRequested = kRipSwitch; })},
      {{"/V"}, With([](Parsed& p) { p.localScreenOff = true; })},
      {{"/w"}, With([](Parsed& p) { p.dos5Network = true; })},
      {{"/P"}, With([](Parsed& p) { p.dropFilePath = "\\"; })},
      {{"/PC:\\BBS"}, With([](Parsed& p) { p.dropFilePath = "C:\\BBS\\"; })},
      {{"/PC:\\BBS\\"}, With([](Parsed& p) { p.dropFilePath = "C:\\BBS\\"; })},
      {{"/pc:\\bbs\\node1"}, With([](Parsed& p) { p.dropFilePath = "C:\\BBS\\NODE1\\"; })},
      {{"/M"}, kNothing},
      {{"/M1"}, With([](Parsed& p) { p.configSuffix = "1"; })},
      {{"/m12"}, With([](Parsed& p) { p.configSuffix = "12"; })},
      {{"/Mabc"}, With([](Parsed& p) { p.configSuffix = "AB"; })},
      {{"/Mabcd"}, With([](Parsed& p) { p.configSuffix = "AB"; })},
      // Not switches, or letters the door does not know.
      {{"/"}, kNothing},
      {{"/X"}, kNothing},
      {{"/?"}, kNothing},
      {{"V"}, kNothing},
      {{"-V"}, kNothing},
      {{" /V"}, kNothing},
      {{""}, kNothing},
      // Several, first to last; a later one of a kind wins.
      {{"/N2", "/N3", "/C1"}, With([](Parsed& p) {
         p.nodeNumber = 3;
         p.comPort = 1;
       })},
      {{"/F", "/L"}, With([](Parsed& p) { p.logonSwitch = LogonSwitch::kLocalLogon; })},
      {{"/Mab", "/M"}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.front());
    EXPECT_EQ(ParseArguments(c.arguments), c.expected);
  }
}

TEST(ParseDoorSwitches, LongArgumentsAreCutNeverOverrun) {
  const std::string digits(298, '1');
  // Of the 300 characters 255 stay, which leaves 253 digits after "/N": far too large a number, so
  // the node becomes 0.
  EXPECT_EQ(ParseArguments({"/N" + digits}), With([](Parsed& p) { p.nodeNumber = 0; }));
  EXPECT_EQ(ParseArguments({"/M" + std::string(298, 'q')}),
            With([](Parsed& p) { p.configSuffix = "QQ"; }));
  // An argument is cut to 255, so the directory keeps 253 characters and its backslash.
  const Parsed path = ParseArguments({"/P" + std::string(298, 'd')});
  EXPECT_EQ(path.dropFilePath, std::string(253, 'D') + "\\");
  const Parsed unknown = ParseArguments({"/" + std::string(299, 'z')});
  EXPECT_EQ(unknown, kNothing);
}

// On Linux every absolute path begins with "/": the program's two directory
// arguments must not be taken for switches when they name what exists.
TEST(ParseDoorSwitches, ExistingHostPathsAreNotSwitches) {
  // Taken as switches, "/var" would turn the local screen off and "/home" would choose the
  // maintenance logon.
  const std::vector<std::string> paths = {"/var/", "/var", "/proc", "/proc/self/", "/run/",
                                          "/bin",  "/lib", "/home", "/mnt",        "/usr"};
  int checked = 0;
  for (const std::string& path : paths) {
    if (!std::filesystem::exists(path)) continue;  // not every host has every folder
    ++checked;
    EXPECT_EQ(ParseArguments({path}), kNothing) << path;
  }
  // Keeps the test from passing on a host where hardly a folder of the list exists.
  EXPECT_GE(checked, 3);
}

TEST(ParseDoorSwitches, ArgumentsThatNameNothingFollowTheSwitchRule) {
  struct Case {
    std::string argument;
    Parsed expected;
  };
  // The letter after the slash decides and the rest is its value: "/nfs-not-here/door" is /N with
  // text that is no number, so node 0, and "/mnt-not-here/x" is /M with "nt-not-here/x", cut to
  // "NT".
  const Case cases[] = {
      {"/var-not-here/", With([](Parsed& p) { p.localScreenOff = true; })},
      {"/home-not-here/bbs/", With([](Parsed& p) { p.logonSwitch = LogonSwitch::kMaintenance; })},
      {"/nfs-not-here/door", With([](Parsed& p) { p.nodeNumber = 0; })},
      {"/mnt-not-here/x", With([](Parsed& p) { p.configSuffix = "NT"; })},
      {"/lx", With([](Parsed& p) { p.logonSwitch = LogonSwitch::kLocalLogon; })},
  };
  for (const Case& c : cases) {
    // On a host that has such a path it would count as a directory, and the row would mean
    // nothing.
    ASSERT_FALSE(std::filesystem::exists(c.argument)) << c.argument;
    EXPECT_EQ(ParseArguments({c.argument}), c.expected) << c.argument;
  }
}

// /proc/self/cwd leads into the scratch folder, so the same "/p..." text is
// a directory argument while the folder exists and a /P switch once it is gone.
TEST(ParseDoorSwitches, BothDirectoryArgumentsBesideSwitches) {
  ConfigFixture f;
  f.machine.WriteFile("home/bbs/users.bbs", "");
  f.machine.WriteFile("srv/door/quorvix.ans", "");
  // /proc/self/cwd follows the current directory of the process, so this must be in force before
  // the paths are looked up and until the end of the test.
  CurrentDirectory inScratch(f.machine.root());
  const std::string users = "/proc/self/cwd/home/bbs/";
  const std::string screens = "/proc/self/cwd/srv/door";
  if (!std::filesystem::exists(users)) GTEST_SKIP() << "no /proc on this host";

  f.machine.SetArguments({users, screens, "/N2", "/v"});
  ParseDoorSwitches(f.run);
  EXPECT_EQ(f.run.session.nodeNumber, 2);
  EXPECT_TRUE(f.run.session.localScreenOff);
  EXPECT_EQ(f.run.config.logonSwitch, LogonSwitch::kAsConfigured);
  EXPECT_EQ(f.run.session.dropFilePath, "");

  // With the folder gone the second argument is /P with "roc/self/cwd/srv/door" as its path, while
  // the first still names a folder.
  std::filesystem::remove_all(f.machine.root() / "srv");
  f.machine.SetArguments({users, screens});
  ParseDoorSwitches(f.run);
  EXPECT_EQ(f.run.session.dropFilePath, "ROC/SELF/CWD/SRV/DOOR\\");
}

TEST(ParseDoorSwitches, AnUpperCasedUnixDropDirectoryStillResolves) {
  ConfigFixture f;
  // /P upper-cases its path, but names on a Linux host differ by case, so Resolve has to find the
  // entries as they are spelled on disk.
  f.machine.WriteFile("Drop/Node1/door.sys", "x");
  const std::string folder = (f.machine.root() / "Drop/Node1").string();
  f.machine.SetArguments({"/P" + folder});
  ParseDoorSwitches(f.run);
  Text255 dropFile(f.run.session.dropFilePath);
  EXPECT_EQ(dropFile.back(), '\\');
  // The name can be appended directly because the path already ends in a backslash.
  dropFile.Append("DOOR.SYS");
  std::uint16_t error = kDosOk;
  const std::string host = f.machine.files().Resolve(dropFile, error);
  EXPECT_EQ(error, kDosOk);
  EXPECT_EQ(host, (f.machine.root() / "Drop/Node1/door.sys").string());
}

TEST(NamesExistingPath, AsksTheHostThroughTheDosNames) {
  FakeMachine machine;
  machine.WriteFile("BBS/Users.bbs", "");
  DosFiles& files = machine.files();
  EXPECT_TRUE(NamesExistingPath(files, (machine.root() / "BBS/Users.bbs").string()));
  EXPECT_TRUE(NamesExistingPath(files, (machine.root() / "BBS").string() + "/"));
  EXPECT_TRUE(NamesExistingPath(files, "C:\\bbs\\USERS.BBS"));
  EXPECT_TRUE(NamesExistingPath(files, "/"));
  EXPECT_FALSE(NamesExistingPath(files, "C:\\bbs\\nothing.bbs"));
  EXPECT_FALSE(NamesExistingPath(files, "/F"));
  EXPECT_FALSE(NamesExistingPath(files, ""));
  EXPECT_FALSE(NamesExistingPath(files, "/" + std::string(300, 'x')));
}

TEST(ApplyConfigSuffix, CutsTheNameAndPutsTheSuffixAfterTheStem) {
  struct Case {
    std::string name;
    std::string suffix;
    std::string result;
  };
  const std::string deep = "C:\\" + std::string(70, 'd') + "\\";  // 74 characters
  // A DOS name is first cut to 79 characters, then split. After the 74 of deep, "quorvix.ctl"
  // keeps only "quorv"; the directory then shrinks to 67, the stem takes the suffix, and the
  // result ends in "quorv1" without an extension. The stem keeps 8 characters and the extension a
  // dot and three, counted from the first dot of the file name, so "my.door.ctl" gives "my.doo".
  const Case cases[] = {
      {"C:\\DOOR\\quorvix.ctl", "", "C:\\DOOR\\quorvix.ctl"},
      {"C:\\DOOR\\quorvix.ctl", "1", "C:\\DOOR\\quorvix1.ctl"},
      {"C:\\DOOR\\quorvix.ctl", "AB", "C:\\DOOR\\quorvixAB.ctl"},
      {"C:\\DOOR\\longername.ctl", "", "C:\\DOOR\\longerna.ctl"},
      {"C:\\DOOR\\longername.ctl", "7", "C:\\DOOR\\longerna7.ctl"},
      {"my.door.ctl", "", "my.doo"},
      {"C:\\D.IR\\quorvix", "1", "C:\\D.IR\\quorvix1"},
      {"quorvix.", "2", "quorvix2."},
      {"A:quorvix.ctl", "1", "A:quorvix1.ctl"},
      {"C:\\DOOR\\", "1", "C:\\DOOR\\1"},
      {"/srv/door/\\quorvix.ctl", "1", "/srv/door/\\quorvix1.ctl"},
      {"", "", ""},
      // The directory keeps 67 characters, the whole name 79.
      {deep + "q.ctl", "", "C:\\" + std::string(64, 'd') + "q.ctl"},
      {deep + "quorvix.ctl", "1", "C:\\" + std::string(64, 'd') + "quorv1"},
      {std::string(300, 'n') + ".ctl", "", std::string(8, 'n')},
      // A host path is split at its last slash and keeps every part whole.
      {"/srv/door/quorvix.ctl", "1", "/srv/door/quorvix1.ctl"},
      {"/srv/door/longername.ctl", "7", "/srv/door/longername7.ctl"},
      {"/srv/door/my.door.ctl", "", "/srv/door/my.door.ctl"},
      {"/srv/door/my.door.ctl", "1", "/srv/door/my1.door.ctl"},
      {"/srv/d.ir/quorvix", "1", "/srv/d.ir/quorvix1"},
      {"/srv/a:b/quorvix.ctl", "1", "/srv/a:b/quorvix1.ctl"},  // no drive in a host path
      {"/" + std::string(200, 'd') + "/quorvix.ctl", "AB",
       "/" + std::string(200, 'd') + "/quorvixAB.ctl"},
      {"/" + std::string(300, 'd'), "", "/" + std::string(254, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " + " + c.suffix);
    ConfigFixture f;
    f.run.config.configSuffix = std::string_view(c.suffix);
    EXPECT_EQ(ApplyConfigSuffix(f.run, c.name).str(), c.result);
  }
}

}  // namespace
}  // namespace quorvix::testing
