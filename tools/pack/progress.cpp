#include "progress.h"

#include <cstdio>

namespace hullpack {

void show_progress(Progress& p, int64_t written, bool last) {
  if (!p.on) return;
  auto now = std::chrono::steady_clock::now();
  if (!last && (now - p.start < std::chrono::seconds(1) || now - p.last < std::chrono::milliseconds(100))) return;
  if (last && !p.shown) return;
  p.last = now;
  p.shown = true;
  int percent = p.total > 0 ? static_cast<int>(written * 100 / p.total) : 100;
  std::fprintf(stderr, "\rhullpack: %lld of %lld bytes, %d of %d blocks, %d%%%s", static_cast<long long>(written),
               static_cast<long long>(p.total), p.blocks_done, p.blocks, percent, last ? "\n" : "");
  std::fflush(stderr);
}

}  // namespace hullpack
