// Cleanup mode on Linux: the directory calls of the pass, and the check
// that keeps the pass to a directory this launcher made. Linux deletes a
// file that is still open, so a delete that fails does not get better with
// waiting; the retry budget is kept all the same, for a file system that
// reports itself busy.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/run_dir.h"
#include "launch/cleanup.h"
#include "launch/command_line.h"

namespace {

bool is_dot_entry(const char* name8) {
  return equals_8(name8, ".") || equals_8(name8, "..");
}

bool delete_with_retries(const char* path8) {
  bool deleted = unlink(path8) == 0;
  while (!deleted && errno == EBUSY && retry_budget < RETRY_BUDGET_MS) {
    sleep_ms(RETRY_PAUSE_MS);
    retry_budget += RETRY_PAUSE_MS;
    deleted = unlink(path8) == 0;
  }
  return deleted;
}

// A symbolic link goes as a link, never followed: its target is not the
// run's to delete.
int32_t clean_entry(const char* dir8, const char* name8, const char* pattern8) {
  if (is_dot_entry(name8)) return 0;
  char full[CLEANUP_PATH_BYTES];
  if (!join_path_8(full, dir8, name8)) return 0;
  struct stat s;
  if (lstat(full, &s) != 0) return 0;
  if (S_ISDIR(s.st_mode)) return cleanup_pass(full, pattern8);
  if (find_8(full, pattern8) < 0) return 0;
  return delete_with_retries(full) ? 1 : 0;
}

char* utf8_or_null(char16_t* text16) {
  return text16 ? utf8_text(text16) : nullptr;
}

}  // namespace

int32_t cleanup_pass(const char* dir8, const char* pattern8) {
  int32_t count = 0;
  DIR* dir = opendir(dir8);
  if (dir != nullptr) {
    for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) count += clean_entry(dir8, e->d_name, pattern8);
    closedir(dir);
  }
  if (rmdir(dir8) == 0) count += 1;
  return count;
}

bool is_resource_dir(const char* dir8, const char* name8) {
  char16_t* name16 = utf16_text(name8);
  bool shaped = is_run_name(name16);
  tracked_free(name16, __LINE__);
  if (!shaped) return false;
  char* base8 = utf8_or_null(base_directory());
  char* temp8 = utf8_text(temp_dir());
  return names_run_dir(dir8, base8, name8) || names_run_dir(dir8, temp8, name8);
}

void remove_base_directory() {
  char* base8 = utf8_or_null(base_directory());
  if (base8) rmdir(base8);
}

// Ends with 0 whatever it found, and never through the exit procedure, so
// a cleanup copy never starts another. A directory this launcher did not
// make for a run is left exactly as it is.
void cleanup_mode(int32_t remaining, char16_t** tokens) {
  if (remaining == 3) {
    char* dir8 = utf8_text(tokens[1]);
    char* name8 = utf8_text(tokens[2]);
    if (is_resource_dir(dir8, name8)) {
      cleanup_pass(dir8, name8);
      remove_base_directory();
    }
  }
  exit(0);
}
