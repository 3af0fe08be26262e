#include "lister/list_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/colours.h"
#include "door/keys.h"
#include "fakes/door_fixture.h"
#include "fakes/screens_agree.h"
#include "lister/list_page.h"
#include "userbase/record_loader.h"
#include "users_bbs_writer.h"

namespace quorvix::testing {

using tools::BuildUsersBbs;
using tools::UserRecord;

namespace {

constexpr char kEsc = 27;
constexpr std::uint8_t kDot = 250;
const std::string kHelp = "Y=down A=up S=search ESC=quit";
const std::string kBackground = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[1;36m  The user list\x1b[0m";

// One page row as both sides show it, trailing blanks removed.
struct RowValues {
  std::string alias;
  std::string location;
  std::string calls = "0";
  std::string uploads = "0";
  int uploadsColumn = 72;
  std::string downloads = "0";
};

std::string PageRow(const RowValues& v) {
  std::string row(80, ' ');
  // Nothing is ever written in column 80.
  auto put = [&row](int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column - 1 + i < row.size() - 1; ++i) {
      row[column - 1 + i] = text[i];
    }
  };
  put(3, Repeat(kDot, 27));
  put(3, v.alias);
  put(33, Repeat(kDot, 21));
  put(33, v.location);
  put(57, Repeat(kDot, 9));
  put(57, v.calls);
  put(69, Repeat(kDot, 4));
  put(v.uploadsColumn, v.uploads);
  put(76, Repeat(kDot, 3));
  put(76, v.downloads);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

const std::string kEmptyRow = PageRow({});

std::vector<UserRecord> Numbered(int count) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= count; ++i) {
    users.push_back(UserRecord{
        .alias = "U" + std::to_string(i), .location = "Town " + std::to_string(i), .calls = i});
  }
  return users;
}

// Every caller byte the list left unread.
std::string RestOfLine(Run& run) {
  std::string rest;
  std::uint8_t c = 0;
  while (PollRemoteKey(run, c)) rest.push_back(static_cast<char>(c));
  return rest;
}

struct ListFixture : DoorFixture {
  explicit ListFixture(bool remote = true) {
    if (remote) MakeRemote();
    run.paths.screenDir = "C:\\SCREENS\\";
    machine.WriteFile("screens/quorvix.ans", kBackground);
    run.textLines.lines[1] = "Search by (H)andle or (L)ocation?";
    run.textLines.lines[2] = "Handle starts with ....: ";
    run.textLines.lines[3] = "Location starts with ....: ";
    run.textLines.lines[4] = kHelp;
    machine.set_idleLimitMs(60'000);
  }

  // The users as USERS.BBS holds them: signed counts.
  void SetUsers(const std::vector<UserRecord>& users) {
    run.users.Clear();
    run.users.countsSigned = true;
    for (const UserRecord& record : users) {
      BaseUser user;
      user.handle = record.alias;
      user.location = record.location;
      user.calls = static_cast<std::uint32_t>(record.calls);
      user.uploads = static_cast<std::uint32_t>(record.uploads);
      user.downloads = static_cast<std::uint32_t>(record.downloads);
      run.users.Add(user);
    }
  }

  void LoadFromFile(const std::vector<UserRecord>& users) {
    machine.WriteFile("users.bbs", BuildUsersBbs(users));
    RecordFile file(machine);
    ASSERT_EQ(file.Reset("C:\\USERS.BBS"), kDosOk);
    ASSERT_EQ(LoadRecords(run, file, kRemoteAccessFormat), "");
  }

  // Runs the list with these local keys; the keys must end it.
  // They arrive after the screen file is shown, which would take them otherwise.
  void RunList(const std::string& keys) {
    machine.PushKeysAt(machine.nowMs() + 1000, keys);
    ShowUserList(run);
  }

  std::string Alias(int row) { return Caller().Row(row).substr(2, 6); }
};

TEST(ListScreen, PageOnBothSides) {
  ListFixture f;
  f.LoadFromFile({
      UserRecord{.alias = "Ann", .location = "Berlin", .calls = 5, .uploads = 12, .downloads = 3},
      UserRecord{.alias = "Gone", .deleted = true},
      UserRecord{.alias = std::string(35, 'A'),
                 .location = std::string(25, 'L'),
                 .calls = -7,
                 .uploads = -5,
                 .downloads = -2},
      UserRecord{.alias = "Bob", .location = "", .calls = 123456789, .downloads = 999},
      UserRecord{.alias = "Dropped last", .hidden = true},
  });
  ASSERT_EQ(f.run.users.userCount, 4);
  f.RunList(std::string{kEsc, 'x'});

  const std::vector<std::string> expected = {
      PageRow({"Ann", "Berlin", "5", "12", 71, "3"}),
      PageRow({std::string(35, 'A'), std::string(25, 'L'), "-7", "-5", 72, "-2"}),
      PageRow({"Bob", "", "123456789", "0", 72, "999"}),
      PageRow({" ", " "}),  // the slot reset after the dropped last record
  };
  for (int row = 5; row <= 21; ++row) {
    const std::string want =
        row - 5 < static_cast<int>(expected.size()) ? expected[row - 5] : kEmptyRow;
    EXPECT_EQ(f.Caller().Row(row), (want)) << "row " << row;
    EXPECT_EQ(f.machine.Row(row), want) << "row " << row;
  }
  // An alias shows its first 30 characters, a location its first 24.
  EXPECT_EQ(f.Caller().Row(6).substr(2, 31), std::string(30, 'A') + "L");
  EXPECT_EQ(f.Caller().Row(6).substr(32, 25), std::string(24, 'L') + "-");
  EXPECT_EQ(f.Caller().Row(1), "  The user list");
  EXPECT_EQ(f.Caller().Row(23), std::string(19, ' ') + kHelp);

  CallerCell filler = f.Caller().Cell(10, 5), value = f.Caller().Cell(3, 5);
  EXPECT_EQ(filler.character, (kDot));
  EXPECT_EQ(f.machine.screen().CellAt(10, 5).character, kDot);
  EXPECT_EQ(filler.foreground, 3);  // brown
  EXPECT_FALSE(filler.bold);
  EXPECT_EQ(value.character, 'A');
  EXPECT_EQ(value.foreground, 5);  // magenta
  EXPECT_EQ(f.machine.screen().CellAt(10, 5).attribute.byte(), 0x06);
  EXPECT_EQ(f.machine.screen().CellAt(3, 5).attribute.byte(), 0x05);
  ExpectSidesAgree(f, 24);
}

// Upload counts end in column 72; from 64000 on they are shown in thousands
// or millions, a negative count from column 72 on.
struct UploadsCase {
  std::int32_t uploads;
  std::string shown;
  int column;
};
const std::vector<UploadsCase> kUploadsCases = {
    {7, "7", 72},
    {0, "0", 72},
    {-5, "-5", 72},
    {10, "10", 71},
    {99, "99", 71},
    {100, "100", 70},
    {999, "999", 70},
    {1000, "1000", 69},
    {9999, "9999", 69},
    {10000, "10000", 68},
    {63999, "63999", 68},
    {64000, "64k", 70},
    {70000, "70k", 70},
    {-1234, "-1k", 72},
    {-999, "-999", 72},
    {100000, "100k", 69},
    {9999999, "9999k", 68},
    {10000000, "10M", 70},
    {2147483647, "2147M", 68},
};

TEST(ListScreen, UploadsArePlacedBySize) {
  // A page of cases at a time.
  for (std::size_t first = 0; first < kUploadsCases.size(); first += 17) {
    ListFixture f;
    std::vector<UploadsCase> cases(kUploadsCases.begin() + static_cast<std::ptrdiff_t>(first),
                                   kUploadsCases.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               first + 17, kUploadsCases.size())));
    std::vector<UserRecord> users;
    for (const UploadsCase& c : cases)
      users.push_back(UserRecord{.alias = "x", .uploads = c.uploads});
    f.SetUsers(users);
    f.RunList(std::string{kEsc, 'x'});
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const int row = static_cast<int>(5 + i);
      const std::string want = PageRow({"x", "", "0", cases[i].shown, cases[i].column, "0"});
      EXPECT_EQ(f.Caller().Row(row), (want)) << cases[i].uploads;
      EXPECT_EQ(f.machine.Row(row), want) << cases[i].uploads;
    }
    ExpectSidesAgree(f, 24);
    if (first > 0) continue;
    // Up to four digits end in column 72; 64000 stands over the filler, scaled.
    EXPECT_EQ(f.Caller().Row(5)[71], '7');
    EXPECT_EQ(f.Caller().Row(8).substr(70, 2), "10");
    EXPECT_EQ(f.Caller().Row(13).substr(68, 4), "9999");
    EXPECT_EQ(f.Caller().Row(14).substr(67, 5), "10000");
    EXPECT_EQ(f.Caller().Row(16).substr(67, 5), " " + Repeat(kDot, 1) + "64k");
  }
}

