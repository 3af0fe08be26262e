// The text of the last screen left in the sysop's terminal, made without a
// terminal.
#include "platform/host/last_screen.h"

#include <gtest/gtest.h>

#include <clocale>

namespace quorvix::testing {
namespace {

class LastScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  TextScreen screen_;
};

TEST_F(LastScreenTest, RowsFromTheFirstToTheLastShownWithoutTrailingBlanks) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(LastScreenText(screen_, TextScreen::kColumns, true), "") << "an empty screen";
  screen_.GoToXY(3, 4);
  screen_.WriteText("Goodbye \xC4\xC4");  // two of the box drawing's horizontal line
  screen_.GoToXY(1, 6);
  screen_.WriteText("\x01 done  ");
  screen_.set_attribute(TextAttribute(0x1F));  // colours are not part of it
  screen_.GoToXY(78, 7);
  screen_.WriteText("xyz");
  EXPECT_EQ(LastScreenText(screen_, TextScreen::kColumns, true),
            "  Goodbye \u2500\u2500\r\n\r\n\u263A done\r\n" + std::string(77, ' ') + "xyz\r\n");
  // Only the columns the terminal shows.
  EXPECT_EQ(LastScreenText(screen_, 40, true), "  Goodbye \u2500\u2500\r\n\r\n\u263A done\r\n");
}

TEST_F(LastScreenTest, WithoutUnicodeOrWhereTheLocaleLacksAGlyphItIsPlainAscii) {
  screen_.GoToXY(1, 1);
  screen_.WriteText("a\xC4\xDB b");
  const std::string plain = LastScreenText(screen_, TextScreen::kColumns, false);
  ASSERT_EQ(plain.size(), 7u);
  EXPECT_EQ(plain.substr(0, 1), "a");
  EXPECT_EQ(plain.substr(3), " b\r\n");
  for (char c : plain) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // The C locale writes no Unicode: the same as plain.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(LastScreenText(screen_, TextScreen::kColumns, true), plain);
}

}  // namespace
}  // namespace quorvix::testing
