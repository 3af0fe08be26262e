// The local PC text screen: 80x25 cells of a CP437 byte and a PC attribute.
//
// This is the model the sysop's console draws from. It behaves like the PC's
// text output: a current window with 1-based coordinates relative to it,
// writing in the current colours, wrapping at the window's right edge and
// scrolling the window at its bottom. Nothing written here is ever a control
// sequence for the host terminal: cells hold bytes, and the renderer decides
// how each byte looks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text_attribute.h"

namespace quorvix {

struct ScreenCell {
  std::uint8_t character = ' ';
  TextAttribute attribute;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr std::uint16_t kColourTextMode = 3;  // 80x25 colour

  TextScreen();

  // Output at the cursor, in the current colours. A glyph short of the
  // window's right edge is the usual case (a displayed file writes every
  // byte through here): inline; controls, wrapping and scrolling apart.
  void WriteChar(std::uint8_t c) {
    if (!IsGlyph(c) || cursorColumn_ >= windowRight_) {
      WriteCharOutOfLine(c);
      return;
    }
    cells_[Index(cursorColumn_, cursorRow_)] = ScreenCell{c, attribute_};
    Touch(cursorRow_);
    ++cursorColumn_;
  }
  // As WriteChar of each byte in turn; a stretch of glyphs short of the
  // window's right edge goes into its row at once.
  void WriteText(std::string_view text);
  void WriteLineEnd();  // CR LF
  void ClearWindow();   // cursor to 1,1
  void ClearToLineEnd();

  // Cursor, relative to the window; a position outside it leaves the cursor alone.
  void GoToXY(int column, int row);
  int WhereX() const { return cursorColumn_ - windowLeft_ + 1; }
  int WhereY() const { return cursorRow_ - windowTop_ + 1; }

  // Absolute screen coordinates; an invalid window is ignored. The cursor goes to 1,1.
  void SetWindow(int left, int top, int right, int bottom);
  int windowLeft() const { return windowLeft_; }
  int windowTop() const { return windowTop_; }
  int windowRight() const { return windowRight_; }
  int windowBottom() const { return windowBottom_; }

  // Foreground 0-15, 16-31 the same blinking; background 0-7.
  void SetForeground(std::uint8_t colour) { attribute_ = attribute_.WithForeground(colour); }
  void SetBackground(std::uint8_t colour) { attribute_ = attribute_.WithBackground(colour); }
  TextAttribute attribute() const { return attribute_; }
  void set_attribute(TextAttribute attribute) { attribute_ = attribute; }

  std::uint16_t textMode() const { return textMode_; }
  void SetTextMode(std::uint16_t mode);

  // Hardware cursor shape as the video BIOS sets it (scan lines; a start
  // line with kCursorOffBit hides it).
  static constexpr std::uint8_t kCursorOffBit = 0x20;
  void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
  std::uint8_t cursorStart() const { return cursorStart_; }
  std::uint8_t cursorEnd() const { return cursorEnd_; }
  bool cursorHidden() const { return (cursorStart_ & kCursorOffBit) != 0; }

  // Absolute 1-based cell access for renderers and tests.
  const ScreenCell& CellAt(int column, int row) const { return cells_[Index(column, row)]; }
  int cursorColumn() const { return cursorColumn_; }  // absolute
  int cursorRow() const { return cursorRow_; }        // absolute
  // The characters of a whole screen row, for tests.
  std::string_view RowText(int row) const;

  // Counts that let a renderer find out what happened since it last looked.
  std::uint64_t changeCount() const { return changeCount_; }
  std::uint64_t bellCount() const { return bellCount_; }
  // Rows touched since the renderer last took them (bit r-1 for row r).
  std::uint32_t TakeDirtyRows();

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  // Every byte but BEL, BS, LF and CR is shown as its glyph.
  static constexpr bool IsGlyph(std::uint8_t c) {
    constexpr std::uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    return c >= 32 || ((kControls >> c) & 1u) == 0;
  }
  void WriteCharOutOfLine(std::uint8_t c);
  // The glyphs from the front of text that fit before the window's right
  // edge, written as WriteChar writes each; gives how many.
  std::size_t WriteGlyphs(const std::uint8_t* text, std::size_t length);
  void LineFeed();
  void ScrollWindowUp();
  void Touch(int row) {
    dirtyRows_ |= 1u << (row - 1);
    ++changeCount_;
  }

  std::array<ScreenCell, kColumns * kRows> cells_{};
  mutable std::array<char, kColumns> rowBuffer_{};
  int windowLeft_ = 1, windowTop_ = 1, windowRight_ = kColumns, windowBottom_ = kRows;
  int cursorColumn_ = 1, cursorRow_ = 1;
  TextAttribute attribute_;
  std::uint16_t textMode_ = kColourTextMode;
  std::uint8_t cursorStart_ = 14, cursorEnd_ = 15;
  std::uint64_t changeCount_ = 0;
  std::uint64_t bellCount_ = 0;
  std::uint32_t dirtyRows_ = (1u << kRows) - 1;
};

}  // namespace quorvix
