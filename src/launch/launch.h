// The launch sequence: the fixed list of stages over one error slot.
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
// Runs the stages over `argc` user arguments and ends the process.
[[noreturn]] void launch(int32_t argc, char16_t** argv);
