// The sysop's chat in rows 19 to 24 of both screens, and the eject of a caller.
//
// The chat area is used as two halves, rows 19 to 21 and 22 to 24: reaching a
// half clears it, so the text never scrolls the application's screen. Keys of
// the sysop show in light cyan, the caller's in yellow. A word that would pass
// column 75 is taken off the line and carried to the next one.
#include "door/sysop_chat.h"

#include <string_view>

#include "door/colours.h"
#include "door/keys.h"
#include "door/output.h"
#include "platform/pc_keys.h"
#include "platform/text.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kPromptMark = 175;

constexpr std::uint8_t kChatTop = 19;
constexpr std::uint8_t kLowerHalf = 22;
constexpr std::uint8_t kChatBottom = 24;
constexpr int kWrapLimit = 75;

constexpr std::uint8_t kSysopColour = kLightCyan;
constexpr std::uint8_t kCallerColour = kYellow;

constexpr std::string_view kBanner = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr std::string_view kEjectText =
    "The SYSOP has terminated this Proggi and is returning you to the BBS!";
constexpr std::uint32_t kEjectPauseMs = 500;

int LocalColumn(Run& run) {
  return run.machine.screen().WhereX();
}

int LocalRow(Run& run) {
  return run.machine.screen().WhereY();
}

}  // namespace

void ClearLines(Run& run, std::uint8_t column, std::uint8_t firstRow, std::uint8_t lastRow) {
  for (int row = firstRow; row <= lastRow; ++row) {
    PlaceCursor(run, column, static_cast<std::uint8_t>(row));
    ClearToLineEnd(run);
  }
}

void ChatNewLine(Run& run, bool lineEnd) {
  if (LocalRow(run) == kChatBottom) {
    ClearLines(run, 1, kChatTop, kLowerHalf - 1);
    PlaceCursor(run, 1, kChatTop);
    WriteText(run, Chr(kPromptMark));
  } else if (lineEnd) {
    WriteLine(run, "");
  }
  if (LocalRow(run) == kLowerHalf) {
    ClearLines(run, 1, kLowerHalf, kChatBottom);
    PlaceCursor(run, 1, kLowerHalf);
  }
}

// The wrap column names a column of the current line only: once a word has
// been carried to a new line it is 0 again, so a carried word that itself
// passes column 75 breaks like a line without spaces. The erase of an
// unfinished word takes a count fixed before it starts, so that it ends even
// when the local cursor does not follow the backspaces (local screen off).
void SysopChat(Run& run) {
  PlaceCursor(run, 1, kChatTop);
  SetColours(run, kBlack, kBrown);
  WriteText(run, kBanner);
  ClearToLineEnd(run);

  SetColours(run, kLightGrey, kBlack);
  ClearLines(run, 1, kChatTop + 1, kChatBottom);
  PlaceCursor(run, 1, kChatTop + 1);
  WriteText(run, Chr(kPromptMark));

  SetForeground(run, kSysopColour);
  bool lastRemote = false;
  int wrapColumn = 0;
  Text255 word;

  std::uint8_t key = 0;
  do {
    GetKey(run, key);
    if (run.session.lastKeyRemote != lastRemote) {
      lastRemote = run.session.lastKeyRemote;
      SetForeground(run, lastRemote ? kCallerColour : kSysopColour);
    }
    WriteText(run, Chr(key));

    if (key == kKeyBackspace) {
      WriteText(run, " \b");
      if (!word.empty()) word.Truncate(word.size() - 1);
    } else if (key == kKeyEnter) {
      if (LocalRow(run) > kChatBottom - 1) {
        ChatNewLine(run, false);
      } else {
        WriteText(run, Chr(kLineFeed));
        if (LocalRow(run) == kLowerHalf) ChatNewLine(run, false);
        WriteText(run, Chr(kPromptMark));
      }
      wrapColumn = 0;
      word.Clear();
    } else if (key == ' ') {
      wrapColumn = LocalColumn(run);
      word.Clear();
    } else {
      word.AppendByte(key);
    }

    if (LocalColumn(run) > kWrapLimit) {
      if (wrapColumn == 0) {
        ChatNewLine(run, true);
      } else {
        for (int erase = LocalColumn(run) - wrapColumn; erase > 0; --erase) {
          WriteText(run, "\b \b");
        }
        ChatNewLine(run, true);
        WriteText(run, word);
        wrapColumn = 0;
      }
    }
  } while (key != kKeyEscape);

  SetColours(run, kLightGrey, kBlack);
  ClearLines(run, 1, kChatTop, kChatBottom);
}

void EjectCaller(Run& run) {
  WriteLine(run, "");
  WriteLine(run, "");
  SetColours(run, kWhite, kBlack);
  WriteText(run, kEjectText);
  GiveTimeSlice(run);
  run.machine.Delay(kEjectPauseMs);
  GiveTimeSlice(run);
}

}  // namespace quorvix
