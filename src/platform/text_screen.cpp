/*
 * Keeps an 80x25 grid of cells up to date as bytes are written through a movable window. Text goes
 * through a fast path for runs of glyphs and a slow path for controls and the right edge; both
 * leave the same cells, cursor and counts. The cursor is held in absolute coordinates inside the
 * window, so the cell writes need no range check. Changes to cells set bits in a row mask and
 * raise a change count, while cursor moves raise only the count, which is how a renderer learns
 * what to redraw.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace quorvix {

namespace {
constexpr std::uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
}

TextScreen::TextScreen() = default;

// Taking the mask also clears it, so a second caller would miss rows the first one took.
std::uint32_t TextScreen::TakeDirtyRows() {
  std::uint32_t rows = dirtyRows_;
  dirtyRows_ = 0;
  return rows;
}

// The rows move up in one copy when the window spans the screen's width
// (its rows lie one after the other), else a copy per row.
void TextScreen::ScrollWindowUp() {
  const auto width = static_cast<std::size_t>(windowRight_ - windowLeft_ + 1);
  ScreenCell* top = &cells_[Index(windowLeft_, windowTop_)];
  // A window of one row gives 0: nothing is copied and the row is only blanked.
  const int moved = windowBottom_ - windowTop_;
  if (width == kColumns) {
    std::memmove(top, top + kColumns,
                 static_cast<std::size_t>(moved) * kColumns * sizeof(ScreenCell));
  } else {
    for (int row = 0; row < moved; ++row) {
      std::memmove(top + row * kColumns, top + (row + 1) * kColumns, width * sizeof(ScreenCell));
    }
  }
  std::fill_n(&cells_[Index(windowLeft_, windowBottom_)], width, ScreenCell{' ', attribute_});
  // As a touch of each row of the window, one by one.
  const std::uint32_t rows = ((1u << (moved + 1)) - 1u) << (windowTop_ - 1);
  // For a window of rows 5 to 8, moved is 3: the mask 1111b shifted left by 4 sets bits 4 to 7.
  dirtyRows_ |= rows;
  changeCount_ += static_cast<std::uint64_t>(moved) + 1;
}

void TextScreen::LineFeed() {
  // The column stays as it is; at the window's bottom the row stays too and the text moves
  // instead.
  if (cursorRow_ < windowBottom_) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
  ++changeCount_;
}

void TextScreen::WriteCharOutOfLine(std::uint8_t c) {
  switch (c) {
    case kBel:
      ++bellCount_;
      ++changeCount_;
      return;
    case kBs:
      if (cursorColumn_ > windowLeft_) --cursorColumn_;
      ++changeCount_;
      return;
    case kLf:
      LineFeed();
      return;
    case kCr:
      cursorColumn_ = windowLeft_;
      ++changeCount_;
      return;
    default:
      break;
  }
  cells_[Index(cursorColumn_, cursorRow_)] = ScreenCell{c, attribute_};
  Touch(cursorRow_);
  // The wrap happens at once, not at the next character, so a glyph in the window's bottom right
  // cell scrolls it immediately.
  if (cursorColumn_ < windowRight_) {
    ++cursorColumn_;
  } else {
    cursorColumn_ = windowLeft_;
    LineFeed();
  }
}

std::size_t TextScreen::WriteGlyphs(const std::uint8_t* text, std::size_t length) {
  // The last column is left to WriteCharOutOfLine, because a glyph there must wrap.
  if (cursorColumn_ >= windowRight_) return 0;
  const auto room = static_cast<std::size_t>(windowRight_ - cursorColumn_);
  const std::size_t most = std::min(length, room);
  std::size_t count = 0;
  ScreenCell* cell = &cells_[Index(cursorColumn_, cursorRow_)];
  while (count < most && IsGlyph(text[count])) {
    cell[count] = ScreenCell{text[count], attribute_};
    ++count;
  }
  if (count == 0) return 0;
  dirtyRows_ |= 1u << (cursorRow_ - 1);
  changeCount_ += count;
  cursorColumn_ += static_cast<int>(count);
  return count;
}

void TextScreen::WriteText(std::string_view text) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    const std::size_t written = WriteGlyphs(at, left);
    at += written;
    left -= written;
    // Zero means a control byte or the right edge, and handling one byte here keeps the loop
    // moving. From column 78 of a full-width window, "ABCD" puts AB in one run, C here with the
    // wrap, then D in column 1.
    if (written == 0) {
      WriteCharOutOfLine(*at++);
      --left;
    }
  }
}

void TextScreen::WriteLineEnd() {
  WriteChar(kCr);
  WriteChar(kLf);
}

void TextScreen::ClearWindow() {
  for (int row = windowTop_; row <= windowBottom_; ++row) {
    for (int column = windowLeft_; column <= windowRight_; ++column) {
      cells_[Index(column, row)] = ScreenCell{' ', attribute_};
    }
    Touch(row);
  }
  cursorColumn_ = windowLeft_;
  cursorRow_ = windowTop_;
}

void TextScreen::ClearToLineEnd() {
  for (int column = cursorColumn_; column <= windowRight_; ++column) {
    cells_[Index(column, cursorRow_)] = ScreenCell{' ', attribute_};
  }
  Touch(cursorRow_);
}

void TextScreen::GoToXY(int column, int row) {
  // Column 1 is the window's left edge: with the edge at 11, column 5 gives 15.
  int x = windowLeft_ + column - 1;
  int y = windowTop_ + row - 1;
  if (column < 1 || row < 1 || x > windowRight_ || y > windowBottom_) return;
  cursorColumn_ = x;
  cursorRow_ = y;
  ++changeCount_;
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
    return;
  }
  windowLeft_ = left;
  windowTop_ = top;
  windowRight_ = right;
  windowBottom_ = bottom;
  cursorColumn_ = left;
  cursorRow_ = top;
  ++changeCount_;
}

void TextScreen::SetTextMode(std::uint16_t mode) {
  // Setting a text mode resets the screen as the video BIOS would.
  textMode_ = mode;
  // The colours and the full window must be set before ClearWindow, which fills just the current
  // window in the current attribute.
  attribute_ = TextAttribute();
  SetWindow(1, 1, kColumns, kRows);
  ClearWindow();
}

void TextScreen::SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  ++changeCount_;
}

// The view points into a buffer shared by all calls, so the next call overwrites it.
std::string_view TextScreen::RowText(int row) const {
  for (int column = 1; column <= kColumns; ++column) {
    rowBuffer_[column - 1] = static_cast<char>(CellAt(column, row).character);
  }
  return std::string_view(rowBuffer_.data(), rowBuffer_.size());
}

}  // namespace quorvix
