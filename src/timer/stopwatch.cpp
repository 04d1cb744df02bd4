#include "timer/stopwatch.h"

#include <chrono>

#include "platform/platform.h"

namespace {

// This machine has no interval timer to program: a monotonic clock stands in for it, counted in
// pulses of the timer's input clock so that the tick and count arithmetic stays as it was.
constexpr std::int64_t PulsesPerSecond = 1193181;
constexpr std::int64_t PulsesPerTick = 65536;

bool timerActive = false;
ExitRoutine savedExitRoutine = nullptr;

std::int64_t PulsesNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // Split to keep the product inside 64 bits for any uptime.
  const std::int64_t seconds = ns / 1'000'000'000;
  const std::int64_t rest = ns % 1'000'000'000;
  return seconds * PulsesPerSecond + rest * PulsesPerSecond / 1'000'000'000;
}

// Pulses since the mark, in 64 bits so that no interval overflows.
std::int64_t ElapsedPulses(const Stopwatch& s) {
  std::int32_t ticks = 0;
  std::int32_t count = 0;
  ReadTimerPair(ticks, count);
  // The tick difference is taken modulo 2^32, as the counter wraps.
  const auto tickDelta = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) -
                                                   static_cast<std::uint32_t>(s.startTicks));
  return static_cast<std::int64_t>(tickDelta) * PulsesPerTick +
         (static_cast<std::int64_t>(s.startCount) - count);
}

void TimerExitRoutine() {
  exitProc = savedExitRoutine;
  RestoreTimer();
}

}  // namespace

void InitTimer() {
  if (timerActive) return;
  timerActive = true;
  // Nothing to program here; the flag and the place in the exit chain stay.
  if (savedExitRoutine == nullptr) {
    savedExitRoutine = exitProc;
    exitProc = TimerExitRoutine;
  }
}

void RestoreTimer() {
  if (!timerActive) return;
  timerActive = false;
  if (exitProc == TimerExitRoutine) {
    exitProc = savedExitRoutine;
    savedExitRoutine = nullptr;
  }
}

void ReadTimerPair(std::int32_t& ticks, std::int32_t& count) {
  const std::int64_t pulses = PulsesNow();
  // The tick count wraps like the 32-bit counter it stands for; differences stay right.
  ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(pulses / PulsesPerTick));
  // The count falls while the time runs.
  count = static_cast<std::int32_t>(PulsesPerTick - 1 - pulses % PulsesPerTick);
}

void StartStopwatch(Stopwatch& s) {
  ReadTimerPair(s.startTicks, s.startCount);
}

std::int32_t ElapsedMs(Stopwatch& s) {
  return static_cast<std::int32_t>(ElapsedPulses(s) * 1000 / PulsesPerSecond);
}
