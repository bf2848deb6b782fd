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

std::string step_line(const std::string& what, int64_t seconds, bool done) {
  return "\rhullpack: " + what + (done ? ", done in " : ", ") + std::to_string(seconds) + " s" + (done ? "\n" : "");
}

StepProgress::StepProgress(bool on, std::string what) : what_(std::move(what)) {
  if (on) thread_ = std::thread([this] { run(); });
}

StepProgress::~StepProgress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  over_.notify_one();
  thread_.join();
  if (!shown_) return;
  if (std::uncaught_exceptions() > exceptions_) {
    std::fputs("\n", stderr);
    return;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
  std::fputs(step_line(what_, seconds, true).c_str(), stderr);
  std::fflush(stderr);
}

void StepProgress::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (int64_t second = 1;; ++second) {
    if (over_.wait_until(hold, start_ + std::chrono::seconds(second), [this] { return done_; })) return;
    shown_ = true;
    std::fputs(step_line(what_, second, false).c_str(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace hullpack
