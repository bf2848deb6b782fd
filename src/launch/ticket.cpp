#include "launch/ticket.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "cache/cache.h"
#include "environment/environment.h"
#include "environment/extract.h"
#include "environment/run_dir.h"
#include "launch/launch_texts.h"

namespace {

constexpr int32_t SECRET_BYTES = 16;

char16_t* ticket_path(const char16_t* dir16, const char16_t* name16) {
  char16_t* leaf = format_stored(launch_texts::ticket_leaf.bytes, name16);
  char16_t* path = join_path(dir16, leaf);
  tracked_free(leaf, __LINE__);
  return path;
}

}  // namespace

char16_t* issue_ticket(const char16_t* dir16, const char16_t* name16, bool one_at_a_time) {
  uint8_t secret[SECRET_BYTES];
  if (dir16 == nullptr || !random_bytes(secret, SECRET_BYTES)) return nullptr;
  char digits[2 * SECRET_BYTES + 1];
  for (int32_t i = 0; i < SECRET_BYTES; ++i) {
    digits[2 * i] = "0123456789abcdef"[secret[i] >> 4];
    digits[2 * i + 1] = "0123456789abcdef"[secret[i] & 15];
  }
  digits[2 * SECRET_BYTES] = 0;
  char16_t* path = ticket_path(dir16, name16);
  // One left by a copy that never started goes first; the write itself
  // never follows a link nor replaces a file, so of two runs at once one
  // issues it.
  int32_t age = one_at_a_time ? file_age_hours(path) : -1;
  if (age < 0 || age >= 1) remove_own_file(path);
  bool written = write_whole_file(path, reinterpret_cast<const uint8_t*>(digits), 2 * SECRET_BYTES, false);
  tracked_free(path, __LINE__);
  return written ? format_stored(launch_texts::ticket_variable.bytes, digits) : nullptr;
}

void void_ticket(const char16_t* dir16, const char16_t* name16) {
  char16_t* path = ticket_path(dir16, name16);
  remove_own_file(path);
  tracked_free(path, __LINE__);
}

bool take_ticket(const char16_t* dir16, const char16_t* name16) {
  char16_t* given = env_get_stored(launch_texts::ticket_name.bytes);
  if (given == nullptr) return false;
  env_set_stored(launch_texts::ticket_name.bytes, nullptr);
  bool agreed = false;
  if (dir16 != nullptr && length_16(given) == 2 * SECRET_BYTES) {
    char16_t* path = ticket_path(dir16, name16);
    int32_t n = 0;
    char* kept = read_small_file(path, 2 * SECRET_BYTES + 1, &n);
    agreed = kept != nullptr && n == 2 * SECRET_BYTES && equals_8_16(kept, given);
    if (agreed) remove_own_file(path);
    tracked_free(kept, __LINE__);
    tracked_free(path, __LINE__);
  }
  tracked_free(given, __LINE__);
  return agreed;
}

char16_t* parent_of(const char16_t* path16) {
  const char16_t separator[] = {PATH_SEPARATOR, 0};
  int32_t at = find_last_16(path16, separator);
  return at > 0 ? format_text("%*.*s", at, at, path16) : nullptr;
}