// A row that showed a five-character count, from column 68, and then another
// count after a scroll: column 68 must not keep the old first character.
TEST(ListScreen, UploadsColumnAfterAScroll) {
  constexpr std::int32_t kFiveDigits = 54321;
  std::vector<UploadsCase> cases = kUploadsCases;
  cases.push_back({183, "183", 70});
  for (const UploadsCase& c : cases) {
    SCOPED_TRACE(c.uploads);
    ListFixture f;
    // Odd users have five digits, even ones the case's count: after Y every odd
    // row shows the case's count where five digits stood.
    std::vector<UserRecord> users = Numbered(18);
    for (std::size_t i = 0; i < users.size(); ++i) {
      users[i].uploads = i % 2 == 0 ? kFiveDigits : c.uploads;
    }
    f.SetUsers(users);
    f.RunList(std::string("Y") + kEsc + "x");
    for (int row = 5; row <= 21; row += 2) {
      const int slot = row - 3;
      const std::string want = PageRow({"U" + std::to_string(slot), "Town " + std::to_string(slot),
                                        std::to_string(slot), c.shown, c.column});
      EXPECT_EQ(f.Caller().Row(row), want) << "row " << row;
      EXPECT_EQ(f.machine.Row(row), want) << "row " << row;
      if (row < 21) {
        EXPECT_EQ(f.Caller().Row(row + 1).substr(67, 5), std::to_string(kFiveDigits)) << row + 1;
      }
    }
    ExpectSidesAgree(f, 24);
  }
}

