// The list screen: the background screen file, a page of 17 users with five
// cells each, one-row scrolling with Y and A (and the cursor keys Down and
// Up), a page at a time with PgDn and PgUp, a search by the start of an alias
// or a location with S, and ESC to leave.
//
// Every key redraws the whole page; there is no partial redraw. Rows past the
// last user, and past the 700 slots of the table when a search puts one of
// the last users on the top row, are drawn as empty slots: fillers, empty
// texts and zeros. Control characters in a user's texts show as ".".
#include "lister/list_screen.h"

#include <string>

#include "door/colours.h"
#include "door/display_file.h"
#include "door/keys.h"
#include "door/output.h"
#include "lister/list_page.h"
#include "lister/text_lines.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kEscape = 27;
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
// A count of 64000 or more follows the uploads filler.
constexpr std::uint8_t kAfterUploadsFiller = 73;
// Writing column 80 can wrap or scroll a terminal, so no list row reaches it.
constexpr std::uint8_t kLastRowColumn = 79;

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

// Upload counts of up to four digits end in column 72; 10000 up to 63999 start
// at column 68; from 64000 on the text simply follows the filler.
std::uint8_t UploadsColumn(std::int32_t uploads) {
  if (uploads < 10) return 72;
  if (uploads < 100) return 71;
  if (uploads < 1000) return 70;
  if (uploads < 10000) return 69;
  if (uploads < 64000) return kFiveDigitColumn;
  return kAfterUploadsFiller;
}

// Column 68 lies outside the filler, so a row that showed five digits would
// keep the first one under any shorter count: it is blanked first.
void DrawUploads(Run& run, std::uint8_t row, std::int32_t uploads) {
  const std::uint8_t column = UploadsColumn(uploads);
  if (column != kFiveDigitColumn) {
    PlaceCursor(run, kFiveDigitColumn, row);
    WriteText(run, " ");
  }
  PlaceCursor(run, kUploadsCell.column, row);
  SetColours(run, kFillerColour, kBlack);
  WriteText(run, Filler(kUploadsCell.fillerLength));
  SetColours(run, kValueColour, kBlack);
  if (column != kAfterUploadsFiller) PlaceCursor(run, column, row);
  WriteValue(run, column, std::to_string(uploads));
}

// The downloads cell changes the colour before it places the cursor again.
void DrawDownloads(Run& run, std::uint8_t row, std::int32_t downloads) {
  PlaceCursor(run, kDownloadsCell.column, row);
  SetColours(run, kFillerColour, kBlack);
  WriteText(run, Filler(kDownloadsCell.fillerLength));
  SetColours(run, kValueColour, kBlack);
  PlaceCursor(run, kDownloadsCell.column, row);
  WriteValue(run, kDownloadsCell.column, std::to_string(downloads));
}

void DrawRow(Run& run, std::uint8_t row, const UserSlot& slot) {
  DrawCell(run, kAliasCell, row, slot.userAlias);
  DrawCell(run, kLocationCell, row, slot.userLocation);
  DrawCell(run, kCallsCell, row, std::to_string(slot.userCalls));
  DrawUploads(run, row, slot.userUploads);
  DrawDownloads(run, row, slot.userDownloads);
}

// The number of users loaded; a table never loaded counts as none.
std::int32_t UsersLoaded(const Run& run) {
  return run.users.userCount == 0 ? 0 : run.users.userCount - 1;
}

// Moves the page by rows, each one as Y (towards the end) or A would: never
// before slot 1, and never down once the last user stands on row 21 or
// above. So PgDn shows the next 17 users, or stops with the last one on row
// 21; PgUp goes back 17 rows, or to the first page.
void ScrollRows(Run& run, std::int32_t rows) {
  ListScreenState& list = run.list;
  const std::int32_t usersLoaded = UsersLoaded(run);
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
  } while (list.lastKey != kEscape);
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
    const std::size_t fieldLength = byAlias ? decltype(UserSlot::userAlias)::capacity()
                                            : decltype(UserSlot::userLocation)::capacity();
    Text255 search;
    ReadLine(run, search, fieldLength, LineEcho::kField);
    // From the top row on: the same search again finds the same user.
    const std::int32_t usersLoaded = UsersLoaded(run);
    for (std::int32_t i = list.topIndex; i <= usersLoaded; ++i) {
      const UserSlot& slot = run.users.Slot(static_cast<std::uint32_t>(i));
      const std::string_view field = byAlias ? slot.userAlias.view() : slot.userLocation.view();
      if (StartsWithFolded(field, search)) {
        list.topIndex = static_cast<std::uint16_t>(i);
        break;
      }
    }
  }
  BlankAt(run, 1, kPromptRow, kRowWidth);
  PrintTextLineAt(run, kHelpColumn, kPromptRow, TextLineNumber::kKeyHelp);
}

}  // namespace quorvix
