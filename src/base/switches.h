// The launcher switches' state: set only while the command line is read,
// then read by every later part (the report, the hooks, the runtime search,
// VM creation). The trace switch's flag lives with the trace.
#pragma once

#include <cstdint>

// The heap switch never asks for less than this many megabytes.
constexpr int32_t MIN_HEAP_MB = 128;

extern uint8_t quiet_flag;
extern uint8_t merged_error_stream_flag;
extern uint8_t forwarded_flag;
extern uint8_t no_archive_flag;
// This run is the detached copy that assembles an ahead-of-time cache.
extern uint8_t assemble_flag;
// heap_size_text came from the switch, not the settings.
extern uint8_t heap_switch_flag;
extern char16_t* jvm_path_switch;
extern char16_t* heap_size_text;
