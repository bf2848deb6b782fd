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
// `dir` joined with `name`, with exactly one separator between them.
char16_t* join_path(const char16_t* dir16, const char16_t* name16);

// The run's RunName, set by the launch sequence; the cleanup copy and the
// control channel read it. Empty until then.
extern char16_t* run_name;

// "r" + (uptime seconds AND 0xFFFF) + "-" + process id.
char16_t* make_run_name();
// True for a text of the RunName's shape: "r", 1-5 digits, "-", 1-10 digits.
bool is_run_name(const char16_t* name16);
// The ResourceDir for the run: under the base directory, else under the
// temporary directory. Never fails; the caller tests it with is_directory.
char16_t* make_resource_dir(const char16_t* run_name16);

// The process id, from the system.
uint32_t current_process_id();
