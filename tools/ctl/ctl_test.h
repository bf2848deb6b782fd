// What hullctl's tests need of the system (ctl_posix_test.cpp,
// ctl_win32_test.cpp). Texts are UTF-8; paths are in the system's form.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "control/control.h"

namespace ctl_test {

inline std::string utf8(const std::u16string& text) {
  char* s = utf8_text(text.c_str());
  std::string bytes = s;
  tracked_free(s, __LINE__);
  return bytes;
}

inline std::u16string utf16(const std::string& bytes) {
  char16_t* t = utf16_text(bytes.c_str());
  std::u16string text = t;
  tracked_free(t, __LINE__);
  return text;
}

// "posix" or "win32": the rows of the table this system runs.
extern const char SYSTEM[];
// The user the fallback's name carries (Linux: the effective uid; 0 elsewhere).
unsigned user_id();

// A new directory of the test's own below the temporary directory; its
// name holds a blank. Empty when it cannot be made.
std::string make_test_directory();

// Runs the built hullctl with `arguments`, the environment changed by
// `environment` ("NAME=value" sets, "NAME" alone unsets) and in `cwd`
// (empty: this process's own); what it prints lands in files in `dir`.
// The exit code, or 1000 when it did not end by itself.
int run_hullctl(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& cwd, const std::string& dir, std::string* out, std::string* err);

// Files only this system can make, in `dir`: on Linux a FIFO "fifo".
void make_special_files(const std::string& dir);

// The four objects of `run`'s channel as a launcher makes them, held but
// never served. Returns what takes them away again.
std::function<void()> make_silent_channel(const std::u16string& run);
// The objects of `run` as a squatter makes them first, `kind` of
// SQUATS ways; `*refused` is the object hullctl must refuse.
constexpr int SQUATS = 4;
std::function<void()> make_squat(int kind, const std::u16string& run, ChannelObject* refused);
// The name hullctl shows of a channel object.
std::string shown_object_name(ChannelObject object, const std::u16string& run);
// Takes away the names a served run leaves (Linux's outlive the process).
void forget_channel(const std::u16string& run);

}  // namespace ctl_test
