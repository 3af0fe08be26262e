// ENiGMA½'s user.sqlite3: who is listed (active accounts only), what of
// them (UTF-8 turned into code page 437), databases that are no ENiGMA
// user base, and one that changes while the door reads it.
#include "userbase/enigma_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/another_user.h"
#include "fakes/fake_machine.h"
#include "fakes/sqlite_connection.h"
#include "run.h"
#include "userbase/record_fixture.h"
#include "userbase/sample_bases.h"
#include "userbase_writers.h"

namespace quorvix::testing {
namespace {

using tools::EnigmaUser;
using Properties = std::vector<std::pair<std::string, std::string>>;

// A fake machine with a freshly written user base and a run to load it into. The member order
// matters: run and path are both initialised from machine, so machine has to be declared first.
struct EnigmaRun {
  FakeMachine machine;
  quorvix::Run run{machine};
  std::string path = (machine.root() / "user.sqlite3").string();

  explicit EnigmaRun(const std::vector<EnigmaUser>& users = {}) {
    tools::WriteEnigmaBase(path, users);
  }
  std::string Load() {
    std::string problem;
    // The same -1 is expected when the base is refused, so a bad base does not show in the result
    // of RunToEnd but only in the problem text.
    EXPECT_EQ(machine.RunToEnd([&] { problem = LoadEnigmaBase(run, path); }), -1);
    return problem;
  }
  // Returns a copy, so a list taken before another Load stays as it was.
  std::vector<BaseUser> Listed() const {
    return std::vector<BaseUser>(run.users.users.begin(), run.users.users.end());
  }
};

EnigmaUser Active(std::int64_t id, std::string name, Properties more = {}) {
  // An account needs the status text "2" to be listed. The properties in more follow it, so a case
  // names just what it is about.
  Properties properties = {{"account_status", "2"}};
  properties.insert(properties.end(), more.begin(), more.end());
  return EnigmaUser{id, std::move(name), std::move(properties)};
}

TEST(EnigmaBase, WhoIsListedAndWhatOfThem) {
  struct Case {
    const char* what;
    std::vector<EnigmaUser> users;
    std::vector<BaseUser> listed;
  };
  // Some expected values need working out. Status " 2" is not active, as the text must match
  // exactly. A count of 4294967296 or more stops at 4294967295, while "", "-5" and "12 files" give
  // the same as no count at all. In the broken UTF-8, E2 82 cut short by a "d" is one sequence and
  // one "?", but ED A0 80, an encoded surrogate, gives three, and C0 AF, an overlong form, gives
  // two. Literals are split after some hex escapes because an escape swallows every hex digit that
  // follows: "\x82" and "e" would otherwise become one number.
  const Case cases[] = {
      {"no users", {}, {}},
      {"one user",
       {Active(1, "Solo",
               {{"location", "Here"},
                {"login_count", "3"},
                {"ul_total_count", "4"},
                {"dl_total_count", "5"}})},
       {MakeUser("Solo", "Here", 3, 4, 5)}},
      {"only account_status 2 is active",
       {Active(1, "Active"), EnigmaUser{2, "Disabled", {{"account_status", "0"}}},
        EnigmaUser{3, "Inactive", {{"account_status", "1"}}},
        EnigmaUser{4, "Locked", {{"account_status", "3"}}},
        EnigmaUser{5, "Unset", {{"account_status", ""}}}, EnigmaUser{6, "No status", {}},
        EnigmaUser{7, "Padded", {{"account_status", " 2"}}}, Active(8, "Also active")},
       {MakeUser("Active"), MakeUser("Also active")}},
      {"by user id, whatever order the rows were written in",
       {Active(10, "Ten"), Active(2, "Two"), Active(3, "Three")},
       {MakeUser("Two"), MakeUser("Three"), MakeUser("Ten")}},
      {"the longest texts, and longer ones cut to the columns",
       {Active(1, std::string(35, 'H'), {{"location", std::string(25, 'L')}}),
        Active(2, std::string(60, 'h'), {{"location", std::string(60, 'l')}})},
       {MakeUser(std::string(35, 'H'), std::string(25, 'L')),
        MakeUser(std::string(35, 'h'), std::string(25, 'l'))}},
      {"counts at their limits",
       {Active(1, "Largest",
               {{"login_count", "4294967295"},
                {"ul_total_count", "4294967296"},
                {"dl_total_count", "99999999999999999999999"}}),
        Active(2, "Not numbers",
               {{"login_count", ""}, {"ul_total_count", "-5"}, {"dl_total_count", "12 files"}})},
       {MakeUser("Largest", "", 4294967295u, 4294967295u, 4294967295u), MakeUser("Not numbers")}},
      {"UTF-8 in code page 437, ? for what it lacks",
       {Active(1,
               "Ren\xc3\xa9"
               "e M\xc3\xbcller",
               {{"location",
                 "La Coru\xc3\xb1"
                 "a"}}),
        Active(2, "\xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac \xf0\x9f\x98\x80",
               {{"location", "\xe2\x95\x94\xe2\x95\x90\xc2\xbd\xcf\x80"}})},
       {MakeUser("Ren\x82"
                 "e M\x81"
                 "ller",
                 "La Coru\xa4"
                 "a"),
        MakeUser("?? ? ?", "\xc9\xcd\xab\xe3")}},
      {"broken UTF-8 shows ? for each broken sequence",
       {Active(1,
               "a\xff"
               "b\xc3"
               "c\xe2\x82"
               "d\xed\xa0\x80"
               "e\xc0\xaf"
               "f\xc3"),
        Active(2, "\x80\x80x")},
       {MakeUser("a?b?c?d???e??f?"), MakeUser("??x")}},
      {"the cut is made in code page 437: 35 accented letters",
       {Active(1,
               [] {
                 std::string name;
                 // Forty letters of two bytes make 80 bytes. Cutting those at 35 bytes would leave
                 // 17 letters and half of another, whereas cutting after the conversion leaves 35
                 // whole ones.
                 for (int i = 0; i < 40; ++i) name += "\xc3\xa9";
                 return name;
               }())},
       {MakeUser(std::string(35, '\x82'))}},
      {"control characters stay control bytes (the list shows them as dots)",
       {Active(1,
               "a\x01"
               "b\x1b[2J")},
       {MakeUser("a\x01"
                 "b\x1b[2J")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine and base for each case, so no user carries over from the case before.
    EnigmaRun r(c.users);
    EXPECT_EQ(r.Load(), "");
    EXPECT_EQ(r.Listed(), c.listed);
    // The count is one more than the users listed, so an empty base gives 1.
    EXPECT_EQ(r.run.users.userCount, c.listed.size() + 1);
  }
}

TEST(EnigmaBase, TheSampleAsEnigmaWroteIt) {
  FakeMachine machine;
  quorvix::Run run{machine};
  const std::string path = machine
                               .WriteFile("user.sqlite3",
                                          [] {
                                            const Bytes bytes = SampleFile("enigma/user.sqlite3");
                                            return std::string(bytes.begin(), bytes.end());
                                          }())
                               .string();
  std::string problem;
  machine.RunToEnd([&] { problem = LoadEnigmaBase(run, path); });
  EXPECT_EQ(problem, "");
  // Six users are listed, and the missing ids leave no gaps in the slots: id 7 is in slot 5 and id
  // 8 in slot 6.
  ASSERT_EQ(run.users.userCount, 7u);  // 1, 2, 3, 4, 7, 8
  EXPECT_EQ(run.users.Slot(3).handle, "Renee Muller");
  EXPECT_EQ(run.users.Slot(3).location, std::string_view("La Coru\xa4"
                                                         "a, Espa\xa4"
                                                         "a"));
  EXPECT_EQ(run.users.Slot(5).handle, "Shadow");
  // Opened for reading only.
  ASSERT_EQ(machine.databases().reads().size(), 1u);
  // The two flags are separate bits, so both are tested: read-only must be set and read-write must
  // be clear.
  EXPECT_NE(machine.databases().reads()[0].openFlags & SQLITE_OPEN_READONLY, 0);
  EXPECT_EQ(machine.databases().reads()[0].openFlags & SQLITE_OPEN_READWRITE, 0);
  // Immutable tells SQLite that the file cannot change, so it takes no locks and looks for no
  // changes. That would be wrong for a base in a writable folder, which the BBS may be writing to.
  EXPECT_FALSE(machine.databases().reads()[0].immutable);
}

// The sample as ENiGMA wrote it (WAL mode, no -shm beside it) in a folder
// nobody may write: read as immutable, and nothing made beside it.
TEST(EnigmaBase, TheSampleInAReadOnlyFolder) {
  OpenFolder folder;
  const Bytes sample = SampleFile("enigma/user.sqlite3");
  const std::string path = folder.File("user.sqlite3");
  // The stream is a temporary that closes at the end of this statement, so the whole sample is on
  // disk before the folder is made read-only.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(sample.data()),
             static_cast<std::streamsize>(sample.size()));
  folder.MakeReadOnly();
  // Permission bits do not hold back root, so the load runs as another user. The outcome comes
  // back as a code: 1 for a reported problem, 2 for the wrong users, 3 for the wrong way of
  // opening, 0 when all is well.
  const int code = AsAnotherUser([&] {
    FakeMachine machine;
    quorvix::Run run{machine};
    std::string problem;
    machine.RunToEnd([&] { problem = LoadEnigmaBase(run, path); });
    if (!problem.empty()) return 1;
    if (run.users.userCount != 7 || run.users.Slot(6).handle != "ByteBandit") return 2;
    // The last read is the one that counts, which leaves room for an earlier attempt that was not
    // immutable.
    const FakeDatabases::Read& read = machine.databases().reads().back();
    return read.immutable && (read.openFlags & SQLITE_OPEN_READWRITE) == 0 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  // The database itself is the one entry; a -wal or -shm file left beside it would raise the
  // count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(EnigmaBase, DatabasesThatAreNoEnigmaUserBase) {
  struct Case {
    const char* what;
    std::vector<std::string> sql;
    std::string problem;
  };
  // The statements of a case run in order on a good base with one user. In the last case the order
  // is essential: sqlite_master takes the UPDATE only once writable_schema is on. The newline in
  // the table's name must come out as "?" in the problem text.
  const Case cases[] = {
      {"no tables at all",
       {"DROP TABLE user_property", "DROP TABLE user"},
       "no ENiGMA user tables in it"},
      {"no properties", {"DROP TABLE user_property"}, "no ENiGMA user tables in it"},
      // A view could give rows without end.
      {"a view for a table",
       {"DROP TABLE user", "CREATE VIEW user AS SELECT 1 AS id, 'x' AS user_name"},
       "no ENiGMA user tables in it"},
      {"another layout",
       {"DROP TABLE user_property", "CREATE TABLE user_property (user_id, name, value)"},
       "no such column: prop_name"},
      // SQLite names the file's own table, control bytes and all.
      {"a schema SQLite cannot read",
       {"CREATE TABLE \"one\ntwo\" (x)", "PRAGMA writable_schema = ON",
        "UPDATE sqlite_master SET sql = 'CREATE TABLE broken (' WHERE name LIKE 'one%'"},
       "malformed database schema (one?two)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnigmaRun r({Active(1, "One")});
    {
      // The block ends the writer's life before the load, which then reads the altered schema
      // through a connection of its own.
      SqliteConnection writer(r.path);
      for (const std::string& sql : c.sql) writer.Exec(sql);
    }
    EXPECT_EQ(r.Load(), c.problem);
    EXPECT_EQ(r.run.users.users.size(), 0u);
    // The same count as for a base without users: a refused base leaves no partial list behind.
    EXPECT_EQ(r.run.users.userCount, 1u);
  }
}

// Rows of user_property whose user is gone (ENiGMA deletes them with the
// user, but only where SQLite's foreign keys are on).
TEST(EnigmaBase, PropertiesOfNoUserAreNoUser) {
  EnigmaRun r({Active(1, "One"), Active(3, "Three")});
  // The stray ids lie before, between and after the real ones (-1, 2 and 99), so a reader that
  // walks users and properties side by side has to skip them at each place. Their active status
  // must neither make a user nor pass to a neighbour.
  SqliteConnection(r.path).Exec(
      "INSERT INTO user_property VALUES (2, 'account_status', '2'), (2, 'login_count', '7'), "
      "(99, 'account_status', '2'), (-1, 'account_status', '2')");
  EXPECT_EQ(r.Load(), "");
  EXPECT_EQ(r.Listed(), (std::vector<BaseUser>{MakeUser("One"), MakeUser("Three")}));
}

// The BBS commits while the door reads: the door lists the base as it stood
// when its reading began, one snapshot, whatever was written meanwhile.
TEST(EnigmaBase, ABaseThatChangesWhileItIsReadIsListedAsItStoodAtTheStart) {
  EnigmaRun r({Active(1, "First"), Active(2, "Second", {{"login_count", "5"}})});
  // The writer stays open during the load. Its commit can succeed beside an open reader because
  // SQLite's WAL mode lets the reader keep its snapshot; with a rollback journal the reader's lock
  // would hold the commit up.
  SqliteConnection writer(r.path);
  bool changed = false;
  r.machine.databases().set_rowHook([&](const std::string&, std::size_t query, std::size_t row) {
    // Queries and rows count from 0. The changed flag keeps the transaction from running twice,
    // since a second INSERT of user 3 would add to what the test expects.
    if (query != 1 || row != 0 || changed) return;  // the first user's row
    changed = true;
    writer.Exec(
        "BEGIN; DELETE FROM user WHERE id = 1; DELETE FROM user_property WHERE user_id = 1; "
        "UPDATE user_property SET prop_value = '9' WHERE user_id = 2 AND prop_name = "
        "'login_count'; INSERT INTO user VALUES (3, 'Third'); INSERT INTO user_property VALUES "
        "(3, 'account_status', '2'); COMMIT");
  });
  EXPECT_EQ(r.Load(), "");
  // Without this the test could pass with the hook never having fired.
  EXPECT_TRUE(changed);
  // Still the old state in every part: First is there, Second has 5 logins and not 9, and Third is
  // missing.
  EXPECT_EQ(r.Listed(), (std::vector<BaseUser>{MakeUser("First"), MakeUser("Second", "", 5)}));
  // Read again, the door sees what was committed.
  r.machine.databases().set_rowHook({});
  EXPECT_EQ(r.Load(), "");
  // The second load replaces the list and does not add to it: First is gone, and Second appears
  // once, with the new count.
  EXPECT_EQ(r.Listed(), (std::vector<BaseUser>{MakeUser("Second", "", 9), MakeUser("Third")}));
}

}  // namespace
}  // namespace quorvix::testing
