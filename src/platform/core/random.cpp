/*
 * Seeds the calling thread's own randSeed, from the backend's fixed seed or else the clock.
 */
#include <chrono>

#include "platform/backend.h"
#include "platform/platform.h"

constinit thread_local std::uint32_t randSeed = 0;

void Randomize() {
  if (const auto seed = backend::FixedSeed()) {
    randSeed = *seed;
    return;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Folds the upper 32 bits in, which the cast alone would drop.
  randSeed = static_cast<std::uint32_t>(ns ^ (ns >> 32));
}