// A count too large for its cell is shown in thousands (k), millions (M) or
// billions (G), cut toward zero, in the first of them that fits: never its
// first digits, which would be another number. The calls cell takes nine
// characters, the uploads five (from column 68; a negative count four, from
// 72), the downloads four (to column 79, so that no row writes column 80).
// USERS.BBS keeps signed counts; the other bases unsigned ones.
TEST(ListScreen, CountsTooLargeForTheirCellsAreScaled) {
  constexpr std::uint32_t kMax32 = 4294967295u;
  constexpr std::int32_t kMax = 2147483647;
  constexpr std::int32_t kMin = -2147483647 - 1;
  struct Case {
    bool countsSigned;
    std::uint32_t calls, uploads, downloads;
    std::string callsShown, uploadsShown;
    int uploadsColumn;
    std::string downloadsShown;
  };
  const auto bits = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
  // Each on an odd row, with a plain row below it; the last one stands on row 21.
  const std::vector<Case> cases = {
      {true, 0, 0, 70123, "0", "0", 72, "70k"},
      {true, 999999999, 9999, 9999, "999999999", "9999", 69, "9999"},
      {true, bits(kMax), bits(kMax), bits(kMax), "2147483k", "2147M", 68, "2G"},
      {true, bits(kMin), bits(kMin), bits(kMin), "-2147483k", "-2G", 72, "-2G"},
      {true, bits(-99999999), bits(-99999), bits(-999), "-99999999", "-99k", 72, "-999"},
      {true, 0, bits(-100000), bits(-100000), "0", "-1M", 72, "-1M"},
      {false, kMax32, kMax32, kMax32, "4294967k", "4294M", 68, "4G"},
      {false, 1000000000, 999999, 999999, "1000000k", "999k", 69, "999k"},
      {false, 65536, 1000000, 1000000, "65536", "1000k", 68, "1M"},
  };
  for (bool countsSigned : {true, false}) {
    SCOPED_TRACE(countsSigned ? "signed counts" : "unsigned counts");
    ListFixture f;
    f.run.users.Clear();
    f.run.users.countsSigned = countsSigned;
    std::vector<std::string> want;
    std::size_t next = 0;
    for (std::size_t i = 0; i < 17; ++i) {
      BaseUser user;
      user.handle = "U" + std::to_string(i + 1);
      while (next < cases.size() && cases[next].countsSigned != countsSigned) ++next;
      const Case* c = i % 2 == 0 && next < cases.size() ? &cases[next++] : nullptr;
      if (c == nullptr) {
        user.calls = 1;
        user.uploads = 2;
        user.downloads = 3;
        want.push_back(PageRow({user.handle.str(), "", "1", "2", 72, "3"}));
      } else {
        user.calls = c->calls;
        user.uploads = c->uploads;
        user.downloads = c->downloads;
        want.push_back(PageRow({user.handle.str(), "", c->callsShown, c->uploadsShown,
                                c->uploadsColumn, c->downloadsShown}));
      }
      f.run.users.Add(user);
    }
    f.RunList(std::string{kEsc, 'x'});
    for (int row = 5; row <= 21; ++row) {
      EXPECT_EQ(f.Caller().Row(row), want[row - 5]) << "row " << row;
      EXPECT_EQ(f.machine.Row(row), want[row - 5]) << "row " << row;
    }
    for (int row = 5; row <= 22; ++row) {
      EXPECT_EQ(f.Caller().Cell(80, row).character, ' ') << "row " << row;
      EXPECT_EQ(f.machine.screen().CellAt(80, row).character, ' ') << "row " << row;
    }
    EXPECT_EQ(f.Caller().Row(22), "");
    ExpectSidesAgree(f, 24);
  }
}

// A damaged user file can hold control characters in a text. Written as
// they are they would move the cursor, scroll, or start a sequence on the
// caller's terminal; each shows as "." on both sides instead.
TEST(ListScreen, ControlCharactersInTextsShowAsDots) {
  ListFixture f;
  const std::string controls("\0\a\b\t\n\r\x1b\x7f", 8);
  f.SetUsers({
      UserRecord{.alias = "A" + controls + "[2J", .location = "L\x1b[1;1H\x0e"},
      UserRecord{.alias = std::string(29, 'x') + "\n", .location = "\r\r\r", .calls = 4},
      UserRecord{.alias = "\xb0\x81 CP437 kept", .location = "\x1f\x20\x7e"},
  });
  f.RunList(std::string{kEsc, 'x'});
  const std::vector<std::string> expected = {
      PageRow({"A........[2J", "L.[1;1H."}),
      PageRow({std::string(29, 'x') + ".", "...", "4"}),
      PageRow({"\xb0\x81 CP437 kept", ". ~"}),
  };
  for (int row = 5; row <= 21; ++row) {
    const std::string want =
        row - 5 < static_cast<int>(expected.size()) ? expected[row - 5] : kEmptyRow;
    EXPECT_EQ(f.Caller().Row(row), want) << "row " << row;
    EXPECT_EQ(f.machine.Row(row), want) << "row " << row;
    EXPECT_EQ(f.machine.screen().CellAt(80, row).character, ' ') << "row " << row;
  }
  EXPECT_EQ(f.Caller().Row(1), "  The user list");
  ExpectSidesAgree(f, 24);
}

