// The sweep of leftover runs: at start, once the run has its own
// ResourceDir, the ResourceDirs in the base directory whose run is over
// (killed, or ended by a power cut before its cleanup copy ran) go.
#pragma once

#include <cstdint>

// Bounds of one start's work: run directories looked at, and removed.
constexpr int32_t SWEEP_LOOKS = 64;
constexpr int32_t SWEEP_REMOVALS = 4;
// A directory younger than this may belong to a run that is still
// starting, whatever else is seen of it.
constexpr int64_t SWEEP_MIN_AGE_S = 60;

// What is known of one run directory in the base.
struct LeftoverFacts {
  bool users_own;      // a real directory, no link, owned by the user
  bool in_use;         // held by a live run (Linux: the run's lock on it)
  int64_t age_s;       // seconds since it was made or last changed
  bool process_alive;  // its RunName's process id names a live process
  bool process_newer;  // ... one that started after the directory was made
};

// The run is over: the user's own directory, not held, older than a
// minute, whose process is gone or is another process by now.
bool run_is_over(const LeftoverFacts& facts);

// Removes, by the cleanup copy's rules, the run directories in the base
// whose run is over, never `own_name`'s; returns how many went.
int32_t sweep_leftover_runs(const char16_t* own_name16);
