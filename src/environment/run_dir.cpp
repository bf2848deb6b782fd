#include "environment/run_dir.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"

char16_t* run_name = const_cast<char16_t*>(u"");

namespace {

bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Counts the digits at `s`, at most `most` + 1 of them.
int32_t digit_run(const char16_t* s16, int32_t most) {
  int32_t n = 0;
  while (n <= most && is_digit(s16[n])) ++n;
  return n;
}

uint64_t number_at(const char16_t* s16) {
  uint64_t n = 0;
  for (; is_digit(*s16); ++s16) n = n * 10 + uint64_t(*s16 - u'0');
  return n;
}

char16_t* format_run_name(uint32_t seconds, uint32_t pid) {
  return format_stored(environment_texts::run_name_format.bytes, seconds, pid);
}


// The base, made when missing (a new one hidden), and used only when it is
// a directory nobody else can change.
bool usable_base(const char16_t* base16) {
  if (make_with_parents(base16)) set_attributes(base16, ATTRIBUTE_HIDDEN);
  return is_users_own_dir(base16, false);
}

// A run-name's directory made afresh in `parent`: a name that is taken
// gives way to the next second's, RUN_NAME_TRIES times. `*tried` is the
// last path tried, for the message.
bool make_run_dir_in(const char16_t* parent16, const char16_t* name16, RunDir* out, char16_t** tried) {
  char16_t* name = copy_text(name16);
  for (int32_t i = 0; i < RUN_NAME_TRIES; ++i) {
    tracked_free(*tried, __LINE__);
    *tried = join_path(parent16, name);
    DirMade made = make_own_dir(*tried, &out->identity);
    if (made == DIR_MADE) {
      out->name = name;
      out->dir = copy_text(*tried);
      return true;
    }
    if (made == DIR_FAILED) break;
    TRACE_STORED(environment_texts::trace_name_taken.bytes, *tried);
    char16_t* next = next_run_name(name);
    tracked_free(name, __LINE__);
    name = next;
    if (name == nullptr) return false;
  }
  tracked_free(name, __LINE__);
  return false;
}

// The temporary directory's own for the user, made when missing; anything
// else standing there is refused by name.
bool make_in_temp(const char16_t* name16, RunDir* out, char16_t** tried) {
  char16_t* temp = temp_base_directory();
  if (!is_directory(temp)) create_dir(temp);
  bool made = false;
  if (!is_users_own_dir(temp, true)) out->error = format_stored(environment_texts::temp_not_own.bytes, temp);
  else made = make_run_dir_in(temp, name16, out, tried);
  tracked_free(temp, __LINE__);
  return made;
}

}  // namespace

bool make_with_parents(const char16_t* path16) {
  char16_t* prefix = copy_text(path16);
  for (int32_t i = 1; prefix[i] != 0; ++i) {
    if (prefix[i] != PATH_SEPARATOR) continue;
    prefix[i] = 0;
    if (!is_directory(prefix)) create_dir(prefix);
    prefix[i] = PATH_SEPARATOR;
  }
  tracked_free(prefix, __LINE__);
  return !is_directory(path16) && create_dir(path16);
}

char16_t* join_path(const char16_t* dir16, const char16_t* name16) {
  if (ends_with_16(dir16, PATH_SEPARATOR_TEXT)) return format_text("%s%s", dir16, name16);
  return format_text("%s%s%s", dir16, PATH_SEPARATOR_TEXT, name16);
}

char16_t* join_stored(const char16_t* dir16, const char* stored_leaf8) {
  char16_t* leaf = unscramble_text16(stored_leaf8);
  char16_t* path = join_path(dir16, leaf);
  tracked_free(leaf, __LINE__);
  return path;
}

char16_t* make_run_name() {
  return format_run_name((tick_ms() / 1000) & 0xFFFF, current_process_id());
}

bool is_run_name(const char16_t* name16) {
  if (name16[0] != u'r') return false;
  int32_t seconds = digit_run(name16 + 1, 5);
  if (seconds < 1 || seconds > 5 || name16[1 + seconds] != u'-') return false;
  const char16_t* pid = name16 + 2 + seconds;
  int32_t digits = digit_run(pid, 10);
  return digits >= 1 && digits <= 10 && pid[digits] == 0;
}

char16_t* next_run_name(const char16_t* name16) {
  if (!is_run_name(name16)) return nullptr;
  uint64_t seconds = number_at(name16 + 1);
  return format_run_name(uint32_t((seconds + 1) & 0xFFFF), run_name_process(name16));
}

uint32_t run_name_process(const char16_t* name16) {
  if (!is_run_name(name16)) return 0;
  uint64_t pid = number_at(name16 + 2 + digit_run(name16 + 1, 5));
  return pid > 0xFFFFFFFFu ? 0 : uint32_t(pid);
}

char16_t* identity_text(uint64_t device, uint64_t file) {
  return format_stored(environment_texts::identity_format.bytes, uint32_t(device >> 32), uint32_t(device),
                       uint32_t(file >> 32), uint32_t(file));
}

RunDir make_resource_dir(const char16_t* run_name16) {
  RunDir r = {};
  // The base's path tried first (the base itself when it is not usable),
  // then the temporary directory's: the message names both, the first
  // being where the user's runs belong.
  char16_t* first = nullptr;
  char16_t* tried = nullptr;
  char16_t* base = base_directory();
  if (base && usable_base(base)) r.in_base = make_run_dir_in(base, run_name16, &r, &first);
  else if (base) first = copy_text(base);
  tracked_free(base, __LINE__);
  if (!r.in_base && !make_in_temp(run_name16, &r, &tried) && !r.error) {
    char16_t* places = first == nullptr ? copy_text(tried ? tried : u"")
                                        : format_text("%s\r\n%s", first, tried ? tried : u"");
    r.error = format_stored(environment_texts::resource_dir_failure.bytes, places);
    tracked_free(places, __LINE__);
  }
  tracked_free(first, __LINE__);
  tracked_free(tried, __LINE__);
  return r;
}
