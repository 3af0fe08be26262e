#include "userbase/record_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>

#include <string.h>

#include "fakes/fake_machine.h"
#include "fakes/recording_port.h"
#include "run.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

using tools::BuildUserRecord;
using tools::BuildUsersBbs;
using tools::UserRecord;

namespace {

// Loads a user file built from bytes; gives the exit code when the load ended the program.
struct Loaded {
  FakeMachine machine;
  Run run{machine};
  int exitCode = -1;

  // hook: sees every read of the file before it is made (ScratchFiles::ReadHook).
  explicit Loaded(const std::string& bytes, ScratchFiles::ReadHook hook = {},
                  const RecordFormat& format = kRemoteAccessFormat) {
    machine.WriteFile("users.bbs", bytes);
    machine.scratchFiles().set_readHook(std::move(hook));
    RecordFile file(machine);
    if (file.Reset("C:\\USERS.BBS") != kDosOk) throw std::runtime_error("no file");
    exitCode = machine.RunToEnd([&] { problem = LoadRecords(run, file, format); });
    closed = !file.isOpen();
  }
  bool closed = false;
  const BaseUser& slot(int n) const { return run.users.Slot(static_cast<std::uint32_t>(n)); }
  std::int64_t calls(int n) const { return run.users.Shown(slot(n).calls); }
  std::int64_t uploads(int n) const { return run.users.Shown(slot(n).uploads); }
  std::int64_t downloads(int n) const { return run.users.Shown(slot(n).downloads); }
  std::string problem;
};

std::vector<UserRecord> KeptUsers(int count) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= count; ++i) users.push_back(UserRecord{.alias = "U" + std::to_string(i)});
  return users;
}

TEST(LoadUsers, KeepsDropsAndResetsSlots) {
  Loaded loaded(BuildUsersBbs({
      UserRecord{.alias = "Ann", .location = "Berlin", .calls = 5, .uploads = -3, .downloads = 7},
      UserRecord{.alias = "Gone", .location = "X", .calls = 9, .deleted = true},
      UserRecord{.alias = "Shy", .hidden = true},
      UserRecord{.alias = "Both", .deleted = true, .hidden = true},
      UserRecord{.alias = "Other bits",
                 .location = std::string(25, 'L'),
                 .attribute1 = 0xFE,
                 .attribute2 = 0xF7},
      UserRecord{.alias = "Last dropped", .calls = 4, .deleted = true},
  }));
  EXPECT_EQ(loaded.exitCode, -1);
  EXPECT_EQ(loaded.run.users.userCount, 3);
  EXPECT_EQ(loaded.slot(1).handle, "Ann");
  EXPECT_EQ(loaded.slot(1).location, "Berlin");
  EXPECT_EQ(loaded.calls(1), 5);
  EXPECT_EQ(loaded.uploads(1), -3);
  EXPECT_EQ(loaded.downloads(1), 7);
  EXPECT_EQ(loaded.slot(2).handle, "Other bits");
  EXPECT_EQ(loaded.slot(2).location, std::string(25, 'L'));
  // The last record was dropped: its slot stays reset.
  EXPECT_EQ(loaded.slot(3).handle, " ");
  EXPECT_EQ(loaded.slot(3).location, " ");
  EXPECT_EQ(loaded.calls(3), 0);
  EXPECT_EQ(loaded.slot(4).handle, "");
}

TEST(LoadUsers, EmptyAndAllDroppedFiles) {
  Loaded empty("");
  EXPECT_EQ(empty.run.users.userCount, 1);
  EXPECT_EQ(empty.slot(1).handle, "");

  Loaded dropped(BuildUsersBbs(
      {UserRecord{.alias = "a", .deleted = true}, UserRecord{.alias = "b", .hidden = true}}));
  EXPECT_EQ(dropped.run.users.userCount, 1);
  EXPECT_EQ(dropped.slot(1).handle, " ");
}