TEST(ListScreen, ExactBytesOfARow) {
  ListFixture f;
  f.SetUsers({UserRecord{
      .alias = "Ann", .location = "Berlin", .calls = 12, .uploads = 7, .downloads = 3}});
  SetColours(f.run, 5, 0);
  f.port.sent.clear();
  f.run.list.topIndex = 1;
  DrawUserPage(f.run);
  const std::string firstRow =
      "\x1b[5;3f\x1b[33m" + Repeat(kDot, 27) + "\x1b[5;3f\x1b[35mAnn" + "\x1b[5;33f\x1b[33m" +
      Repeat(kDot, 21) + "\x1b[5;33f\x1b[35mBerlin" + "\x1b[5;57f\x1b[33m" + Repeat(kDot, 9) +
      "\x1b[5;57f\x1b[35m12" + "\x1b[5;68f " + "\x1b[5;69f\x1b[33m" + Repeat(kDot, 4) +
      "\x1b[35m\x1b[5;72f7" + "\x1b[5;76f\x1b[33m" + Repeat(kDot, 3) + "\x1b[35m\x1b[5;76f3";
  EXPECT_EQ(f.port.sent.substr(0, firstRow.size()), firstRow);
  const std::string lastRowEnd = "\x1b[21;76f\x1b[33m" + Repeat(kDot, 3) + "\x1b[35m\x1b[21;76f0";
  ASSERT_GE(f.port.sent.size(), lastRowEnd.size());
  EXPECT_EQ(f.port.sent.substr(f.port.sent.size() - lastRowEnd.size()), lastRowEnd);
  // Eleven cursor placements (one blanks column 68) and ten colour changes per row,
  // seventeen rows.
  std::size_t placements = 0, colours = 0;
  for (std::size_t at = f.port.sent.find('\x1b'); at != std::string::npos;
       at = f.port.sent.find('\x1b', at + 1)) {
    std::size_t end = f.port.sent.find_first_of("fm", at);
    (f.port.sent[end] == 'f' ? placements : colours) += 1;
  }
  EXPECT_EQ(placements, 187u);
  EXPECT_EQ(colours, 170u);
}

// The screen file, the key help line, then magenta before the first cell.
TEST(ListScreen, OpeningBytes) {
  ListFixture f;
  f.SetUsers(Numbered(1));
  f.RunList(std::string{kEsc, 'x'});
  const std::string opening =
      kBackground + "\x1b[23;20f" + kHelp + "\x1b[35m" + "\x1b[5;3f\x1b[33m" + Repeat(kDot, 27);
  EXPECT_EQ(f.port.sent.substr(0, opening.size()), opening);
}

TEST(ListScreen, EveryKeyRedrawsTheWholePage) {
  ListFixture f;
  f.SetUsers(Numbered(3));
  f.RunList(std::string{'x', '\r', 'Q', kEsc, 'x'});
  std::size_t draws = 0;
  for (std::size_t at = f.port.sent.find("\x1b[21;76f"); at != std::string::npos;
       at = f.port.sent.find("\x1b[21;76f", at + 1)) {
    ++draws;
  }
  EXPECT_EQ(draws, 2u * 4u);  // two placements in the last cell, four passes
  EXPECT_EQ(f.run.list.topIndex, 1);
}

TEST(ListScreen, Scrolling) {
  struct Case {
    int users;
    std::string keys;
    int top;
  };
  const std::vector<Case> cases = {
      {17, "Y", 1},  {17, "yA", 1}, {17, "a", 1},   {18, "Y", 2},    {18, "YY", 2},
      {18, "yA", 1}, {18, "Ya", 1}, {18, "YAA", 1}, {20, "yyyy", 4}, {20, "YYYYYa", 3},
      {5, "YyA", 1}, {0, "YA", 1},  {1, "Y", 1},    {30, "YxY", 3},  {698, "YYYYY", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.users) + " users, keys " + c.keys);
    ListFixture f;
    f.SetUsers(Numbered(c.users));
    f.RunList(c.keys + kEsc + "x");
    EXPECT_EQ(f.run.list.topIndex, c.top);
    for (int row = 5; row <= 21; ++row) {
      const int slot = c.top + row - 5;
      const std::string want = slot <= c.users
                                   ? PageRow({"U" + std::to_string(slot),
                                              "Town " + std::to_string(slot), std::to_string(slot)})
                                   : kEmptyRow;
      EXPECT_EQ(f.Caller().Row(row), (want)) << "row " << row;
    }
  }
}

