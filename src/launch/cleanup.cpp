// The parts of cleanup mode that are plain computation over 8-bit paths.
#include "launch/cleanup.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/text.h"
#include "environment/run_dir.h"

int32_t retry_budget = 0;

namespace {

constexpr char SEPARATOR = char(PATH_SEPARATOR);

}  // namespace

// Cutting a path would name some other file, which the pass would then
// delete; a path that does not fit is left alone instead.
bool join_path_8(char* out, const char* dir8, const char* name8) {
  int32_t d = length_8(dir8);
  int32_t n = length_8(name8);
  out[0] = 0;
  if (d + 1 + n + 1 > CLEANUP_PATH_BYTES) return false;
  copy_bytes(out, dir8, d);
  out[d] = SEPARATOR;
  copy_bytes(out + d + 1, name8, n);
  out[d + 1 + n] = 0;
  return true;
}

bool names_run_dir(const char* dir8, const char* parent8, const char* name8) {
  if (parent8 == nullptr || parent8[0] == 0) return false;
  int32_t p = length_8(parent8);
  for (int32_t i = 0; i < p; ++i) {
    if (dir8[i] != parent8[i]) return false;
  }
  const char* rest = dir8 + p;
  if (parent8[p - 1] != SEPARATOR) {
    if (*rest != SEPARATOR) return false;
    ++rest;
  }
  return equals_8(rest, name8);
}

bool is_dot_entry(const char* name8) {
  return equals_8(name8, ".") || equals_8(name8, "..");
}

bool retry_after_pause() {
  if (retry_budget >= RETRY_BUDGET_MS) return false;
  sleep_ms(RETRY_PAUSE_MS);
  retry_budget += RETRY_PAUSE_MS;
  return true;
}

bool is_resource_dir(const char* dir8, const char* name8) {
  // The shape is ASCII: widening the bytes tells it on either system.
  char16_t* name16 = widen(name8);
  bool shaped = is_run_name(name16);
  tracked_free(name16, __LINE__);
  if (!shaped) return false;
  char* base8 = system_path8(base_directory());
  char* temp8 = system_path8(temp_base_directory());
  return names_run_dir(dir8, base8, name8) || names_run_dir(dir8, temp8, name8);
}

void remove_base_directory() {
  char* base8 = system_path8(base_directory());
  if (base8) remove_empty_dir8(base8);
}
