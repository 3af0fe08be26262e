// The time of day as the PC's clock gives it (hours, minutes, seconds and
// hundredths since midnight), and the units the door counts time in.
#pragma once

#include <cstdint>

namespace quorvix {

struct TimeOfDay {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t hundredths = 0;
};

inline constexpr std::uint32_t kHoursPerDay = 24;
inline constexpr std::uint32_t kMinutesPerHour = 60;
inline constexpr std::uint32_t kSecondsPerMinute = 60;
inline constexpr std::uint32_t kSecondsPerHour = kMinutesPerHour * kSecondsPerMinute;
inline constexpr std::uint32_t kMsPerSecond = 1000;
inline constexpr std::uint32_t kMsPerHundredth = 10;
inline constexpr std::uint32_t kMsPerDay = kHoursPerDay * kSecondsPerHour * kMsPerSecond;

// Milliseconds since midnight.
constexpr std::uint32_t MsSinceMidnight(const TimeOfDay& t) {
  return ((t.hour * kMinutesPerHour + t.minute) * kSecondsPerMinute + t.second) * kMsPerSecond +
         t.hundredths * kMsPerHundredth;
}

// The time of day `ms` milliseconds after midnight (a whole day wraps).
constexpr TimeOfDay TimeOfDayAt(std::uint64_t ms) {
  const std::uint64_t inDay = ms % kMsPerDay;
  const std::uint64_t seconds = inDay / kMsPerSecond;
  return TimeOfDay{static_cast<std::uint16_t>(seconds / kSecondsPerHour),
                   static_cast<std::uint16_t>(seconds / kSecondsPerMinute % kMinutesPerHour),
                   static_cast<std::uint16_t>(seconds % kSecondsPerMinute),
                   static_cast<std::uint16_t>(inDay % kMsPerSecond / kMsPerHundredth)};
}

// Milliseconds from `start` to `now` (both since midnight), across midnight
// once.
constexpr std::uint32_t MsSince(std::uint32_t start, std::uint32_t now) {
  return (now + kMsPerDay - start) % kMsPerDay;
}

}  // namespace quorvix