TEST(LoadUsers, PartialRecordAndLyingLengthBytes) {
  std::string bytes = BuildUsersBbs({
      UserRecord{.alias = "Zero", .aliasLength = 0, .locationLength = 0},
      UserRecord{.alias = "Long", .location = "Far", .aliasLength = 255, .locationLength = 255},
  });
  bytes += BuildUserRecord(UserRecord{.alias = "Partial"}).substr(0, 500);
  Loaded loaded(bytes);
  EXPECT_EQ(loaded.run.users.userCount, 3);  // the partial record is absent
  EXPECT_EQ(loaded.slot(1).handle, "");
  EXPECT_EQ(loaded.slot(1).location, "");
  // A length byte above the capacity is cut to the capacity.
  EXPECT_EQ(loaded.slot(2).handle.size(), 35u);
  EXPECT_EQ(loaded.slot(2).handle.view().substr(0, 4), "Long");
  EXPECT_EQ(loaded.slot(2).location.size(), 25u);
  EXPECT_EQ(loaded.slot(3).handle, "");
}

TEST(LoadUsers, SixHundredNinetyEightFitTheNextOverruns) {
  Loaded full(BuildUsersBbs(KeptUsers(698)));
  EXPECT_EQ(full.exitCode, -1);
  EXPECT_EQ(full.run.users.userCount, 699);
  EXPECT_EQ(full.slot(698).handle, "U698");

  Loaded over(BuildUsersBbs(KeptUsers(699)));
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_EQ(over.machine.Row(1), "Internal Overrun!!!!! Program stoped.");
  EXPECT_EQ(over.machine.delays(), std::vector<std::uint32_t>{2000});
  EXPECT_EQ(over.run.users.userCount, 700);
}

TEST(LoadUsers, OverrunIsForTheLocalScreenOnly) {
  FakeMachine machine;
  quorvix::Run run{machine};
  RecordingPort port(&machine);
  port.Attach(run);
  machine.screen().SetWindow(1, 1, 80, 24);
  machine.ConsoleWriteLine("earlier output");
  machine.ConsoleWriteLine("more of it");
  machine.WriteFile("users.bbs", BuildUsersBbs(KeptUsers(699)));
  RecordFile file(machine);
  ASSERT_EQ(file.Reset("C:\\USERS.BBS"), kDosOk);
  EXPECT_EQ(machine.RunToEnd([&] { LoadRecords(run, file, kRemoteAccessFormat); }), 1);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(machine.Row(1), "Internal Overrun!!!!! Program stoped.");
  EXPECT_EQ(machine.Row(2), "");            // the screen was cleared first
  EXPECT_EQ(machine.screen().WhereY(), 2);  // and a line end followed
}

TEST(LoadUsers, HugeFileEndsWithTheOverrunWithoutReadingOn) {
  // 100 MB of kept users: the load stops at the 699th, long before the end.
  std::string record = BuildUserRecord(UserRecord{.alias = "Many"});
  std::string bytes;
  bytes.reserve(100'000'000);
  while (bytes.size() + record.size() <= 100'000'000) bytes += record;
  Loaded loaded(bytes);
  EXPECT_EQ(loaded.exitCode, 1);
  EXPECT_EQ(loaded.run.users.userCount, 700);
}