// Users for the searches: a short alias before a longer one that starts alike.
std::vector<UserRecord> SearchUsersTable() {
  std::vector<UserRecord> users = {
      {.alias = "Al", .location = "Hamburg"},      {.alias = "Alpha", .location = "Berlin"},
      {.alias = "bravo", .location = "Cologne"},   {.alias = "Charlie", .location = "berlin-Mitte"},
      {.alias = "{curly}", .location = "Dresden"},  // "{" is "[" + 32, but not a letter
  };
  for (int i = 6; i <= 30; ++i) {
    users.push_back(
        {.alias = "User " + std::to_string(i), .location = "Town " + std::to_string(i)});
  }
  return users;
}

TEST(ListScreen, Searches) {
  struct Case {
    std::string name;
    std::string keys;
    int top;
  };
  const std::vector<Case> cases = {
      {"alias, capitals find small letters", "sHBRA\r", 3},
      {"alias, small letters find capitals", "shcHaR\r", 4},
      {"a shorter alias never matches", "sHalp\r", 2},
      {"the top row itself matches", "sHAl\r", 1},
      {"location", "sLBERLIN\r", 2},
      {"location with more after it", "slberlin-\r", 4},
      {"location of a later user", "sLtown 2\r", 20},
      {"empty text stays", "sH\r", 1},
      {"no match stays", "sHzzz\r", 1},
      {"starts from the top row, not before it", "YYYsHbra\r", 4},
      {"the same search twice stays", "sHbra\rsHbra\r", 3},
      {"a text longer than any alias", "sH" + std::string(40, 'a') + "\r", 1},
      {"only letters fold", "sH[CURLY\r", 1},
      {"other characters compare as they are", "sH{cUrLy\r", 5},
      {"another key at the prompt", "sx", 1},
      {"a search near the end, then Y is ignored", "sHUser 29\rY", 29},
      {"and A moves back one row", "sHUser 29\rAA", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    f.SetUsers(SearchUsersTable());
    f.RunList(c.keys + kEsc + "x");
    EXPECT_EQ(f.run.list.topIndex, c.top);
    EXPECT_EQ(f.machine.pendingKeys(), 0u);
    // After the search the prompt row holds the key help again.
    EXPECT_EQ(f.Caller().Row(23), std::string(19, ' ') + kHelp);
  }
}

TEST(ListScreen, SearchPromptsAndInputColumns) {
  ListFixture f;
  f.SetUsers(SearchUsersTable());
  f.RunList(std::string("sHbr\r") + kEsc + "x");
  const std::string& sent = f.port.sent;
  const std::string blank = "\x1b[23;1f" + std::string(80, ' ');
  const std::string prompt = blank + "\x1b[23;1fSearch by (H)andle or (L)ocation?" + blank +
                             "\x1b[23;1fHandle starts with ....: \x1b[23;26fbr\r\n" + blank +
                             "\x1b[23;20f" + kHelp;
  EXPECT_NE(sent.find(prompt), std::string::npos);

  ListFixture g;
  g.SetUsers(SearchUsersTable());
  g.RunList(std::string("sLco\r") + kEsc + "x");
  EXPECT_NE(g.port.sent.find("\x1b[23;1fLocation starts with ....: \x1b[23;28fco\r\n"),
            std::string::npos);
  EXPECT_EQ(g.run.list.topIndex, 3);
}

// However long the input, it stays in its field on the prompt row: at most 35
// characters for a handle and 25 for a location, each in one column.
TEST(ListScreen, LongSearchInputStaysInItsField) {
  struct Case {
    std::string name;
    std::string keys;  // after S
    std::string row;   // the prompt row while the read waits for more
    int top;           // after Enter
  };
  const std::string handle = "Handle starts with ....: ";
  const std::string location = "Location starts with ....: ";
  const std::vector<Case> cases = {
      {"a handle of 300 keys", "H" + std::string(300, 'x'), handle + std::string(35, 'x'), 1},
      {"a location of 300 keys", "L" + std::string(300, 'y'), location + std::string(25, 'y'), 1},
      {"the first 35 keys find a full handle", "H" + std::string(40, 'z'),
       handle + std::string(35, 'z'), 31},
      {"the first 25 keys find a full location", "l" + std::string(30, 'q'),
       location + std::string(25, 'q'), 31},
      {"a full field still takes a backspace", "H" + std::string(35, 'x') + "\bab",
       handle + std::string(34, 'x') + "a", 1},
      {"a tab takes one column", "H" + std::string(10, '\t') + "abc",
       handle + std::string(10, '.') + "abc", 1},
      {"forty tabs", "L" + std::string(40, '\t'), location + std::string(25, '.'), 1},
  };
  std::vector<UserRecord> users = SearchUsersTable();
  // Last, so that no page shows it before the search finds it.
  users.push_back({.alias = std::string(35, 'Z'), .location = std::string(25, 'Q')});
  auto expectPage = [&users](ListFixture& f, int top) {
    EXPECT_EQ(f.Caller().Row(1), "  The user list");
    EXPECT_EQ(f.machine.Row(1), "  The user list");
    for (int row = 5; row <= 21; ++row) {
      const std::size_t slot = static_cast<std::size_t>(top + row - 5);
      const std::string want = slot <= users.size()
                                   ? PageRow({users[slot - 1].alias, users[slot - 1].location})
                                   : kEmptyRow;
      EXPECT_EQ(f.Caller().Row(row), want) << "row " << row;
      EXPECT_EQ(f.machine.Row(row), want) << "row " << row;
    }
    EXPECT_EQ(f.Caller().Row(24), "");
    EXPECT_EQ(f.machine.Row(24), "");
    ExpectSidesAgree(f, 24);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // While the read waits: the echo fills the field and the cursor stays on the row.
    ListFixture f;
    f.SetUsers(users);
    f.machine.set_idleLimitMs(2000);
    f.machine.PushKeysAt(f.machine.nowMs() + 1000, "s" + c.keys);
    EXPECT_THROW(ShowUserList(f.run), ScriptExhausted);
    EXPECT_EQ(f.Caller().Row(23), c.row);
    EXPECT_EQ(f.machine.Row(23), c.row);
    EXPECT_EQ(f.Caller().cursorRow(), 23);
    EXPECT_EQ(f.machine.screen().WhereY(), 23);
    expectPage(f, 1);

    // After Enter: the search with what the field kept, over an unmoved screen.
    ListFixture g;
    g.SetUsers(users);
    g.RunList("s" + c.keys + "\r" + kEsc + "x");
    EXPECT_EQ(g.run.list.topIndex, c.top);
    EXPECT_EQ(g.Caller().Row(23), std::string(19, ' ') + kHelp);
    EXPECT_EQ(g.machine.Row(23), std::string(19, ' ') + kHelp);
    expectPage(g, c.top);
  }
}

TEST(ListScreen, RowsPastTheLastUserAfterASearch) {
  ListFixture f;
  f.SetUsers(SearchUsersTable());
  f.RunList(std::string("sHUser 29\r") + kEsc + "x");
  EXPECT_EQ(f.Caller().Row(5), (PageRow({"User 29", "Town 29"})));
  EXPECT_EQ(f.Caller().Row(6), (PageRow({"User 30", "Town 30"})));
  for (int row = 7; row <= 21; ++row) EXPECT_EQ(f.Caller().Row(row), (kEmptyRow)) << row;
  ExpectSidesAgree(f, 24);
}

TEST(ListScreen, RowsPastTheTableAreEmpty) {
  ListFixture f;
  f.SetUsers(Numbered(698));
  f.RunList(std::string("sHU698\rY") + kEsc + "x");
  EXPECT_EQ(f.run.list.topIndex, 698);
  EXPECT_EQ(f.Caller().Row(5), (PageRow({"U698", "Town 698", "698"})));
  for (int row = 6; row <= 21; ++row) EXPECT_EQ(f.Caller().Row(row), (kEmptyRow)) << row;
}

TEST(ListScreen, EscWaitsForOneMoreKey) {
  ListFixture f;
  f.SetUsers(Numbered(3));
  f.RunList(std::string{kEsc, kEsc, 'r'});  // the extra key may be anything, ESC too
  EXPECT_EQ(f.machine.pendingKeys(), 1u);

  ListFixture g;
  g.SetUsers(Numbered(3));
  g.machine.set_idleLimitMs(2000);
  g.machine.PushKeysAt(g.machine.nowMs() + 1000, std::string{kEsc});
  EXPECT_THROW(ShowUserList(g.run), ScriptExhausted);
}

TEST(ListScreen, EscAtTheSearchPromptLeavesTheList) {
  ListFixture f;
  f.SetUsers(SearchUsersTable());
  f.RunList(std::string{'Y', 's', kEsc, 'x', 'Y'});
  EXPECT_EQ(f.run.list.topIndex, 2);
  EXPECT_EQ(f.machine.pendingKeys(), 1u);  // the Y after the extra key is never read
  EXPECT_EQ(f.Caller().Row(23), std::string(19, ' ') + kHelp);

  ListFixture g;
  g.SetUsers(SearchUsersTable());
  g.machine.set_idleLimitMs(2000);
  g.machine.PushKeysAt(g.machine.nowMs() + 1000, std::string{'s', kEsc});
  EXPECT_THROW(ShowUserList(g.run), ScriptExhausted);
}

TEST(ListScreen, CallersKeysDriveTheList) {
  ListFixture f;
  // An empty screen file asks for no keys, so the caller's keys all reach the list.
  f.machine.WriteFile("screens/quorvix.ans", "");
  f.SetUsers(SearchUsersTable());
  f.port.PushInput(std::string("YsLcologne\rY") + kEsc + "x");
  ShowUserList(f.run);
  EXPECT_EQ(f.run.list.topIndex, 4);
  EXPECT_FALSE(f.port.DataWaiting(2));
  EXPECT_EQ(f.Alias(5), "Charli");
  ExpectSidesAgree(f, 24);
}

// The caller's bytes arrive after the screen file is shown, all at once.
void RunListWithCallerBytes(ListFixture& f, const std::string& bytes) {
  f.port.PushInputAt(f.machine.nowMs() + 1000, bytes);
  ShowUserList(f.run);
}

void ExpectPageFrom(ListFixture& f, int top, int users) {
  for (int row = 5; row <= 21; ++row) {
    const int slot = top + row - 5;
    const std::string want = slot <= users
                                 ? PageRow({"U" + std::to_string(slot),
                                            "Town " + std::to_string(slot), std::to_string(slot)})
                                 : kEmptyRow;
    EXPECT_EQ(f.Caller().Row(row), want) << "row " << row;
    EXPECT_EQ(f.machine.Row(row), want) << "row " << row;
  }
}

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kPageUp = "\x1b[5~", kPageDown = "\x1b[6~";

// PgDn and PgUp are seventeen presses of Y and A in one: PgDn stops with the
// last user on row 21, PgUp at the first page.
TEST(ListScreen, CallersCursorKeysScroll) {
  struct Case {
    int users;
    std::string bytes;
    int top;
  };
  const std::vector<Case> cases = {
      {30, kDown, 2},
      {30, kDown + kDown + kDown, 4},
      {30, "\x1bOB\x1bOB\x1bOA", 2},
      {30, kUp, 1},
      {30, kDown + kUp + kUp, 1},
      {17, kDown, 1},
      {18, kDown + kDown, 2},
      {17, kPageDown, 1},
      {18, kPageDown, 2},
      {40, kPageDown, 18},
      {40, kPageDown + kPageDown, 24},
      {40, kPageDown + kPageDown + kPageDown, 24},
      {40, kPageDown + kPageUp, 1},
      {50, kPageDown + kPageDown + kPageUp, 17},
      {50, kPageDown + kPageDown + kPageUp + kPageUp, 1},
      {50, kDown + kDown + kPageUp, 1},
      {40, "\x1b[U", 18},
      {40, "\x1b[U\x1b[V", 1},
      {698, kPageDown + kPageDown + kPageDown, 52},
      {698, kPageDown + "Y" + kDown + "a" + kUp, 18},
      {0, kPageDown + kDown + kPageUp, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.users) + " users");
    ListFixture f;
    f.SetUsers(Numbered(c.users));
    RunListWithCallerBytes(f, c.bytes + "\x1bx");
    EXPECT_EQ(f.run.list.topIndex, c.top);
    EXPECT_FALSE(f.port.DataWaiting(2));
    ExpectPageFrom(f, c.top, c.users);
  }
}

