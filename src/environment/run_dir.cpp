#include "environment/run_dir.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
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

}  // namespace

char16_t* join_path(const char16_t* dir16, const char16_t* name16) {
  if (ends_with_16(dir16, PATH_SEPARATOR_TEXT)) return format_text("%s%s", dir16, name16);
  return format_text("%s%s%s", dir16, PATH_SEPARATOR_TEXT, name16);
}

char16_t* make_run_name() {
  uint32_t pid = current_process_id();
  uint32_t seconds = (tick_ms() / 1000) & 0xFFFF;
  char* format = unscramble_text(environment_texts::run_name_format.bytes);
  char16_t* name = format_text(format, seconds, pid);
  tracked_free(format, __LINE__);
  return name;
}

bool is_run_name(const char16_t* name16) {
  if (name16[0] != u'r') return false;
  int32_t seconds = digit_run(name16 + 1, 5);
  if (seconds < 1 || seconds > 5 || name16[1 + seconds] != u'-') return false;
  const char16_t* pid = name16 + 2 + seconds;
  int32_t digits = digit_run(pid, 10);
  return digits >= 1 && digits <= 10 && pid[digits] == 0;
}

char16_t* make_resource_dir(const char16_t* run_name16) {
  char16_t* base = base_directory();
  if (base) {
    // A base that existed before keeps the attributes it has.
    if (!is_directory(base)) {
      create_dir(base);
      if (is_directory(base)) set_attributes(base, ATTRIBUTE_HIDDEN);
    }
    char16_t* dir = join_path(base, run_name16);
    tracked_free(base, __LINE__);
    if (create_dir(dir)) return dir;
    tracked_free(dir, __LINE__);
  }
  // The temporary directory is the user's own on Windows too.
  char16_t* tmp = temp_dir();
  if (!is_directory(tmp)) create_dir(tmp);
  char16_t* dir = join_path(tmp, run_name16);
  create_dir(dir);
  return dir;
}
