// SQLite databases read through the system's SQLite: opened for reading
// only (file modes do not stop root, so the open itself is looked at), rows
// a writer still keeps in its -wal file seen, a writer's lock waited for a
// while, a read-only folder read as immutable, and images in memory.
#include "platform/host/sqlite_databases.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/another_user.h"
#include "fakes/sqlite_connection.h"

namespace quorvix::testing {
namespace {

namespace fs = std::filesystem;

// A database of names in WAL mode, fully checkpointed, no -wal beside it.
void MakeNames(const std::string& path, const std::vector<std::string>& names) {
  SqliteConnection db(path);
  db.Exec("PRAGMA journal_mode = WAL");
  db.Exec("CREATE TABLE names (id INTEGER PRIMARY KEY, name TEXT)");
  for (const std::string& name : names) db.Exec("INSERT INTO names (name) VALUES ('" + name + "')");
}

constexpr std::array<std::string_view, 1> kNamesQuery = {"SELECT name FROM names ORDER BY id"};

struct Read {
  std::string problem;
  std::vector<std::string> names;
};

Read ReadNames(SqliteDatabases& databases, const std::string& path) {
  Read read;
  read.problem = databases.ReadDatabase(path, kNamesQuery, [&](std::size_t, HostDatabases::Row r) {
    read.names.emplace_back(r[0]);
    return true;
  });
  return read;
}

// The access mode of each descriptor the process has open on the file.
std::vector<int> AccessModesOn(const std::string& path) {
  std::vector<int> modes;
  const fs::path target = fs::canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path link = fs::read_symlink(entry.path(), error);
    if (error || link != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key != "flags:") continue;
      std::string octal;
      info >> octal;
      modes.push_back(static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE);
    }
  }
  return modes;
}

TEST(SqliteDatabases, OpensTheFileForReadingOnlyEvenAsRoot) {
  OpenFolder folder;
  const std::string path = folder.File("names.sqlite3");
  MakeNames(path, {"Ann", "Bob"});
  SqliteDatabases databases;
  std::vector<int> modes;
  const std::string problem =
      databases.ReadDatabase(path, kNamesQuery, [&](std::size_t, HostDatabases::Row) {
        if (modes.empty()) modes = AccessModesOn(path);
        return true;
      });
  EXPECT_EQ(problem, "");
  ASSERT_FALSE(modes.empty());
  for (int mode : modes) EXPECT_EQ(mode, O_RDONLY);
  EXPECT_NE(databases.lastOpenFlags() & SQLITE_OPEN_READONLY, 0);
  EXPECT_EQ(databases.lastOpenFlags() & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), 0);
  EXPECT_FALSE(databases.lastOpenImmutable());
  EXPECT_TRUE(AccessModesOn(path).empty()) << "closed again";
}

// Never a copy of the main file: what a live BBS committed is read even
// while it still stands in the -wal file, and a write it has not committed
// neither shows nor holds the reader up.
TEST(SqliteDatabases, RowsInTheWalFileAreSeenAndAWriterDoesNotHoldTheReaderUp) {
  OpenFolder folder;
  const std::string path = folder.File("names.sqlite3");
  MakeNames(path, {"Ann"});
  SqliteConnection bbs(path);
  bbs.Exec("PRAGMA wal_autocheckpoint = 0");
  bbs.Exec("INSERT INTO names (name) VALUES ('Committed')");
  ASSERT_GT(fs::file_size(path + "-wal"), 0u);
  bbs.Exec("BEGIN IMMEDIATE");
  bbs.Exec("INSERT INTO names (name) VALUES ('Not yet')");
  SqliteDatabases databases;
  const Read read = ReadNames(databases, path);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.names, (std::vector<std::string>{"Ann", "Committed"}));
  bbs.Exec("COMMIT");
  EXPECT_EQ(ReadNames(databases, path).names,
            (std::vector<std::string>{"Ann", "Committed", "Not yet"}));
}

// A database in rollback mode locked by a writer: about a second, then
// SQLite's own words.
TEST(SqliteDatabases, AWriterThatKeepsTheDatabaseLockedGivesTheClearMessage) {
  OpenFolder folder;
  const std::string path = folder.File("names.sqlite3");
  MakeNames(path, {"Ann"});
  SqliteConnection bbs(path);
  bbs.Exec("PRAGMA journal_mode = DELETE");
  bbs.Exec("BEGIN EXCLUSIVE");
  bbs.Exec("INSERT INTO names (name) VALUES ('Bob')");
  SqliteDatabases databases;
  const Read read = ReadNames(databases, path);
  EXPECT_EQ(read.problem, "database is locked");
  EXPECT_TRUE(read.names.empty());
}

// A read-only folder: no -shm can be made beside the WAL database, and no
// BBS can be writing it: it is read as immutable, and nothing is made.
TEST(SqliteDatabases, AReadOnlyFolderIsReadAsImmutable) {
  OpenFolder folder;
  const std::string path = folder.File("user base? #1 %.sqlite3");  // characters a URI means
  MakeNames(path, {"Ann", "Bob"});
  ASSERT_FALSE(fs::exists(path + "-shm"));
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  folder.MakeReadOnly();
  const int code = AsAnotherUser([&] {
    SqliteDatabases databases;
    const Read read = ReadNames(databases, path);
    if (!read.problem.empty()) return 1;
    if (read.names != std::vector<std::string>{"Ann", "Bob"}) return 2;
    if (!databases.lastOpenImmutable()) return 3;
    if ((databases.lastOpenFlags() & SQLITE_OPEN_READWRITE) != 0) return 4;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(SqliteDatabases, ProblemsInSqlitesWords) {
  OpenFolder folder;
  std::ofstream(folder.File("text.sqlite3")) << std::string(4096, 'x');
  MakeNames(folder.File("names.sqlite3"), {"Ann"});
  SqliteDatabases databases;
  EXPECT_EQ(ReadNames(databases, folder.File("text.sqlite3")).problem, "file is not a database");
  const std::array<std::string_view, 1> other = {"SELECT name FROM people"};
  EXPECT_EQ(databases.ReadDatabase(folder.File("names.sqlite3"), other,
                                   [](std::size_t, HostDatabases::Row) { return true; }),
            "no such table: people");
}

TEST(SqliteDatabases, ImagesInMemory) {
  OpenFolder folder;
  const std::string path = folder.File("names.sqlite3");
  MakeNames(path, {"Ann", "Bob", "Cid"});
  std::ifstream in(path, std::ios::binary);
  const std::string image(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(image[18], 2) << "a WAL database";
  std::vector<std::string> names;
  const auto sink = [&](std::size_t, HostDatabases::Row r) {
    names.emplace_back(r[0]);
    return names.size() < 2;  // enough after two
  };
  EXPECT_EQ(SqliteDatabases::ReadImage(image, kNamesQuery, sink), "");
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(SqliteDatabases::ReadImage(std::string(4096, 'x'), kNamesQuery, sink),
            "file is not a database");
  EXPECT_EQ(SqliteDatabases::ReadImage("", kNamesQuery, sink), "no such table: names");
}

}  // namespace
}  // namespace quorvix::testing
