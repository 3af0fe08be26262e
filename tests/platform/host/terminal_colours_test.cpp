// The PC's colours as the sysop's terminal shows them, worked out without a
// terminal: the look of each attribute, and the colour pairs given to the
// terminal.
#include "platform/host/terminal_colours.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace quorvix::testing {
namespace {

// The terminal's own numbers (ANSI order).
constexpr short kTermBlack = 0, kTermRed = 1, kTermGreen = 2, kTermYellow = 3, kTermBlue = 4,
                kTermCyan = 6, kTermWhite = 7, kTermBright = 8;

// The choice needs both numbers: 16 foregrounds on 8 backgrounds make 128 pairs, pair 0 included,
// and 8 on 8 make 64. The rows stand on each side of those limits.
TEST(TerminalColours, TheTerminalsColoursAndPairsChooseTheKind) {
  EXPECT_EQ(TerminalColoursFor(256, 65536), TerminalColours::kSixteen);
  EXPECT_EQ(TerminalColoursFor(16, 128), TerminalColours::kSixteen);
  // One pair short of 128 falls back to eight colours, not to none, since 127 still covers the 64
  // that eight need.
  EXPECT_EQ(TerminalColoursFor(16, 127), TerminalColours::kEight);
  EXPECT_EQ(TerminalColoursFor(8, 64), TerminalColours::kEight);
  EXPECT_EQ(TerminalColoursFor(8, 63), TerminalColours::kNone);
  // Plenty of pairs do not make up for too few colours.
  EXPECT_EQ(TerminalColoursFor(2, 1000), TerminalColours::kNone);
  EXPECT_EQ(TerminalColoursFor(0, 0), TerminalColours::kNone);
}

TEST(TerminalColours, EachPcColourHasTheTerminalsColourOfTheSameName) {
  // The two orders differ: PC blue is 1 and red 4, while the terminal has red 1 and blue 4; cyan
  // and brown swap in the same way. A bright colour is its dark one plus 8 on both sides, so PC
  // light blue, 9, becomes 12.
  const std::map<std::uint8_t, short> expected = {
      {kBlack, kTermBlack},
      {kBlue, kTermBlue},
      {kGreen, kTermGreen},
      {kCyan, kTermCyan},
      {kRed, kTermRed},
      {kBrown, kTermYellow},
      {kLightGrey, kTermWhite},
      {kDarkGrey, kTermBright + kTermBlack},
      {kLightBlue, kTermBright + kTermBlue},
      {kYellow, kTermBright + kTermYellow},
      {kWhite, kTermBright + kTermWhite},
  };
  for (const auto& [pc, terminal] : expected) {
    // The cast makes the message print a number; a std::uint8_t would print as a character.
    EXPECT_EQ(TerminalColourOf(pc), terminal) << "PC colour " << int{pc};
  }
}

TEST(TerminalColours, EveryAttributeLooksAsThePcShowsIt) {
  struct Case {
    TerminalColours colours;
    std::uint8_t attribute;
    short foreground;  // of the pair; -1: no pair (pair 0)
    short background;
    bool bold;
    bool blink;
    bool reverse;
  };
  const short kNoPair = -1;
  // An attribute holds the foreground in its low four bits, the background in the next three and
  // blink in the top one. So 0x1F is white on blue: pair 15 on 4 with sixteen colours, 7 on 4 plus
  // bold with eight, bold and reverse with none. With eight, 0x0F comes down to 7 on 0, which is
  // pair 0, and only bold tells it from 0x07.
  const Case cases[] = {
      // Sixteen: the bright colours as the terminal's bright ones.
      {TerminalColours::kSixteen, 0x07, kNoPair, kNoPair, false, false, false},
      {TerminalColours::kSixteen, 0x1F, kTermBright + kTermWhite, kTermBlue, false, false, false},
      {TerminalColours::kSixteen, 0x4A, kTermBright + kTermGreen, kTermRed, false, false, false},
      {TerminalColours::kSixteen, 0x63, kTermCyan, kTermYellow, false, false, false},
      {TerminalColours::kSixteen, 0x08, kTermBright + kTermBlack, kTermBlack, false, false, false},
      {TerminalColours::kSixteen, 0x8E, kTermBright + kTermYellow, kTermBlack, false, true, false},
      {TerminalColours::kSixteen, 0x00, kTermBlack, kTermBlack, false, false, false},
      // Eight: bright as bold.
      {TerminalColours::kEight, 0x07, kNoPair, kNoPair, false, false, false},
      {TerminalColours::kEight, 0x0F, kNoPair, kNoPair, true, false, false},
      {TerminalColours::kEight, 0x1F, kTermWhite, kTermBlue, true, false, false},
      {TerminalColours::kEight, 0x8E, kTermYellow, kTermBlack, true, true, false},
      {TerminalColours::kEight, 0x71, kTermBlue, kTermWhite, false, false, false},
      // None: bold for bright, reverse for a coloured background.
      {TerminalColours::kNone, 0x1F, kNoPair, kNoPair, true, false, true},
      {TerminalColours::kNone, 0x8F, kNoPair, kNoPair, true, true, false},
      {TerminalColours::kNone, 0x70, kNoPair, kNoPair, false, false, true},
      {TerminalColours::kNone, 0x07, kNoPair, kNoPair, false, false, false},
  };
  for (TerminalColours colours : {TerminalColours::kSixteen, TerminalColours::kEight}) {
    std::map<short, TerminalPair> given;
    // Keyed by number, so that the pair a look names can be turned back into its two colours. A
    // number given twice would overwrite silently here; the next test checks for that.
    for (const TerminalPair& pair : TerminalPairs(colours)) given[pair.number] = pair;
    for (const Case& c : cases) {
      if (c.colours != colours) continue;
      SCOPED_TRACE("attribute " + std::to_string(c.attribute));
      const TerminalLook look = LookOf(TextAttribute(c.attribute), c.colours);
      EXPECT_EQ(look.bold, c.bold);
      EXPECT_EQ(look.blink, c.blink);
      EXPECT_EQ(look.reverse, c.reverse);
      // Pair 0 is not in the list TerminalPairs gives, so this case must end before the lookup.
      if (c.foreground == kNoPair) {
        EXPECT_EQ(look.pair, 0);
        continue;
      }
      // This has to stop the test: operator[] on a missing number would insert a default pair and
      // compare against that.
      ASSERT_TRUE(given.contains(look.pair)) << "pair " << look.pair;
      EXPECT_EQ(given[look.pair].foreground, c.foreground);
      EXPECT_EQ(given[look.pair].background, c.background);
    }
  }
  // Without colours there are no pairs to look up, so the whole look is compared at once, with
  // pair 0 throughout.
  for (const Case& c : cases) {
    if (c.colours != TerminalColours::kNone) continue;
    SCOPED_TRACE("attribute " + std::to_string(c.attribute));
    const TerminalLook look = LookOf(TextAttribute(c.attribute), c.colours);
    EXPECT_EQ(look, (TerminalLook{0, c.bold, c.blink, c.reverse}));
  }
}

TEST(TerminalColours, ThePairsAreEveryColourOnEveryBackgroundOnceAroundPairZero) {
  struct Case {
    TerminalColours colours;
    int foregrounds;
  };
  for (const Case& c : {Case{TerminalColours::kSixteen, 16}, Case{TerminalColours::kEight, 8}}) {
    SCOPED_TRACE(c.foregrounds);
    const std::vector<TerminalPair> pairs = TerminalPairs(c.colours);
    // Pair 0 counts here: 16 foregrounds give 128 and 8 give 64, the same limits
    // TerminalColoursFor goes by, which leaves 127 and 63 pairs to hand out.
    const int count = c.foregrounds * kBackgroundColours;
    ASSERT_EQ(static_cast<int>(pairs.size()), count - 1);  // all but light grey on black
    std::set<short> numbers;
    std::set<std::pair<short, short>> colours;
    for (const TerminalPair& pair : pairs) {
      EXPECT_GT(pair.number, 0);
      EXPECT_LT(pair.number, count);
      numbers.insert(pair.number);
      colours.insert({pair.foreground, pair.background});
    }
    // With count - 1 different numbers, all from 1 to count - 1, each number is used exactly once
    // and none is left out.
    EXPECT_EQ(numbers.size(), pairs.size());
    EXPECT_EQ(colours.size(), pairs.size());
    EXPECT_FALSE(colours.contains({kTermWhite, kTermBlack})) << "that is pair 0";
  }
  EXPECT_TRUE(TerminalPairs(TerminalColours::kNone).empty());
}

}  // namespace
}  // namespace quorvix::testing
