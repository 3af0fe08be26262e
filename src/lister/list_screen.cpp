// The list screen: the background screen file, a page of 17 users with five
// cells each, one-row scrolling with Y and A (and the cursor keys Down and
// Up), a page at a time with PgDn and PgUp, a search by the start of an alias
// or a location with S, and ESC to leave.
//
// Every key redraws the whole page; there is no partial redraw. Rows past the
// last user (when a search puts one of the last users on the top row) are
// drawn as empty slots: fillers, empty texts and zeros. Control characters in
// a user's texts show as ".", and a count too large for its cell in
// thousands (k), millions (M) or billions (G).
#include "lister/list_screen.h"

#include <algorithm>
#include <string>

#include "door/colours.h"
#include "door/display_file.h"
#include "door/keys.h"
#include "door/output.h"
#include "lister/list_page.h"
#include "lister/text_lines.h"
#include "platform/pc_keys.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kFillerChar = 250;  // the small centred dot
constexpr std::uint8_t kFillerColour = kBrown;
constexpr std::uint8_t kValueColour = kMagenta;

constexpr std::uint8_t kFirstRow = 5;
constexpr std::uint16_t kPageRows = 17;
constexpr std::uint8_t kPromptRow = 23;
constexpr std::uint8_t kHelpColumn = 20;
constexpr std::uint8_t kRowWidth = 80;  // blanks that clear the prompt row

constexpr std::uint8_t kAliasInputColumn = 26;
constexpr std::uint8_t kLocationInputColumn = 28;

struct Cell {
  std::uint8_t column;
  std::uint8_t fillerLength;
};
constexpr Cell kAliasCell{3, 27};
constexpr Cell kLocationCell{33, 21};
constexpr Cell kCallsCell{57, 9};
constexpr Cell kUploadsCell{69, 4};
constexpr Cell kDownloadsCell{76, 3};

// Where an upload count of 10000 up to 63999 starts, left of the uploads filler.
constexpr std::uint8_t kFiveDigitColumn = 68;
// Upload counts end in this column; from 64000 on they are scaled.
constexpr std::uint8_t kUploadsEnd = 72;
constexpr std::int64_t kLargestUploadsShown = 63999;
// Writing column 80 can wrap or scroll a terminal, so no list row reaches it.
constexpr std::uint8_t kLastRowColumn = 79;
// How many characters each count may take: the calls filler; the uploads
// from column 68 (a negative count, from 72, up to the downloads cell); the
// downloads to column 79.
constexpr std::size_t kCallsWidth = 9;
constexpr std::size_t kUploadsWidth = 5;
constexpr std::size_t kNegativeUploadsWidth = 4;
constexpr std::size_t kDownloadsWidth = 4;

struct Scale {
  std::uint64_t unit;
  char suffix;
};
constexpr Scale kScales[] = {{1'000, 'k'}, {1'000'000, 'M'}, {1'000'000'000, 'G'}};

std::string Filler(std::uint8_t length) {
  return Repeat(kFillerChar, length);
}

// A value written from this column, cut where it would reach column 80: counts
// from a damaged user file can be eleven characters long. Such a file can
// also hold control characters in a text, which would move the cursor or
// start a sequence on the caller's terminal: each is shown as ".".
void WriteValue(Run& run, std::uint8_t column, std::string_view value) {
  std::string shown(value.substr(0, kLastRowColumn + 1u - column));
  for (char& c : shown) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < ' ' || byte == kDelete) c = '.';
  }
  WriteText(run, shown);
}

// The filler in brown, then the value in magenta from the cell's own column.
void DrawCell(Run& run, const Cell& cell, std::uint8_t row, std::string_view value) {
  PlaceCursor(run, cell.column, row);
  SetColours(run, kFillerColour, kBlack);
  WriteText(run, Filler(cell.fillerLength));
  PlaceCursor(run, cell.column, row);
  SetColours(run, kValueColour, kBlack);
  WriteValue(run, cell.column, value);
}

