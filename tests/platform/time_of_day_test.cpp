// The time of day and the door's counts of time with it, across midnight.
#include "platform/time_of_day.h"

#include <gtest/gtest.h>

namespace quorvix::testing {
namespace {

TEST(TimeOfDay, MillisecondsSinceMidnightBothWays) {
  struct Case {
    TimeOfDay time;
    std::uint32_t ms;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 0, 1, 5}, 1050},
      {{12, 30, 15, 99}, 45'015'990},
      {{23, 59, 59, 99}, 86'399'990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(MsSinceMidnight(c.time), c.ms);
    const TimeOfDay back = TimeOfDayAt(c.ms + 9);  // hundredths, not milliseconds
    EXPECT_EQ(back.hour, c.time.hour);
    EXPECT_EQ(back.minute, c.time.minute);
    EXPECT_EQ(back.second, c.time.second);
    EXPECT_EQ(back.hundredths, c.time.hundredths);
  }
  EXPECT_EQ(TimeOfDayAt(kMsPerDay + 1000).second, 1) << "a whole day wraps";
}

TEST(TimeOfDay, TimeSinceAStartCrossesMidnightOnce) {
  EXPECT_EQ(MsSince(1000, 1500), 500u);
  EXPECT_EQ(MsSince(kMsPerDay - 20, 30), 50u);
  EXPECT_EQ(MsSince(700, 700), 0u);
}

}  // namespace
}  // namespace quorvix::testing
