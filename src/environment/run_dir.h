// The RunName and the ResourceDir of a run, and the base directory that
// holds every run's ResourceDir.
#pragma once

#include <cstdint>

// The base directory: one fixed name below the user's own local
// application data (the LOCALAPPDATA variable), so no other user of the
// machine can create it first. NULL when that variable is absent or not an
// absolute path; the run then makes its ResourceDir in the temporary
// directory. The cleanup mode finds the base through this same function.
char16_t* base_directory();
// The user's own directory for data that outlives a run, where the base
// lies too: LOCALAPPDATA on Windows, $XDG_CACHE_HOME or ~/.cache on Linux.
// NULL when the variables give no absolute path.
char16_t* user_cache_directory();
// Where a run falls back to: a directory of the user's own in the
// temporary directory (on Windows the user's temporary directory itself).
// Only named here; make_resource_dir makes and checks it.
char16_t* temp_base_directory();
// Each missing directory on the way to `path`, and `path` itself, each
// the user's alone; what cannot be made shows when the caller checks the
// last one. True when `path` itself was made now.
bool make_with_parents(const char16_t* path16);
// `dir` joined with `name`, with exactly one separator between them.
char16_t* join_path(const char16_t* dir16, const char16_t* name16);
// The same with a stored leaf name.
char16_t* join_stored(const char16_t* dir16, const char* stored_leaf8);

// The run's RunName, set by the launch sequence; the cleanup copy and the
// control channel read it. Empty until then.
extern char16_t* run_name;

// "r" + (uptime seconds AND 0xFFFF) + "-" + process id.
char16_t* make_run_name();
// True for a text of the RunName's shape: "r", 1-5 digits, "-", 1-10 digits.
bool is_run_name(const char16_t* name16);
// The RunName one second on (65535 wraps to 0), the same process id; NULL
// for a text that is no RunName.
char16_t* next_run_name(const char16_t* name16);
// The process id a RunName carries, 0 for a text that is no RunName.
uint32_t run_name_process(const char16_t* name16);

// How many RunNames a run tries in one directory before it gives up there.
constexpr int32_t RUN_NAME_TRIES = 16;

// What make_resource_dir made: the directory, the RunName it took (a later
// second's when the first was taken) and the directory's identity, which
// the cleanup copy checks before it deletes anything. `dir` is NULL when no
// directory could be made; `error` then holds the numbered message.
// `in_base` tells a ResourceDir in the base from one in the fallback.
struct RunDir {
  char16_t* name;
  char16_t* dir;
  char16_t* identity;
  char16_t* error;
  bool in_base;
};
// Makes the ResourceDir afresh, never one that existed: in the base
// directory, made with its missing parents, else in the fallback.
RunDir make_resource_dir(const char16_t* run_name16);

// The outcome of making a directory of the run's own.
enum DirMade { DIR_MADE, DIR_TAKEN, DIR_FAILED };
// Creates `path` exclusively, for the user alone; on DIR_MADE `*identity`
// is its identity text and the run holds it as its own until it ends.
DirMade make_own_dir(const char16_t* path16, char16_t** identity16);
// The identity text of the directory at `path` (not through a link), or
// NULL: the file system's device and file numbers.
char16_t* dir_identity(const char16_t* path16);
// The identity text of a device (or volume) and file number.
char16_t* identity_text(uint64_t device, uint64_t file);
// True when `path` is a directory that only the user may change: no link,
// the user's own; `private_to_user` also refuses any access for others.
bool is_users_own_dir(const char16_t* path16, bool private_to_user);

// The process id, from the system.
uint32_t current_process_id();