// A count in thousands, millions or billions, cut toward zero, in the
// first of them that fits the width (a negative count's magnitude is at
// least one of them).
std::string Scaled(std::int64_t count, std::size_t width) {
  const std::uint64_t magnitude =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string text;
  for (const Scale& scale : kScales) {
    const std::uint64_t units = std::max<std::uint64_t>(1, magnitude / scale.unit);
    text.clear();
    if (count < 0) text.push_back('-');
    text.append(std::to_string(units));
    text.push_back(scale.suffix);
    if (text.size() <= width) break;
  }
  return text;
}

// A count in decimal, or scaled when that does not fit: 70123 in four
// characters is 70k, never the first digits of the number.
std::string CountText(std::int64_t count, std::size_t width) {
  std::string text = std::to_string(count);
  return text.size() <= width ? text : Scaled(count, width);
}

// Upload counts end in column 72, so that up to four digits stand over the
// filler and 10000 up to 63999 start at column 68; from 64000 on they are
// scaled. A negative count starts at column 72.
std::string UploadsText(std::int64_t uploads) {
  if (uploads < 0) return CountText(uploads, kNegativeUploadsWidth);
  if (uploads > kLargestUploadsShown) return Scaled(uploads, kUploadsWidth);
  return std::to_string(uploads);
}

std::uint8_t UploadsColumn(std::int64_t uploads, std::size_t length) {
  if (uploads < 0) return kUploadsEnd;
  return static_cast<std::uint8_t>(kUploadsEnd + 1 - length);
}

// Column 68 lies outside the filler, so a row that showed five characters
// would keep the first one under any shorter count: it is blanked first.
void DrawUploads(Run& run, std::uint8_t row, std::int64_t uploads) {
  const std::string text = UploadsText(uploads);
  const std::uint8_t column = UploadsColumn(uploads, text.size());
  if (column != kFiveDigitColumn) {
    PlaceCursor(run, kFiveDigitColumn, row);
    WriteText(run, " ");
  }
  PlaceCursor(run, kUploadsCell.column, row);
  SetColours(run, kFillerColour, kBlack);
  WriteText(run, Filler(kUploadsCell.fillerLength));
  SetColours(run, kValueColour, kBlack);
  PlaceCursor(run, column, row);
  WriteValue(run, column, text);
}

// The downloads cell changes the colour before it places the cursor again.
void DrawDownloads(Run& run, std::uint8_t row, std::int64_t downloads) {
  PlaceCursor(run, kDownloadsCell.column, row);
  SetColours(run, kFillerColour, kBlack);
  WriteText(run, Filler(kDownloadsCell.fillerLength));
  SetColours(run, kValueColour, kBlack);
  PlaceCursor(run, kDownloadsCell.column, row);
  WriteValue(run, kDownloadsCell.column, CountText(downloads, kDownloadsWidth));
}

void DrawRow(Run& run, std::uint8_t row, const BaseUser& slot) {
  const UserTable& table = run.users;
  DrawCell(run, kAliasCell, row, slot.handle);
  DrawCell(run, kLocationCell, row, slot.location);
  DrawCell(run, kCallsCell, row, CountText(table.Shown(slot.calls), kCallsWidth));
  DrawUploads(run, row, table.Shown(slot.uploads));
  DrawDownloads(run, row, table.Shown(slot.downloads));
}

// The number of users loaded; a table never loaded counts as none.
std::uint32_t UsersLoaded(const Run& run) {
  return run.users.userCount == 0 ? 0 : run.users.userCount - 1;
}

// Moves the page by rows, each one as Y (towards the end) or A would: never
// before slot 1, and never down once the last user stands on row 21 or
// above. So PgDn shows the next 17 users, or stops with the last one on row
// 21; PgUp goes back 17 rows, or to the first page.
void ScrollRows(Run& run, std::int32_t rows) {
  ListScreenState& list = run.list;
  const std::uint32_t usersLoaded = UsersLoaded(run);
  for (; rows > 0; --rows) {
    if (list.topIndex + (kPageRows - 1) < usersLoaded) ++list.topIndex;
  }
  for (; rows < 0; ++rows) {
    if (list.topIndex > 1) --list.topIndex;
  }
}