// The BBS writes its user file while the door reads it: the file is cut
// (packed, or rewritten from the start) or added to. The door reads a block
// of 64 records at a time: every slot holds a whole record of the file as
// it stood at that block's read, none is read twice or from stale bytes, and
// a file that grows is listed as it was when the load began.
TEST(LoadUsers, AFileChangedWhileItIsReadGivesWholeRecordsOnly) {
  constexpr std::size_t kRecord = 1016;
  using Change = std::function<void(const std::filesystem::path&)>;
  const auto cutTo = [](std::uintmax_t bytes) -> Change {
    return
        [bytes](const std::filesystem::path& file) { std::filesystem::resize_file(file, bytes); };
  };
  struct Case {
    const char* what;
    std::string bytes;
    int changedBeforeRead;  // the first read is 1
    Change change;
    int usersListed;
  };
  std::vector<UserRecord> packed = KeptUsers(300);
  for (int i = 0; i < 700; ++i) packed.push_back(UserRecord{.alias = "Gone", .deleted = true});
  const Case cases[] = {
      {"cut to 10 records before the first read", BuildUsersBbs(KeptUsers(100)), 1,
       cutTo(10 * kRecord), 10},
      {"cut inside the 11th record before the first read", BuildUsersBbs(KeptUsers(100)), 1,
       cutTo(10 * kRecord + 500), 10},
      {"cut to 10 records after the first block", BuildUsersBbs(KeptUsers(100)), 2,
       cutTo(10 * kRecord), 64},
      {"cut inside the 71st record after the first block", BuildUsersBbs(KeptUsers(100)), 2,
       cutTo(70 * kRecord + 500), 70},
      {"cut to nothing before the first read", BuildUsersBbs(KeptUsers(100)), 1, cutTo(0), 0},
      // Read on from the last record, these would be 700 copies of it: an overrun.
      {"packed: the 700 deleted users behind the 300 kept ones go", BuildUsersBbs(packed), 5,
       cutTo(300 * kRecord), 300},
      {"50 users added", BuildUsersBbs(KeptUsers(20)), 1,
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << BuildUsersBbs(KeptUsers(50));
       },
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int reads = 0;
    Loaded loaded(c.bytes, [&](const std::string& path) {
      if (++reads == c.changedBeforeRead) c.change(path);
      return true;
    });
    EXPECT_EQ(loaded.exitCode, -1);
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.run.users.userCount, c.usersListed + 1);
    for (int n = 1; n <= c.usersListed; ++n) {
      ASSERT_EQ(loaded.slot(n).handle, "U" + std::to_string(n)) << "slot " << n;
    }
    EXPECT_EQ(loaded.slot(c.usersListed + 1).handle, "");
  }
}

// Not a seek and a read per record: a block of records at a time.
TEST(LoadUsers, ReadsBlocksOfRecords) {
  int reads = 0;
  Loaded loaded(BuildUsersBbs(KeptUsers(600)), [&](const std::string&) {
    ++reads;
    return true;
  });
  EXPECT_EQ(loaded.run.users.userCount, 601);
  EXPECT_EQ(reads, 10);  // 600 records, 64 to a read
}

// A layout of the tests' own: 24-byte records whose first byte says what the
// decoder answers (L listed, O left out, anything else broken), then a handle
// of up to 10 bytes and the three counts.
constexpr std::size_t kTestRecord = 24;

RecordVerdict DecodeTestRecord(std::span<const std::uint8_t> record, BaseUser& user,
                               const char*& problem) {
  if (record[0] == 'O') return RecordVerdict::kLeftOut;
  if (record[0] != 'L') {
    problem = "the first byte is neither L nor O";
    return RecordVerdict::kBroken;
  }
  const auto* text = reinterpret_cast<const char*>(record.data() + 1);
  user.handle = std::string_view(text, ::strnlen(text, 10));
  const auto count = [&](std::size_t at) {
    return static_cast<std::uint32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16) |
           static_cast<std::uint32_t>(record[at + 3]) << 24;
  };
  user.calls = count(11);
  user.uploads = count(15);
  user.downloads = count(19);
  return RecordVerdict::kListed;
}

const RecordFormat kTestFormat{"Test", kTestRecord, 0, DecodeTestRecord};
const RecordFormat kTestFormatFromRecord2{"Test", kTestRecord, 2, DecodeTestRecord};

std::string TestRecord(char verdict, std::string_view handle = "", std::uint32_t calls = 0,
                       std::uint32_t uploads = 0, std::uint32_t downloads = 0) {
  std::string record(kTestRecord, '\0');
  record[0] = verdict;
  record.replace(1, handle.size(), handle);
  for (int i = 0; i < 4; ++i) {
    record[11 + i] = static_cast<char>(calls >> (8 * i));
    record[15 + i] = static_cast<char>(uploads >> (8 * i));
    record[19 + i] = static_cast<char>(downloads >> (8 * i));
  }
  return record;
}

std::string TestBase(int listed) {
  std::string bytes;
  for (int i = 1; i <= listed; ++i) bytes += TestRecord('L', "U" + std::to_string(i));
  return bytes;
}

