/*
 * Maps a PC text attribute to what the terminal can show and lists the colour pairs it must be
 * given beforehand. LookOf and TerminalPairs both number pairs through PairFor, so the pair a cell
 * asks for is the one that was set up, provided both get the same TerminalColours value. Nothing
 * is kept between calls.
 */
#include "platform/host/terminal_colours.h"

#include <array>

namespace quorvix {

namespace {

// The terminal's colour numbers (black, red, green, yellow, blue, magenta,
// cyan, white: the ANSI order) for the PC's colours 0-7.
constexpr short kTerminalBlack = 0, kTerminalRed = 1, kTerminalGreen = 2, kTerminalYellow = 3,
                kTerminalBlue = 4, kTerminalMagenta = 5, kTerminalCyan = 6, kTerminalWhite = 7;
constexpr std::array<short, kBright> kPcToTerminalColour = {
    kTerminalBlack, kTerminalBlue,    kTerminalGreen,  kTerminalCyan,
    kTerminalRed,   kTerminalMagenta, kTerminalYellow, kTerminalWhite};
// The terminal's bright colours follow its eight.
constexpr short kTerminalBright = 8;

constexpr bool IsBright(std::uint8_t colour) {
  return (colour & kBright) != 0;
}

int ForegroundsPerRow(TerminalColours colours) {
  return colours == TerminalColours::kSixteen ? 16 : 8;
}

}  // namespace

// A mode needs a pair for each foreground on each background: 16 * 8 = 128 or 8 * 8 = 64. So 16
// colours with only 64 pairs give kEight.
TerminalColours TerminalColoursFor(int colours, int pairs) {
  constexpr int kBackgrounds = kBackgroundColours;
  if (colours >= 16 && pairs >= 16 * kBackgrounds) return TerminalColours::kSixteen;
  if (colours >= 8 && pairs >= 8 * kBackgrounds) return TerminalColours::kEight;
  return TerminalColours::kNone;
}

short TerminalColourOf(std::uint8_t pcColour) {
  // Bright red, 12, gives 12 % 8 = 4, the terminal's red 1, and then 1 + 8 = 9.
  const short base = kPcToTerminalColour[pcColour % kBright];
  return static_cast<short>(IsBright(pcColour) ? base + kTerminalBright : base);
}

// The XOR with 7 swaps numbers only within a group of eight, so they stay distinct: light grey on
// black gives 0, on blue with eight colours (1 * 8 + 7) ^ 7 = 8. A foreground beyond the row's
// length would run into the next background's pairs.
short PairFor(std::uint8_t foreground, std::uint8_t background, TerminalColours colours) {
  // Numbered around pair 0, the PC's light grey on black.
  return static_cast<short>((background * ForegroundsPerRow(colours) + foreground) ^ kLightGrey);
}

TerminalLook LookOf(TextAttribute attribute, TerminalColours colours) {
  const std::uint8_t foreground = attribute.foreground();
  const std::uint8_t background = attribute.background();
  TerminalLook look;
  look.blink = attribute.blink();
  switch (colours) {
    case TerminalColours::kSixteen:
      look.pair = PairFor(foreground, background, colours);
      break;
    case TerminalColours::kEight:
      // Reduced to 0-7 to stay within its row of eight; bold carries the brightness instead.
      look.pair = PairFor(foreground % kBright, background, colours);
      look.bold = IsBright(foreground);
      break;
    case TerminalColours::kNone:
      look.bold = IsBright(foreground);
      look.reverse = background != kBlack;
      break;
  }
  return look;
}

std::vector<TerminalPair> TerminalPairs(TerminalColours colours) {
  std::vector<TerminalPair> pairs;
  if (colours == TerminalColours::kNone) return pairs;
  for (int background = 0; background < kBackgroundColours; ++background) {
    for (int foreground = 0; foreground < ForegroundsPerRow(colours); ++foreground) {
      const auto fore = static_cast<std::uint8_t>(foreground);
      const auto back = static_cast<std::uint8_t>(background);
      const short number = PairFor(fore, back, colours);
      if (number != 0) {
        pairs.push_back(TerminalPair{number, TerminalColourOf(fore), TerminalColourOf(back)});
      }
    }
  }
  return pairs;
}

}  // namespace quorvix
