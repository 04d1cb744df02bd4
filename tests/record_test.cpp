// The record's tags: the day on which the game started, as the Date tag gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "game/record.h"

namespace {

// The Date tag of a record of a game that started at the time, on a clock set to UTC: the year
// with four digits at least, the month and day with two, or question marks where the time is no
// day of the calendar.
TEST(Record, TheDateTagIsTheDayOnWhichTheGameStarted) {
  ASSERT_EQ(setenv("TZ", "UTC0", 1), 0);
  tzset();
  const struct {
    std::time_t started;
    const char* date;
  } cases[] = {
      {0, "1970.01.01"},
      {1798675199, "2026.12.30"},
      {1798675200, "2026.12.31"},
      {-62132702400, "0001.02.03"},
      {std::numeric_limits<std::time_t>::max(), "????.??.??"},
  };
  for (const auto& c : cases) {
    const std::string text = record::Record({.started = c.started}, {}, record::Outcome::Drawn);
    EXPECT_NE(text.find("[Date \"" + std::string(c.date) + "\"]\n"), std::string::npos)
        << c.started << ":\n"
        << text;
  }
}

}  // namespace