TEST(ListScreen, PageKeysAfterASearchNearTheEnd) {
  ListFixture f;
  f.SetUsers(SearchUsersTable());
  RunListWithCallerBytes(f, "sHUser 29\r" + kPageDown + "\x1bx");
  EXPECT_EQ(f.run.list.topIndex, 29);  // PgDn, like Y, is ignored there

  ListFixture g;
  g.SetUsers(SearchUsersTable());
  RunListWithCallerBytes(g, "sHUser 29\r" + kPageUp + "\x1bx");
  EXPECT_EQ(g.run.list.topIndex, 12);
}

// Home, End, Left, Right, function keys and keys with modifiers neither move
// the page nor leave the list; the Y after them still scrolls.
TEST(ListScreen, OtherCursorKeysAreIgnored) {
  ListFixture f;
  f.SetUsers(Numbered(30));
  const std::string ignored =
      "\x1b[C\x1b[D\x1bOC\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[15~\x1bOP\x1b[[A"
      "\x1b[1;5A\x1b[1;5B\x1b[2~\x1b[3~";
  RunListWithCallerBytes(f, ignored + "Y\x1bx");
  EXPECT_EQ(f.run.list.topIndex, 2);
  EXPECT_FALSE(f.port.DataWaiting(2));
  ExpectPageFrom(f, 2, 30);
}

