// The sweep on Windows: the base's entries as the search lists them, their
// creation time against the process that carries the RunName's id. The
// cleanup pass removes a link as a link, so a directory is never followed.
#include <windows.h>

#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/run_dir.h"
#include "launch/cleanup.h"
#include "launch/launch_texts.h"
#include "launch/sweep.h"

namespace {

uint64_t ticks_of(const FILETIME& t) {
  return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// A process that cannot be asked (another user's) counts as alive and as
// old: its directory stays.
void process_facts(uint32_t pid, const FILETIME& made, LeftoverFacts* f) {
  HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (p == nullptr) {
    f->process_alive = GetLastError() != ERROR_INVALID_PARAMETER;
    return;
  }
  DWORD code = 0;
  f->process_alive = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
  FILETIME created, exited, kernel, user;
  if (f->process_alive && GetProcessTimes(p, &created, &exited, &kernel, &user))
    f->process_newer = ticks_of(created) > ticks_of(made) + 10000000;  // a second's grace
  CloseHandle(p);
}

LeftoverFacts facts_of(const WIN32_FIND_DATAA& entry, uint64_t now) {
  LeftoverFacts f = {};
  f.users_own = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  uint64_t made = ticks_of(entry.ftCreationTime);
  f.age_s = now > made ? int64_t((now - made) / 10000000) : 0;
  char16_t* name16 = widen(entry.cFileName);
  uint32_t pid = run_name_process(name16);
  tracked_free(name16, __LINE__);
  if (pid != 0) process_facts(pid, entry.ftCreationTime, &f);
  return f;
}

// -1 when the entry stays, else how many entries went.
int32_t remove_if_over(const char* base8, const WIN32_FIND_DATAA& entry, const char* own8, uint64_t now) {
  char16_t* name16 = widen(entry.cFileName);
  bool shaped = is_run_name(name16);
  tracked_free(name16, __LINE__);
  if (!shaped || equals_8(entry.cFileName, own8) || !run_is_over(facts_of(entry, now))) return -1;
  char full[CLEANUP_PATH_BYTES];
  if (!join_path_8(full, base8, entry.cFileName)) return -1;
  return cleanup_pass(full, entry.cFileName);
}

}  // namespace

int32_t sweep_leftover_runs(const char16_t* own_name16) {
  char16_t* base16 = base_directory();
  if (base16 == nullptr) return 0;
  char* base8 = narrow(base16);
  char* own8 = narrow(own_name16);
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  char search[CLEANUP_PATH_BYTES];
  WIN32_FIND_DATAA entry;
  HANDLE find = join_path_8(search, base8, "*") ? FindFirstFileA(search, &entry) : INVALID_HANDLE_VALUE;
  int32_t looked = 0, removed = 0;
  for (bool more = find != INVALID_HANDLE_VALUE; more && looked < SWEEP_LOOKS && removed < SWEEP_REMOVALS;
       more = FindNextFileA(find, &entry)) {
    if (entry.cFileName[0] != 'r') continue;
    ++looked;
    int32_t entries = remove_if_over(base8, entry, own8, ticks_of(now_time));
    if (entries < 0) continue;
    ++removed;
    TRACE_STORED(launch_texts::trace_swept.bytes, entry.cFileName, entries);
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  tracked_free(own8, __LINE__);
  tracked_free(base8, __LINE__);
  tracked_free(base16, __LINE__);
  return removed;
}
