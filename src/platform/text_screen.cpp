#include "platform/text_screen.h"

namespace quorvix {

namespace {
constexpr std::uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
}

TextScreen::TextScreen() = default;

std::uint32_t TextScreen::TakeDirtyRows() {
  std::uint32_t rows = dirtyRows_;
  dirtyRows_ = 0;
  return rows;
}

void TextScreen::ScrollWindowUp() {
  for (int row = windowTop_; row < windowBottom_; ++row) {
    for (int column = windowLeft_; column <= windowRight_; ++column) {
      cells_[Index(column, row)] = cells_[Index(column, row + 1)];
    }
    Touch(row);
  }
  for (int column = windowLeft_; column <= windowRight_; ++column) {
    cells_[Index(column, windowBottom_)] = ScreenCell{' ', attribute_};
  }
  Touch(windowBottom_);
}

void TextScreen::LineFeed() {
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
  if (cursorColumn_ < windowRight_) {
    ++cursorColumn_;
  } else {
    cursorColumn_ = windowLeft_;
    LineFeed();
  }
}

void TextScreen::WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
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
  attribute_ = TextAttribute();
  SetWindow(1, 1, kColumns, kRows);
  ClearWindow();
}

void TextScreen::SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  ++changeCount_;
}

std::string_view TextScreen::RowText(int row) const {
  for (int column = 1; column <= kColumns; ++column) {
    rowBuffer_[column - 1] = static_cast<char>(CellAt(column, row).character);
  }
  return std::string_view(rowBuffer_.data(), rowBuffer_.size());
}

}  // namespace quorvix
