// How a PC text attribute looks on the sysop's terminal: which colour pair
// and which of the terminal's attributes. Pure: it needs no terminal, only
// what the terminal has.
//
// PC colours 0-7 are the terminal's eight colours (the PC's order differs
// from the terminal's), 8-15 the terminal's bright colours where it has
// sixteen, else the eight with bold; the eight backgrounds; the blink bit
// the terminal's blink. A terminal without colours gets bold for bright and
// reverse for a coloured background.
//
// Pair 0 cannot be changed: the terminal library sends it as white on
// black, which is the PC's light grey on black, so the pairs are numbered
// around it. That also makes the library's own blanks the PC's.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text_attribute.h"

namespace quorvix {

enum class TerminalColours : std::uint8_t { kNone, kEight, kSixteen };

// The colours a terminal with this many colours and pairs shows.
TerminalColours TerminalColoursFor(int colours, int pairs);

struct TerminalLook {
  short pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const TerminalLook&) const = default;
};

TerminalLook LookOf(TextAttribute attribute, TerminalColours colours);

// The terminal's colour for a PC colour 0-15: one of its eight, in its own
// order, plus 8 for a bright one.
short TerminalColourOf(std::uint8_t pcColour);

// The pair the look of a PC foreground (0-15) on a background (0-7) uses.
short PairFor(std::uint8_t foreground, std::uint8_t background, TerminalColours colours);

// The pairs the terminal is to be given, all that the colours use but pair
// 0, each once, with their colours (TerminalColourOf).
struct TerminalPair {
  short number = 0;
  short foreground = 0;
  short background = 0;
  bool operator==(const TerminalPair&) const = default;
};
std::vector<TerminalPair> TerminalPairs(TerminalColours colours);

}  // namespace quorvix
