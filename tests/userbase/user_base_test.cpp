// Which user base the door reads from the user folder, and what it lists:
// each sample base of tests/data/userbases as its package wrote it, the
// order of the names, names in any case, Mystic and Renegade told apart by
// content, USERBASE, empty files, and what the door says of a file it
// cannot list.
#include "userbase/user_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "run.h"
#include "userbase/record_fixture.h"
#include "userbase/sample_bases.h"
#include "userbase_writers.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {
namespace {

// One load of a user folder: write files first, then call Load, then look at Listed and run.users.
// The machine must stay declared before run, because members are initialized in that order and run
// is built from it. The tests take a new BaseRun for each case, so that no file or list is left
// over from the one before.
struct BaseRun {
  FakeMachine machine;
  quorvix::Run run{machine};
  // Starts at the value the tests also expect after a load, so it says something only once Load
  // has run.
  int exitCode = -1;

  // The door's DOS name for the folder that Write fills as BASE/ and that some tests reach as
  // root()/BASE. The three must keep naming the same folder, or the door finds no base.
  BaseRun() { run.paths.userDir = "C:\\BASE\\"; }
  void Write(const std::string& name, std::string_view bytes) {
    machine.WriteFile("BASE/" + name, bytes);
  }
  // The sample folder's files, under their names or others.
  void WriteSample(const std::string& folder, const std::string& renamedTo = "") {
    for (const FolderFile& file : FolderFiles(folder)) {
      // With renamedTo given, each file of the folder gets that one name, so this suits folders
      // with a single file to write.
      Write(renamedTo.empty() ? file.name : renamedTo, file.bytes);
    }
  }
  std::string Load(UserBaseKind kind = UserBaseKind::kAuto) {
    run.userBaseKind = kind;
    std::string shown;
    // The text is assigned only if LoadUserBase returns. Were the run to end inside it, shown
    // would stay empty and look like success, which is why tests check exitCode as well.
    exitCode = machine.RunToEnd([&] { shown = LoadUserBase(run); });
    return shown;
  }
  // Copies the table into a plain vector, in list order, so that it can be compared with the
  // expected users in one step.
  std::vector<BaseUser> Listed() const {
    return std::vector<BaseUser>(run.users.users.begin(), run.users.users.end());
  }
};

const SampleBase& Sample(const std::string& folder) {
  for (const SampleBase& base : SampleBases()) {
    if (base.folder == folder) return base;
  }
  // A misspelled folder fails the test here and is not mistaken for an empty expectation. The
  // reference returned above points into the static table of SampleBases and stays valid.
  throw std::logic_error("no sample " + folder);
}

// A USERS.BBS of one user, unlike any sample's.
std::string OneRaUser() {
  return tools::BuildUsersBbs({{.alias = "Only in USERS.BBS", .calls = 3}});
}

TEST(UserBase, EachSampleBaseListsItsUsersFoundByItsFilesOrNamed) {
  for (const SampleBase& base : SampleBases()) {
    // AUTO must find the base by its files, and the named kind must lead to the same list.
    for (UserBaseKind kind : {UserBaseKind::kAuto, base.kind}) {
      SCOPED_TRACE(base.folder + (kind == UserBaseKind::kAuto ? ", AUTO" : ", USERBASE"));
      BaseRun r;
      r.WriteSample(base.folder);
      EXPECT_EQ(r.Load(kind), "");
      EXPECT_EQ(r.exitCode, -1);
      EXPECT_EQ(r.Listed(), base.listed);
      // The count is one more than the users listed: six users give 7, and an empty base gives 1.
      EXPECT_EQ(r.run.users.userCount, base.listed.size() + 1);
      // False for these bases; the USERS.BBS cases further down expect true.
      EXPECT_FALSE(r.run.users.countsSigned);
      // Read only, and closed again.
      for (const ScratchFiles::OpenCall& open : r.machine.scratchFiles().opens()) {
        EXPECT_EQ(open.access, FileAccess::kRead) << open.path;
      }
      EXPECT_EQ(r.machine.filesOpenAtEnd().size(), 0u);
    }
  }
}

TEST(UserBase, NamesInAnyCase) {
  const struct {
    const char* folder;
    const char* file;
    const char* written;
  } cases[] = {
      {"synchronet", "user.tab", "USER.TAB"},   {"synchronet-3.19", "user.dat", "User.Dat"},
      {"mystic", "users.dat", "USERS.DAT"},     {"enigma", "user.sqlite3", "USER.SQLITE3"},
      {"wwiv", "user.lst", "User.LST"},         {"maximus", "USER.BBS", "user.bbs"},
      {"maximus-unix", "user.bbs", "USER.BBS"}, {"renegade", "USERS.DAT", "users.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " as " + c.written);
    BaseRun r;
    for (const FolderFile& file : FolderFiles(c.folder)) {
      // Leaves out the folder's other files, so the list must come from this one alone. If no file
      // matched, nothing would be written and the load would report a missing base.
      if (file.name == c.file) r.Write(c.written, file.bytes);
    }
    EXPECT_EQ(r.Load(), "");
    EXPECT_EQ(r.Listed(), Sample(c.folder).listed);
  }
}

// Where several bases stand in one folder, the first in the door's order
// is read: USERS.BBS, user.tab, user.dat, users.dat (Mystic), user.sqlite3,
// user.lst, USER.BBS, USERS.DAT (Renegade); USERBASE reads the one it names.
TEST(UserBase, TheFirstBaseInTheOrderOrTheOneNamed) {
  struct Case {
    const char* what;
    // The samples' own file names are used, so two folders in one row must not share a name.
    std::vector<const char*> folders;  // samples written side by side
    bool usersBbs;
    UserBaseKind kind;
    const char* listedFrom;  // a sample folder, or "RA"
  };
  // From user.tab on, the AUTO rows mostly pair neighbours in the order, which together fix the
  // whole sequence. The rows that name a kind put other bases beside it, some of which AUTO would
  // prefer: USERBASE WWIV has to pass over user.sqlite3, and USERBASE ENIGMA over USERS.BBS.
  const Case cases[] = {
      {"USERS.BBS always wins", {"synchronet", "enigma"}, true, UserBaseKind::kAuto, "RA"},
      {"user.tab before user.dat",
       {"synchronet", "synchronet-3.19"},
       false,
       UserBaseKind::kAuto,
       "synchronet"},
      {"user.dat before users.dat",
       {"synchronet-3.19", "mystic"},
       false,
       UserBaseKind::kAuto,
       "synchronet-3.19"},
      {"Mystic before ENiGMA", {"mystic", "enigma"}, false, UserBaseKind::kAuto, "mystic"},
      {"ENiGMA before WWIV", {"enigma", "wwiv"}, false, UserBaseKind::kAuto, "enigma"},
      {"WWIV before Maximus", {"wwiv", "maximus"}, false, UserBaseKind::kAuto, "wwiv"},
      {"Maximus before Renegade", {"maximus", "renegade"}, false, UserBaseKind::kAuto, "maximus"},
      {"Renegade after ENiGMA", {"renegade", "enigma"}, false, UserBaseKind::kAuto, "enigma"},
      {"USERBASE RA", {"synchronet"}, true, UserBaseKind::kRemoteAccess, "RA"},
      {"USERBASE ENIGMA over USERS.BBS",
       {"enigma", "mystic"},
       true,
       UserBaseKind::kEnigma,
       "enigma"},
      {"USERBASE SYNCHRONET",
       {"synchronet-3.19", "wwiv"},
       true,
       UserBaseKind::kSynchronet,
       "synchronet-3.19"},
      {"USERBASE MAXIMUS", {"maximus-unix", "wwiv"}, false, UserBaseKind::kMaximus, "maximus-unix"},
      {"USERBASE RENEGADE", {"renegade", "wwiv"}, false, UserBaseKind::kRenegade, "renegade"},
      {"USERBASE WWIV", {"wwiv", "enigma"}, false, UserBaseKind::kWwiv, "wwiv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseRun r;
    for (const char* folder : c.folders) r.WriteSample(folder);
    if (c.usersBbs) r.Write("USERS.BBS", OneRaUser());
    EXPECT_EQ(r.Load(c.kind), "");
    // Converted to a string first, because comparing two char pointers would compare addresses and
    // not text.
    if (std::string(c.listedFrom) == "RA") {
      // Ends the test on a mismatch, since the slot checked next has a user only if the count is
      // 2: one user plus one.
      ASSERT_EQ(r.run.users.userCount, 2u);
      EXPECT_EQ(r.run.users.Slot(1).handle, "Only in USERS.BBS");
      EXPECT_TRUE(r.run.users.countsSigned);
    } else {
      EXPECT_EQ(r.Listed(), Sample(c.listedFrom).listed);
    }
  }
}

// Mystic's users.dat and Renegade's USERS.DAT are one name when case does
// not count: what the file holds says which it is, whatever its name's case.
TEST(UserBase, MysticAndRenegadeAreToldApartByWhatTheFileHolds) {
  for (const char* folder : {"mystic", "renegade"}) {
    for (const char* name : {"users.dat", "USERS.DAT", "Users.dat"}) {
      SCOPED_TRACE(std::string(folder) + " as " + name);
      BaseRun r;
      r.WriteSample(folder, name);
      // No kind is named, so the name's case must not sway the choice: each sample is loaded under
      // all three spellings, also under the one usual for the other package.
      EXPECT_EQ(r.Load(), "");
      EXPECT_EQ(r.Listed(), Sample(folder).listed);
    }
  }
}

std::string SampleBytes(const std::string& folder, const std::string& name) {
  for (const FolderFile& file : FolderFiles(folder)) {
    // The name is compared with its case, so it must be spelled as in the sample folder.
    if (file.name == name) return file.bytes;
  }
  throw std::logic_error("no sample file " + name);
}

// A record of 1536 bytes as Mystic's reader checks it, but for its handle's
// length byte, which no String[30] holds.
std::string MysticWithABrokenThirdRecord() {
  std::string bytes = SampleBytes("mystic", "users.dat");
  // Index 2 is the third record, and its handle's length byte is at 2 * 1536 + 8 = 3080. The value
  // 200 is above the 30 characters allowed. The two records before it stay readable, so the door
  // meets the fault only after good users. The cast is there because 200 does not fit a signed
  // char.
  bytes[2 * 1536 + 8] = static_cast<char>(200);
  return bytes;
}

TEST(UserBase, WhatTheDoorSaysInsteadOfTheList) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    UserBaseKind kind;
    std::string shown;
  };
  const std::string mystic = SampleBytes("mystic", "users.dat");
  const std::string renegade = SampleBytes("renegade", "USERS.DAT");
  const std::string wwiv = SampleBytes("wwiv", "user.lst");
  // The door numbers records from 1 in its message, so the damage at index 2 is reported as record
  // 3. The row with user.lst and USER.LST needs a host file system that keeps names differing only
  // in case apart. Competing names are resolved in two ways: USERBASE can settle Mystic against
  // Renegade, but for one kind's file in two cases a file has to go.
  const Case cases[] = {
      {"no base at all",
       {{"names.lst", "x"}},
       UserBaseKind::kAuto,
       "USERS.BBS not found or Path incorrect. Inform your Sysop"},
      {"the named kind's file is missing",
       {{"user.lst", wwiv}},
       UserBaseKind::kEnigma,
       "user.sqlite3 not found or Path incorrect. Inform your Sysop"},
      {"USERBASE RA without USERS.BBS",
       {{"user.lst", wwiv}},
       UserBaseKind::kRemoteAccess,
       "USERS.BBS not found or Path incorrect. Inform your Sysop"},
      {"Mystic's and Renegade's files side by side",
       {{"users.dat", mystic}, {"USERS.DAT", renegade}},
       UserBaseKind::kAuto,
       "USERS.DAT and users.dat compete: set USERBASE in quorvix.ctl. Inform your Sysop"},
      {"one name in two cases",
       {{"user.lst", wwiv}, {"USER.LST", wwiv}},
       UserBaseKind::kAuto,
       "USER.LST and user.lst compete: keep one of them. Inform your Sysop"},
      {"a Renegade file where Mystic's is asked for",
       {{"USERS.DAT", renegade}},
       UserBaseKind::kMystic,
       "USERS.DAT holds no Mystic users. Inform your Sysop"},
      {"users.dat of neither kind",
       {{"users.dat", std::string(3000, 'x')}},
       UserBaseKind::kAuto,
       "users.dat holds neither Mystic nor Renegade users. Inform your Sysop"},
      {"USER.BBS of neither Maximus layout",
       {{"USER.BBS", std::string(2000, '\x01')}},
       UserBaseKind::kAuto,
       "USER.BBS holds neither Maximus layout. Inform your Sysop"},
      {"a broken record",
       {{"users.dat", MysticWithABrokenThirdRecord()}},
       UserBaseKind::kAuto,
       "users.dat, record 3: the Handle is no string of at most 30 characters. Inform your "
       "Sysop"},
      {"no SQLite database",
       {{"user.sqlite3", std::string(4096, 'x')}},
       UserBaseKind::kAuto,
       "user.sqlite3: file is not a database. Inform your Sysop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseRun r;
    for (const auto& [name, bytes] : c.files) r.Write(name, bytes);
    EXPECT_EQ(r.Load(c.kind), c.shown);
    // The door reports the trouble as text and returns; it does not end the program.
    EXPECT_EQ(r.exitCode, -1);
    // Nothing may stay in the list, not even the two good users read before the broken third
    // record.
    EXPECT_EQ(r.run.users.users.size(), 0u) << "a list of garbage";
  }
}

TEST(UserBase, TheRightOneOfTwoCompetingFilesWhenUserbaseNamesTheKind) {
  // The same pair of files is refused under AUTO. With the kind named, the door must pick the
  // matching file and not complain about the other.
  for (UserBaseKind kind : {UserBaseKind::kMystic, UserBaseKind::kRenegade}) {
    BaseRun r;
    r.WriteSample("mystic", "users.dat");
    r.WriteSample("renegade", "USERS.DAT");
    EXPECT_EQ(r.Load(kind), "");
    EXPECT_EQ(r.Listed(), Sample(kind == UserBaseKind::kMystic ? "mystic" : "renegade").listed);
  }
}

TEST(UserBase, AFileTheDoorCannotOpenIsSaid) {
  BaseRun r;
  // A directory with the base's name is found by name but cannot be read as a file. This also
  // creates BASE, which Write would otherwise have filled.
  std::filesystem::create_directories(r.machine.root() / "BASE" / "user.tab");
  EXPECT_EQ(r.Load(), "user.tab cannot be read. Inform your Sysop");
}

TEST(UserBase, AnEmptyFileIsAnEmptyBase) {
  for (const char* name : {"USERS.BBS", "user.tab", "user.dat", "users.dat", "user.sqlite3",
                           "user.lst", "USER.BBS", "USERS.DAT"}) {
    SCOPED_TRACE(name);
    BaseRun r;
    r.Write(name, "");
    EXPECT_EQ(r.Load(), "");
    // No users still means a count of 1, and slot 1 can be read and has an empty handle. A file of
    // no bytes is thus not treated as one of the wrong kind, not even a users.dat that could be
    // Mystic's or Renegade's.
    EXPECT_EQ(r.run.users.userCount, 1u);
    EXPECT_EQ(r.run.users.Slot(1).handle, "");
  }
}

// A base written by the door's own writers, of every kind, lists what it was
// given: the writers the benchmarks use make what the readers read.
TEST(UserBase, TheWritersBasesReadBack) {
  std::vector<tools::ListUser> users;
  // The values stay small on purpose of the comparison: the largest count is 150 * 3 = 450, far
  // below the 16-bit cap of some layouts, so one expected list serves them all. Every tenth user
  // is deleted, 15 of 150, which leaves 135 to be listed.
  for (int i = 1; i <= 150; ++i) {
    users.push_back({.handle = "Caller " + std::to_string(i),
                     .location = "Town " + std::to_string(i % 7),
                     .calls = static_cast<std::uint32_t>(i * 3),
                     .uploads = static_cast<std::uint32_t>(i),
                     .downloads = static_cast<std::uint32_t>(i * 2),
                     .deleted = i % 10 == 0});
  }
  std::vector<BaseUser> expected;
  for (const tools::ListUser& user : users) {
    // The writers get the deleted users too, so the readers have to recognize each layout's own
    // mark for them.
    if (user.deleted) continue;
    expected.push_back(
        MakeUser(user.handle, user.location, user.calls, user.uploads, user.downloads));
  }
  // The bases made of records, which are built as bytes in memory. ENiGMA's is a database file and
  // is handled after the loop.
  for (tools::RecordBase base :
       {tools::RecordBase::kSynchronetTab, tools::RecordBase::kSynchronetDat,
        tools::RecordBase::kMystic, tools::RecordBase::kWwiv, tools::RecordBase::kMaximusDos,
        tools::RecordBase::kMaximusUnix, tools::RecordBase::kRenegade}) {
    SCOPED_TRACE(tools::FileNameOf(base));
    BaseRun r;
    r.Write(tools::FileNameOf(base), tools::BuildRecordBase(base, users));
    EXPECT_EQ(r.Load(), "");
    EXPECT_EQ(r.Listed(), expected);
  }
  BaseRun r;
  // SQLite creates a missing database file but not a missing folder, and this base does not go
  // through Write, so the folder has to exist first.
  std::filesystem::create_directories(r.machine.root() / "BASE");
  tools::WriteEnigmaBase((r.machine.root() / "BASE").string() + "/user.sqlite3", users);
  EXPECT_EQ(r.Load(), "");
  EXPECT_EQ(r.Listed(), expected);
}

}  // namespace
}  // namespace quorvix::testing