// The loader and any base of fixed-size records but USERS.BBS: no overrun,
// unsigned counts, a broken record anywhere lists nothing.
TEST(LoadRecords, EdgeCasesOfAFileOfRecords) {
  struct Case {
    const char* what;
    std::string bytes;
    const RecordFormat* format;
    std::vector<std::string> handles;  // listed, in order
    std::string problem;
  };
  const std::string three = TestRecord('L', "One") + TestRecord('O', "Gone") +
                            TestRecord('L', "Two") + TestRecord('L', "Three");
  const Case cases[] = {
      {"an empty file", "", &kTestFormat, {}, ""},
      {"one user", TestRecord('L', "Solo"), &kTestFormat, {"Solo"}, ""},
      {"users left out", three, &kTestFormat, {"One", "Two", "Three"}, ""},
      {"a record cut short is left out",
       three + TestRecord('L', "Cut").substr(0, 23),
       &kTestFormat,
       {"One", "Two", "Three"},
       ""},
      {"a file shorter than one record",
       TestRecord('L', "Cut").substr(0, 10),
       &kTestFormat,
       {},
       ""},
      {"records before the first user's are no users",
       TestRecord('X') + TestRecord('L', "Zero") + three,
       &kTestFormatFromRecord2,
       {"One", "Two", "Three"},
       ""},
      {"a broken record lists nothing",
       three + TestRecord('X', "Bad") + TestRecord('L', "After"),
       &kTestFormat,
       {},
       "record 5: the first byte is neither L nor O"},
      {"a broken record in a later block",
       TestBase(3000) + TestRecord('?'),
       &kTestFormat,
       {},
       "record 3001: the first byte is neither L nor O"},
      // Read as 24-byte records, 1016-byte ones are other data.
      {"the wrong record size",
       BuildUsersBbs(KeptUsers(2)),
       &kTestFormat,
       {},
       "record 1: the first byte is neither L nor O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded(c.bytes, {}, *c.format);
    EXPECT_EQ(loaded.exitCode, -1);
    EXPECT_EQ(loaded.problem, c.problem);
    EXPECT_TRUE(loaded.closed);
    EXPECT_FALSE(loaded.run.users.countsSigned);
    EXPECT_FALSE(loaded.run.users.resetSlotAfterLast);
    ASSERT_EQ(loaded.run.users.userCount, c.handles.size() + 1);
    for (std::size_t i = 0; i < c.handles.size(); ++i) {
      EXPECT_EQ(loaded.slot(static_cast<int>(i + 1)).handle, c.handles[i]);
    }
    EXPECT_EQ(loaded.slot(static_cast<int>(c.handles.size() + 1)).handle, "");
  }
}

TEST(LoadRecords, CountsAtTheirLimitsStayUnsigned) {
  Loaded loaded(
      TestRecord('L', "Max", 4294967295u, 2147483648u, 70123) + TestRecord('L', "Zero", 0, 0, 0),
      {}, kTestFormat);
  EXPECT_EQ(loaded.calls(1), 4294967295);
  EXPECT_EQ(loaded.uploads(1), 2147483648);
  EXPECT_EQ(loaded.downloads(1), 70123);
  EXPECT_EQ(loaded.calls(2), 0);
}

// No overrun but USERS.BBS's: a base lists all its users.
TEST(LoadRecords, EveryOtherBaseListsAllItsUsers) {
  Loaded loaded(TestBase(100'000), {}, kTestFormat);
  EXPECT_EQ(loaded.exitCode, -1);
  ASSERT_EQ(loaded.run.users.userCount, 100'001u);
  EXPECT_EQ(loaded.slot(700).handle, "U700");
  EXPECT_EQ(loaded.slot(100'000).handle, "U100000");
}

// As for USERS.BBS: records written meanwhile are whole records of the file
// as each block's read found it.
TEST(LoadRecords, AFileChangedWhileItIsRead) {
  const std::size_t perBlock = 65536 / kTestRecord;
  int reads = 0;
  Loaded loaded(
      TestBase(5000),
      [&](const std::string& path) {
        if (++reads == 2) {
          std::filesystem::resize_file(path, (perBlock + 10) * kTestRecord + 5);
        }
        return true;
      },
      kTestFormat);
  EXPECT_EQ(loaded.problem, "");
  ASSERT_EQ(loaded.run.users.userCount, perBlock + 11);
  EXPECT_EQ(loaded.slot(static_cast<int>(perBlock + 10)).handle,
            "U" + std::to_string(perBlock + 10));
}

}  // namespace
}  // namespace quorvix::testing
