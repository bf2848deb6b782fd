// The launch sequence: the fixed list of stages over one error slot (listed
// at the top of launch.cpp).
#pragma once

#include <cstdint>

#include "environment/run_dir.h"

// Process-wide values the sequence sets for the parts that come after it.
extern char16_t* module_path_text;
extern char16_t* exe_dir;
extern char16_t* resource_dir;
// The ResourceDir's identity as the run made it, for the cleanup copy.
extern char16_t* resource_dir_identity;
extern uint8_t abort_quiet_flag;

// The Windows GUI entry: all four arguments are ignored.
int launcher_entry(void* instance, void* previous_instance, char* command_tail, int show);
// The runtime search; when it finds none, the package's installer
// (when it carries one) once, and the search again. NULL with `*error` set
// when still none is found; `*installer` is then cleared if the installer
// ran, so that the report offers the download page, not the same installer.
char16_t* find_runtime(const char* settings8, const char16_t* exe_dir16, const char16_t* exe_name16,
                       char16_t* jvm_path_switch16, char16_t** installer16, char16_t** error);
// Reads the package ahead of the launch (its stages 2 to 7, which the
// launch then does not run again) for what the command line must know
// first: false when its settings say launcher.switches=off.
bool package_allows_switches();
// Runs the stages over `argc` user arguments and ends the process.
[[noreturn]] void launch(int32_t argc, char16_t** argv);
