// The attribute byte of a PC text cell, built from colours and taken apart.
#include "platform/text_attribute.h"

#include <gtest/gtest.h>

namespace quorvix::testing {
namespace {

TEST(TextAttribute, ColoursGoWhereThePcKeepsThem) {
  struct Case {
    std::uint8_t foreground;
    std::uint8_t background;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {kLightGrey, kBlack, 0x07},
      {kYellow, kBlue, 0x1E},
      {kWhite, kRed, 0x4F},
      {kBlack, kBrown, 0x60},
      {kLightRed + kBlinking, kBlue, 0x9C},  // a blinking foreground sets the blink bit
      {kLightCyan + kBlinking + 32, kMagenta + 8, 0xDB},  // higher bits are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    const TextAttribute attribute = TextAttribute::Of(c.foreground, c.background);
    EXPECT_EQ(attribute.byte(), c.byte);
    EXPECT_EQ(attribute.foreground(), c.foreground % kBlinking);
    EXPECT_EQ(attribute.background(), c.background % kBackgroundColours);
    EXPECT_EQ(attribute.blink(), (c.foreground & kBlinking) != 0);
  }
  EXPECT_EQ(TextAttribute(), TextAttribute(0x07)) << "grey on black, as a text mode starts";
}

TEST(TextAttribute, AForegroundKeepsTheBackgroundAndABackgroundKeepsTheRest) {
  const TextAttribute blinking(0x9C);  // blinking light red on blue
  EXPECT_EQ(blinking.WithForeground(kYellow).byte(), 0x1E) << "a foreground sets the blink too";
  EXPECT_EQ(blinking.WithBackground(kCyan).byte(), 0xBC);
  EXPECT_EQ(TextAttribute(0x1E).WithForeground(kGreen + kBlinking).byte(), 0x92);
}

}  // namespace
}  // namespace quorvix::testing
