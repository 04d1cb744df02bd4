// The stopwatch: its milliseconds against a known number of the timer's pulses, 1193181 a second.
#include "timer/stopwatch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A stopwatch whose mark lies pulses before the present time.
Stopwatch StartedPulsesAgo(std::int64_t pulses) {
  std::int32_t ticks = 0;
  std::int32_t count = 0;
  ReadTimerPair(ticks, count);
  // A tick is 65536 pulses, and the count falls from 65535 to 0 within it.
  const std::int64_t now = std::int64_t{ticks} * 65536 + (65535 - count);
  const std::int64_t mark = now - pulses;
  const std::int64_t markTicks = mark >= 0 ? mark / 65536 : (mark - 65535) / 65536;
  return Stopwatch{static_cast<std::int32_t>(static_cast<std::uint32_t>(markTicks)),
                   static_cast<std::int32_t>(65535 - (mark - markTicks * 65536))};
}

TEST(StopwatchTest, CountsMillisecondsOfTheTimersPulses) {
  struct Case {
    std::int64_t pulses;
    std::int32_t ms;  // the pulses in whole milliseconds, truncated
  };
  // The time that passes while the test reads the timer twice can add to the count, never take
  // from it: a millisecond at most, on a machine under load a few more.
  constexpr std::int32_t Slack = 50;
  const Case cases[] = {
      {0, 0},
      {1193181, 1000},              // one second
      {65536, 54},                  // one tick, 54.9 ms
      {65536 * 1000 + 123, 54925},  // a thousand ticks and a part of one
      {1193181LL * 3600, 3600000},  // an hour
  };
  for (const Case& c : cases) {
    Stopwatch watch = StartedPulsesAgo(c.pulses);
    const std::int32_t ms = ElapsedMs(watch);
    EXPECT_GE(ms, c.ms) << c.pulses << " pulses";
    EXPECT_LE(ms, c.ms + Slack) << c.pulses << " pulses";
  }
}

TEST(StopwatchTest, StartsAtTheTimeOfTheCall) {
  Stopwatch watch{};
  StartStopwatch(watch);
  const std::int32_t ms = ElapsedMs(watch);
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 50);
}

}  // namespace
