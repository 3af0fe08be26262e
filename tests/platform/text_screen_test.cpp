#include "platform/text_screen.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(TextScreen, WritesWrapsAndScrollsInsideTheWindow) {
  TextScreen screen;
  screen.SetWindow(1, 1, 80, 24);
  screen.GoToXY(1, 25);  // outside the window: ignored
  EXPECT_EQ(screen.WhereY(), 1);
  screen.WriteText(std::string(80, 'a'));
  EXPECT_EQ(screen.WhereX(), 1);  // wrapped at the right edge
  EXPECT_EQ(screen.WhereY(), 2);
  screen.GoToXY(1, 24);
  screen.WriteText("last\r\nnew");
  // Row 24 scrolled up to row 23; the status row 25 is untouched.
  EXPECT_EQ(screen.RowText(23).substr(0, 4), "last");
  EXPECT_EQ(screen.RowText(24).substr(0, 3), "new");
  EXPECT_EQ(screen.CellAt(1, 25).character, ' ');
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));  // the row of a's scrolled away
}

TEST(TextScreen, ControlCharacters) {
  TextScreen screen;
  screen.WriteText("ab\bc");
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "ac");  // BS moves left without erasing
  screen.WriteText("\rX");
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "Xc");
  screen.WriteText("\nY");
  EXPECT_EQ(screen.WhereX(), 3);  // LF keeps the column
  EXPECT_EQ(screen.WhereY(), 2);
  screen.GoToXY(1, 1);
  screen.WriteChar(8);
  EXPECT_EQ(screen.WhereX(), 1);  // BS stops at the window's left edge
  std::uint64_t bells = screen.bellCount();
  screen.WriteChar(7);
  EXPECT_EQ(screen.bellCount(), bells + 1);
  EXPECT_EQ(screen.CellAt(1, 1).character, 'X');
  // Any other byte, ESC and CSI included, is a glyph in a cell.
  screen.WriteText("\x1b\x9b");
  EXPECT_EQ(screen.CellAt(1, 1).character, 0x1B);
  EXPECT_EQ(screen.CellAt(2, 1).character, 0x9B);
}

TEST(TextScreen, ColoursAndClears) {
  TextScreen screen;
  screen.SetForeground(14);
  screen.SetBackground(1);
  EXPECT_EQ(screen.attribute().byte(), 0x1E);
  screen.SetForeground(28);  // 16-31: the same colours blinking
  EXPECT_EQ(screen.attribute().byte(), 0x9C);
  screen.SetWindow(10, 5, 20, 6);
  screen.ClearWindow();
  EXPECT_EQ(screen.CellAt(10, 5).attribute.byte(), 0x9C);
  EXPECT_EQ(screen.CellAt(9, 5).attribute.byte(), 0x07);
  EXPECT_EQ(screen.cursorColumn(), 10);
  EXPECT_EQ(screen.cursorRow(), 5);
  screen.WriteText("abcdef");
  screen.GoToXY(3, 1);
  screen.SetBackground(2);
  screen.ClearToLineEnd();
  EXPECT_EQ(screen.RowText(5).substr(9, 11), "ab         ");
  EXPECT_EQ(screen.CellAt(21, 5).attribute.byte(), 0x07);  // right of the window is untouched
  screen.SetWindow(0, 1, 81, 25);                          // invalid: ignored
  EXPECT_EQ(screen.windowLeft(), 10);
}

}  // namespace
}  // namespace quorvix
