// Colours and cursor on both sides: the shortest ANSI sequence for the caller,
// the PC colours on the local screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_attribute.h"

namespace quorvix {

struct Run;

// A foreground is a PC colour, plus kBlinking for the same blinking (0-31);
// a background a PC colour 0-7. The door's colours ignore any other.
inline constexpr std::uint8_t kLastForeground = kBlinking + kWhite;

void SetLocalForeground(Run& run, std::uint8_t colour);
void SetLocalBackground(Run& run, std::uint8_t colour);
std::string NumberText(std::int16_t value);
void SetForeground(Run& run, std::uint8_t colour);
void SetBackground(Run& run, std::uint8_t colour);
void SetColours(Run& run, std::uint8_t foreground, std::uint8_t background);
void PlaceCursor(Run& run, std::uint8_t column, std::uint8_t row);

}  // namespace quorvix
