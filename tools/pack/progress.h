// One line on standard error, rewritten in place, once a run has taken a
// second; at most ten times a second, so it costs nothing to speak of.
#pragma once

#include <chrono>
#include <cstdint>

namespace hullpack {

struct Progress {
  bool on = false;
  int64_t total = 0;
  int32_t blocks = 0;
  int32_t blocks_done = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last;
  bool shown = false;
};

// `last` ends the line, when one was shown.
void show_progress(Progress& p, int64_t written, bool last);

}  // namespace hullpack
