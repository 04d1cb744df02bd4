// The cost of one Random(10) call, the draw that the search makes for every move it examines.
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

int main() {
  constexpr long Calls = 200'000'000;
  Randomize();
  long sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < Calls; ++i) sum += Random(10);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / Calls;
  // The sum keeps the loop from being optimised away; its mean is about 4.5.
  std::printf("Random(10): %.2f ns per call (mean %.3f over %ld calls)\n", ns,
              static_cast<double>(sum) / Calls, Calls);
}
