#include "launch/sweep.h"

// A process id alone proves nothing: ids are reused, and in a container
// pid 1 is every run's. A live process that started after the directory
// was made cannot be the run that made it.
bool run_is_over(const LeftoverFacts& facts) {
  if (!facts.users_own || facts.in_use || facts.age_s < SWEEP_MIN_AGE_S) return false;
  return !facts.process_alive || facts.process_newer;
}
