// One line on standard error, rewritten in place, once a run has taken a
// second; at most ten times a second, so it costs nothing to speak of.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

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

// A step without counts that can take a while (jlink, reading a large
// tree): while `on`, once it has taken a second, one line with what it
// does and its seconds, rewritten each second by a thread of its own, and
// ended with the time it took when the step is over.
class StepProgress {
 public:
  StepProgress(bool on, std::string what);
  ~StepProgress();
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

 private:
  void run();
  std::string what_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex lock_;
  std::condition_variable over_;
  bool done_ = false;
  bool shown_ = false;
  // A step left by an exception ends its line without "done".
  int exceptions_ = std::uncaught_exceptions();
  std::thread thread_;
};

// The line it shows after `seconds`, and the one that ends it.
std::string step_line(const std::string& what, int64_t seconds, bool done);

}  // namespace hullpack
