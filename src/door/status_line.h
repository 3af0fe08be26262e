// The status row of the local screen and the caller's time limit.
#pragma once

#include <cstdint>

namespace quorvix {

struct Run;

struct Elapsed {
  std::uint16_t hours = 0;
  std::uint16_t minutes = 0;
  std::uint16_t seconds = 0;
};

Elapsed ElapsedTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                    std::uint16_t startHour, std::uint16_t startMinute, std::uint16_t startSecond);
std::int16_t MinutesLeft(Run& run);
void UpdateStatusLine(Run& run);
void ToggleHelpLine(Run& run);

}  // namespace quorvix
