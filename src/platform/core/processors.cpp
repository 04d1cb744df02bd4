#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/platform.h"

int ProcessorCount() {
#ifdef __linux__
  // The CPUs of the affinity mask, which taskset or a container may have narrowed.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