TEST(ListScreen, ASequenceSplitAcrossReads) {
  ListFixture f;
  f.SetUsers(Numbered(30));
  f.PushCallerBytes({{1000, "\x1b"},
                     {1030, "["},
                     {1075, "B"},
                     {1100, "\x1b["},
                     {1140, "6"},
                     {1185, "~"},
                     {3000, "\x1bx"}});
  ShowUserList(f.run);
  EXPECT_EQ(f.run.list.topIndex, 14);
  ExpectPageFrom(f, 14, 30);
}

// ESC typed by a person, then "[": the ESC leaves the list as it always did,
// and "[" is the extra key.
TEST(ListScreen, EscThenBracketTypedSlowlyLeaves) {
  ListFixture f;
  f.SetUsers(Numbered(30));
  f.PushCallerBytes({{1000, "Y\x1b"}, {1060, "[B"}});
  ShowUserList(f.run);
  EXPECT_EQ(f.run.list.topIndex, 2);
  EXPECT_TRUE(f.port.DataWaiting(2));  // the "B" after the extra key is never read
  EXPECT_EQ(RestOfLine(f.run), "B");

  // ESC and "[" close together, then nothing: no key sequence either.
  ListFixture g;
  g.SetUsers(Numbered(30));
  g.PushCallerBytes({{1000, "\x1b["}, {2000, "B"}});
  ShowUserList(g.run);
  EXPECT_EQ(g.run.list.topIndex, 1);
  EXPECT_LT(g.machine.nowMs(), 2000 + 12ull * 3600 * 1000);  // left without waiting for it
  g.machine.AdvanceMs(2000);
  EXPECT_EQ(RestOfLine(g.run), "B");

  // ESC then any other byte: that byte is the extra key.
  ListFixture h;
  h.SetUsers(Numbered(30));
  RunListWithCallerBytes(h, "\x1bxY");
  EXPECT_EQ(h.run.list.topIndex, 1);
  EXPECT_EQ(RestOfLine(h.run), "Y");
}

