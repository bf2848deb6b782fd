// The launcher's command line and the launcher switches.
#pragma once

#include <cstdint>

#include "base/switches.h"
#include "base/tokenize.h"

// Applies tokens[0] when it is a launcher switch. Does not return for the
// cleanup switch.
bool handle_switch(int32_t remaining, char16_t** tokens);
// Consumes the switches from `tokens` (after the program slot) and returns
// the number of tokens left; `first` points at the first of them.
int32_t consume_switches(int32_t count, char16_t** tokens, char16_t*** first);
// Reads the command line, consumes the launcher's switches (the cleanup
// switch ends the process there) and runs the launch with the rest; it
// never returns, as the launch ends in the exit procedure.
[[noreturn]] void run_command_line();
// Sends standard error, the handle and the run time's stream, to wherever
// standard output goes.
void merge_error_stream();

// Ends the process in cleanup mode; `remaining` counts the cleanup switch,
// which takes three tokens: the directory, the RunName, its identity.
void cleanup_mode(int32_t remaining, char16_t** tokens);