std::int32_t RowsForCursorKey(CursorKey cursor) {
  switch (cursor) {
    case CursorKey::kDown:
      return 1;
    case CursorKey::kUp:
      return -1;
    case CursorKey::kPageDown:
      return kPageRows;
    case CursorKey::kPageUp:
      return -static_cast<std::int32_t>(kPageRows);
    default:
      return 0;  // no cursor key, or one the list has no use for
  }
}

// True when the field starts with the search text, letters a to z folded to capitals.
bool StartsWithFolded(std::string_view field, std::string_view search) {
  if (search.size() > field.size()) return false;
  for (std::size_t j = 0; j < search.size(); ++j) {
    if (UpperAscii(field[j]) != UpperAscii(search[j])) return false;
  }
  return true;
}

}  // namespace

void DrawUserPage(Run& run) {
  const std::uint32_t top = run.list.topIndex;
  for (std::uint32_t i = top; i < top + kPageRows; ++i) {
    const auto row = static_cast<std::uint8_t>(kFirstRow + (i - top));
    DrawRow(run, row, run.users.Slot(i));
  }
}

void ShowUserList(Run& run) {
  ListScreenState& list = run.list;
  Text255 screenFile(run.paths.screenDir);
  screenFile.Append("quorvix.ans");
  DisplayFile(run, screenFile);
  PrintTextLineAt(run, kHelpColumn, kPromptRow, TextLineNumber::kKeyHelp);
  SetColours(run, kValueColour, kBlack);
  list.topIndex = 1;
  do {
    DrawUserPage(run);
    CursorKey cursor = CursorKey::kNone;
    GetScrollKey(run, list.lastKey, cursor);
    ScrollRows(run, RowsForCursorKey(cursor));
    switch (list.lastKey) {
      case 'y':
      case 'Y':
        ScrollRows(run, 1);
        break;
      case 'a':
      case 'A':
        ScrollRows(run, -1);
        break;
      case 's':
      case 'S':
        SearchUsers(run);
        break;
      default:
        break;  // any other key only redraws the page
    }
  } while (list.lastKey != kKeyEscape);
  std::uint8_t ignored = 0;
  GetKey(run, ignored);
}

void SearchUsers(Run& run) {
  ListScreenState& list = run.list;
  BlankAt(run, 1, kPromptRow, kRowWidth);
  PrintTextLineAt(run, 1, kPromptRow, TextLineNumber::kSearchPrompt);
  GetKey(run, list.lastKey);
  const bool byAlias = list.lastKey == 'h' || list.lastKey == 'H';
  const bool byLocation = list.lastKey == 'l' || list.lastKey == 'L';
  if (byAlias || byLocation) {
    BlankAt(run, 1, kPromptRow, kRowWidth);
    PrintTextLineAt(run, 1, kPromptRow,
                    byAlias ? TextLineNumber::kAliasPrompt : TextLineNumber::kLocationPrompt);
    PlaceCursor(run, byAlias ? kAliasInputColumn : kLocationInputColumn, kPromptRow);
    // A longer text could never match, and its echo would run off the row.
    const std::size_t fieldLength =
        byAlias ? decltype(BaseUser::handle)::capacity() : decltype(BaseUser::location)::capacity();
    Text255 search;
    ReadLine(run, search, fieldLength, LineEcho::kField);
    // From the top row on: the same search again finds the same user.
    const std::uint32_t usersLoaded = UsersLoaded(run);
    for (std::uint32_t i = list.topIndex; i <= usersLoaded; ++i) {
      const BaseUser& slot = run.users.Slot(i);
      const std::string_view field = byAlias ? slot.handle.view() : slot.location.view();
      if (StartsWithFolded(field, search)) {
        list.topIndex = i;
        break;
      }
    }
  }
  BlankAt(run, 1, kPromptRow, kRowWidth);
  PrintTextLineAt(run, kHelpColumn, kPromptRow, TextLineNumber::kKeyHelp);
}

}  // namespace quorvix