// At the search prompt an ESC is read as before: it ends the search and the
// list, whatever follows it.
TEST(ListScreen, CursorKeysAtTheSearchPromptAreAsBefore) {
  ListFixture f;
  f.SetUsers(SearchUsersTable());
  RunListWithCallerBytes(f, "Ys" + kDown + "Y");
  EXPECT_EQ(f.run.list.topIndex, 2);
  EXPECT_EQ(RestOfLine(f.run), "BY");  // "[" was the extra key

  ListFixture g(false);
  g.SetUsers(SearchUsersTable());
  const std::string down("\0\x50", 2);
  g.RunList("s" + down + "H" + down + "User 29" + down + "\r\x1bx");
  EXPECT_EQ(g.run.list.topIndex, 29);  // the arrows at the prompt and in the input were no keys
  EXPECT_EQ(g.machine.pendingKeys(), 0u);
}

TEST(ListScreen, SysopsCursorKeysScroll) {
  const std::string up("\0\x48", 2), down("\0\x50", 2), pageUp("\0\x49", 2), pageDown("\0\x51", 2);
  const std::string left("\0\x4B", 2), right("\0\x4D", 2), home("\0\x47", 2), end("\0\x4F", 2);
  struct Case {
    std::string keys;
    int top;
  };
  const std::vector<Case> cases = {
      {down, 2},
      {down + down + up, 2},
      {pageDown, 14},
      {pageDown + pageDown, 14},
      {pageDown + pageUp, 1},
      {down + down + down + pageUp, 1},
      {left + right + home + end + "Y", 2},
  };
  for (bool remote : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.top) + (remote ? " remote" : " local"));
      ListFixture f(remote);
      f.SetUsers(Numbered(30));
      f.RunList(c.keys + "\x1bx");
      EXPECT_EQ(f.run.list.topIndex, c.top);
      EXPECT_EQ(f.machine.pendingKeys(), 0u);
      if (remote) ExpectPageFrom(f, c.top, 30);
    }
  }
}

TEST(ListScreen, LocalSessionDrawsTheSamePageAndSendsNothing) {
  ListFixture remote;
  ListFixture local(false);
  for (ListFixture* f : {&remote, &local}) {
    f->SetUsers(SearchUsersTable());
    f->RunList(std::string("YsHchar\r") + kEsc + "x");
    EXPECT_EQ(f->run.list.topIndex, 4);
  }
  EXPECT_TRUE(local.port.sent.empty());
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(local.machine.Row(row), remote.machine.Row(row)) << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(local.machine.screen().CellAt(column, row),
                remote.machine.screen().CellAt(column, row))
          << column << "," << row;
    }
  }
  EXPECT_EQ(local.machine.Row(5), PageRow({"Charlie", "berlin-Mitte"}));
}

TEST(ListScreen, MissingScreenFileIsReportedAndTheListDrawnAllTheSame) {
  ListFixture f;
  f.run.paths.screenDir = "C:\\NOWHERE\\";
  f.SetUsers(Numbered(2));
  f.RunList(std::string{kEsc, 'x'});
  EXPECT_EQ(f.port.sent.rfind("File C:\\NOWHERE\\quorvix.ans missing - please inform sysop\r\n", 0),
            0u);
  EXPECT_EQ(f.Caller().Row(5), (PageRow({"U1", "Town 1", "1"})));
  EXPECT_EQ(f.Caller().Row(7), (kEmptyRow));
}

TEST(ListScreen, EmptyTextLinesOnlyPlaceTheCursor) {
  ListFixture f;
  f.run.textLines = TextLineTable{};
  f.SetUsers(Numbered(2));
  f.RunList(std::string("sx") + kEsc + "x");
  EXPECT_EQ(f.Caller().Row(23), "");
  EXPECT_NE(f.port.sent.find("\x1b[23;20f\x1b[5;3f"), std::string::npos);
}

}  // namespace
}  // namespace quorvix::testing
