// A stopwatch with millisecond results, read in pulses of the PC timer's 1193181 Hz clock.
#pragma once

#include <cstdint>

struct Stopwatch {
  std::int32_t startTicks;  // ticks of 65536 pulses at the mark
  std::int32_t startCount;  // pulses still to run in that tick, 0 to 65535
};

// Once at start-up; joins the exit chain so that RestoreTimer runs on every way out.
void InitTimer();
void RestoreTimer();

void StartStopwatch(Stopwatch& s);
// Milliseconds since the mark, exact and truncated, for any interval.
std::int32_t ElapsedMs(Stopwatch& s);

// The present time as a tick count and the count that falls within the tick.
void ReadTimerPair(std::int32_t& ticks, std::int32_t& count);
