// The built door on each BBS package's own user base (the samples of
// tests/data/userbases, as each package wrote them): the caller and the
// sysop see the list page of that base's users, cell for cell alike; and a
// base the door cannot list is said on both sides instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/remote_caller.h"
#include "userbase/sample_bases.h"

namespace quorvix::testing {
namespace {

constexpr char kDot = '\xFA';

// A count as its cell shows it; the samples' counts stay below a million, so
// that only thousands are scaled.
std::string Shown(std::uint32_t count, std::size_t width) {
  const std::string text = std::to_string(count);
  return text.size() <= width ? text : std::to_string(count / 1000) + "k";
}

// Columns 3 to 79 of a row of the page, the list's own (the background
// screen keeps the others): each cell's filler, then its value, drawn left to
// right, so that a longer value is cut by the next cell's filler.
std::string PageRow(const BaseUser& user) {
  std::string row(79, ' ');
  const auto put = [&row](std::size_t column, std::string_view text) {
    row.replace(column - 1, std::min(text.size(), row.size() - (column - 1)), text);
  };
  put(3, std::string(27, kDot));
  put(3, user.handle);
  put(33, std::string(21, kDot));
  put(33, user.location);
  put(57, std::string(9, kDot));
  put(57, Shown(user.calls, 9));
  put(69, std::string(4, kDot));
  const std::string uploads =
      user.uploads > 63999 ? Shown(user.uploads, 4) : Shown(user.uploads, 5);
  put(73 - uploads.size(), uploads);
  put(76, std::string(3, kDot));
  put(76, Shown(user.downloads, 4));
  return row.substr(2);
}

std::string ListColumns(std::string row) {
  row.resize(80, ' ');
  return row.substr(2, 77);
}

Session OnBase(const std::string& folder) {
  Session session;
  session.userBase = folder;
  return session;
}

TEST(RemoteUserBase, EachPackagesBaseIsListedAlikeOnBothSides) {
  InParallel(SampleBases(), [](const SampleBase& base) {
    SCOPED_TRACE(base.folder);
    RemoteCaller door(OnBase(SampleFolderPath(base.folder)));
    ASSERT_TRUE(door.AnswerRip(kRipAnswer)) << door.Describe();
    // Drawn to the last cell: the bases have fewer than 17 users.
    ASSERT_TRUE(door.AwaitBoth(76, 21, "0")) << door.Describe();
    const BaseUser empty;
    for (int row = 5; row <= 21; ++row) {
      const std::size_t slot = static_cast<std::size_t>(row - 5);
      const std::string want = PageRow(slot < base.listed.size() ? base.listed[slot] : empty);
      EXPECT_EQ(ListColumns(door.caller().Row(row)), want) << "row " << row << "\n"
                                                           << door.Describe();
      EXPECT_EQ(ListColumns(door.LocalRow(row)), want) << "row " << row;
    }
    ExpectScreensAgree(door, kListRows);
    door.Type("\033x");
    EXPECT_TRUE(door.AwaitBoth(1, 1, "[Y] Down   [A] Up")) << door.Describe();
    const Ending end = door.AwaitEnd();
    EXPECT_TRUE(end.ended);
    EXPECT_TRUE(EndedWith(end.status, 0)) << door.errors();
  });
}

TEST(RemoteUserBase, ABaseTheDoorCannotListIsSaidOnBothSides) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quorvix-broken-base-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "user.sqlite3") << std::string(4096, 'x');
  RemoteCaller door(OnBase(folder.string()));
  ASSERT_TRUE(door.AnswerRip(kRipAnswer)) << door.Describe();
  const std::string message = "user.sqlite3: file is not a database. Inform your Sysop";
  EXPECT_TRUE(door.AwaitReceived(message)) << door.Describe();
  EXPECT_TRUE(door.AwaitLocal(message)) << door.Describe();
  EXPECT_TRUE(door.AwaitAgreement(
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}))
      << door.Describe();
  const Ending end = door.AwaitEnd();
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(EndedWith(end.status, 0)) << door.errors();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvix::testing
