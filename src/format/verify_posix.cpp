// The processor count on Linux: the processors this process may run on,
// which a container or `taskset` may make fewer than the machine's.
#include <sched.h>
#include <unistd.h>

#include "format/verify.h"

int32_t processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? int32_t(online) : 1;
}
