// Cleanup mode: the copy of the launcher that the exit procedure starts
// deletes the run's ResourceDir once its files are free.
#pragma once

#include <cstdint>

// The pass builds its paths in buffers of this many bytes, NUL included.
constexpr int32_t CLEANUP_PATH_BYTES = 260;
// Milliseconds the whole pass may wait for deletes, and one pause.
constexpr int32_t RETRY_BUDGET_MS = 30000;
constexpr int32_t RETRY_PAUSE_MS = 100;

// Milliseconds waited so far; shared by every file of the pass.
extern int32_t retry_budget;

// `dir`, one separator and `name` into `out` (CLEANUP_PATH_BYTES). A path
// that would not fit is refused: false, and `out` is left empty.
bool join_path_8(char* out, const char* dir8, const char* name8);
// True when `dir` is exactly `parent` (with or without a trailing
// separator) joined with `name`. A NULL or empty parent names nothing.
bool names_run_dir(const char* dir8, const char* parent8, const char* name8);

// "." and "..", which a directory listing names and the pass skips.
bool is_dot_entry(const char* name8);
// Waits one pause of the pass's shared budget: false once the budget is
// spent, so every later delete gets exactly one attempt.
bool retry_after_pause();
// A path in the system's 8-bit form, as the pass's calls take it (UTF-8 on
// Linux, the code page on Windows); NULL stays NULL.
char* system_path8(const char16_t* path16);
// Removes an empty directory; false when it is not empty or not there.
bool remove_empty_dir8(const char* dir8);

// True only for a directory this launcher makes for a run: `name` has the
// RunName's shape and `dir` is that name below the base directory or the
// fallback in the temporary directory. Cleanup mode deletes it only when it
// is also the directory the run made, by its identity.
bool is_resource_dir(const char* dir8, const char* name8);
// Deletes every file below `dir` whose path holds `pattern`, then the
// directories that became empty, `dir` last; returns how many went.
int32_t cleanup_pass(const char* dir8, const char* pattern8);
// Succeeds only once no run's ResourceDir is left in the base directory.
void remove_base_directory();
