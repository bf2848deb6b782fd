// The sweep on Linux: the base is read through an open directory, each
// candidate opened without following a link and locked while it is looked
// at and removed, so two starts never remove the same directory twice and
// a live run, which holds its own lock, is never touched.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"
#include "control/control.h"
#include "environment/run_dir.h"
#include "launch/cleanup.h"
#include "launch/cleanup_posix.h"
#include "launch/launch_texts.h"
#include "launch/sweep.h"

namespace {

// A number from a line of a /proc file, after `key`; -1 when missing.
long long proc_number(const char* path8, const char* key8) {
  FILE* f = fopen(path8, "re");
  if (f == nullptr) return -1;
  char line[1024];
  long long value = -1;
  while (value < 0 && fgets(line, sizeof(line), f) != nullptr) {
    int32_t at = find_8(line, key8);
    if (at >= 0) value = atoll(line + at + length_8(key8));
  }
  fclose(f);
  return value;
}

// When the process started, in seconds since the epoch: the boot time
// plus the start tick of its stat line (the 20th field after the name,
// which may itself hold blanks and parentheses). -1 when unknown.
long long process_start(uint32_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%u/stat", pid);
  FILE* f = fopen(path, "re");
  char line[1024] = {0};
  if (f == nullptr) return -1;
  size_t n = fread(line, 1, sizeof(line) - 1, f);
  fclose(f);
  line[n] = 0;
  const char* field = nullptr;
  for (const char* p = line; *p; ++p) if (*p == ')') field = p + 2;
  for (int i = 0; field != nullptr && i < 19; ++i) {
    field = strchr(field, ' ');
    if (field) ++field;
  }
  long long ticks = field ? atoll(field) : -1;
  long long boot = proc_number("/proc/stat", "btime ");
  long hz = sysconf(_SC_CLK_TCK);
  return ticks < 0 || boot < 0 || hz <= 0 ? -1 : boot + ticks / hz;
}

LeftoverFacts facts_of(int fd, const char* name8) {
  LeftoverFacts f = {};
  struct stat s;
  if (fstat(fd, &s) != 0) return f;
  f.users_own = S_ISDIR(s.st_mode) && s.st_uid == geteuid();
  f.in_use = flock(fd, LOCK_EX | LOCK_NB) != 0;
  f.age_s = int64_t(time(nullptr)) - int64_t(s.st_mtime);
  char16_t* name16 = utf16_text(name8);
  uint32_t pid = run_name_process(name16);
  tracked_free(name16, __LINE__);
  // No id, or one kill would take for a process group, names no run.
  if (pid == 0 || pid > 0x7FFFFFFFu) return f;
  f.process_alive = kill(pid_t(pid), 0) == 0 || errno == EPERM;
  // A second's grace for the clocks' steps; unknown counts as not newer.
  long long started = f.process_alive ? process_start(pid) : -1;
  f.process_newer = started >= 0 && started > (long long)s.st_mtime + 1;
  return f;
}

// The lock taken in facts_of is held until the directory is gone.
int32_t remove_if_over(int base_fd, const char* base8, const char* name8) {
  int fd = open_dir_no_link(base_fd, name8);
  if (fd < 0) return -1;
  int32_t removed = -1;
  char full[CLEANUP_PATH_BYTES];
  if (run_is_over(facts_of(fd, name8)) && join_path_8(full, base8, name8)) {
    removed = clean_dir_at(fd, full, name8);
    if (unlinkat(base_fd, name8, AT_REMOVEDIR) == 0) removed += 1;
  }
  close(fd);
  return removed;
}

bool run_shaped(const char* name8) {
  char16_t* name16 = utf16_text(name8);
  bool shaped = is_run_name(name16);
  tracked_free(name16, __LINE__);
  return shaped;
}

}  // namespace

int32_t sweep_leftover_runs(const char16_t* own_name16) {
  char16_t* base16 = base_directory();
  if (base16 == nullptr) return 0;
  char* base8 = utf8_text(base16);
  char* own8 = utf8_text(own_name16);
  int base_fd = open_dir_no_link(AT_FDCWD, base8);
  int listed = base_fd >= 0 ? dup(base_fd) : -1;
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  int32_t looked = 0, removed = 0;
  for (dirent* e = dir ? readdir(dir) : nullptr; e && looked < SWEEP_LOOKS && removed < SWEEP_REMOVALS;
       e = readdir(dir)) {
    if (!run_shaped(e->d_name) || equals_8(e->d_name, own8)) continue;
    ++looked;
    int32_t entries = remove_if_over(base_fd, base8, e->d_name);
    if (entries < 0) continue;
    ++removed;
    char16_t* name16 = utf16_text(e->d_name);
    remove_stale_channel_of(name16);
    tracked_free(name16, __LINE__);
    TRACE_STORED(launch_texts::trace_swept.bytes, e->d_name, entries);
  }
  if (dir) closedir(dir);
  else if (listed >= 0) close(listed);
  if (base_fd >= 0) close(base_fd);
  tracked_free(own8, __LINE__);
  tracked_free(base8, __LINE__);
  tracked_free(base16, __LINE__);
  return removed;
}
