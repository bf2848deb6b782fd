// The launcher's command line and the launcher switches.
#pragma once

#include <cstdint>

#include "base/switches.h"
#include "base/tokenize.h"

// Applies tokens[0] when it is a user's launcher switch.
bool handle_switch(int32_t remaining, char16_t** tokens);
// The switch of a copy this launcher started, at tokens[0] with its ticket
// (launch/ticket.h): the cleanup copy's ends the process in cleanup mode;
// the assembling copy's sets its flag and returns the 2 tokens it takes
// (the switch and its entry). 0 for any other line, a copy's switch
// without its ticket among them: then it is the application's argument.
int32_t copy_switch(int32_t remaining, char16_t** tokens);
// Consumes the switches from `tokens` (after the program slot), when they
// are `allowed`, and returns the number of tokens left; `first` points at
// the first of them.
int32_t consume_switches(int32_t count, char16_t** tokens, char16_t*** first, bool allowed = true);
// The command line as the launcher takes it: a copy's switch, or the
// user's switches unless the package's settings turn them off (read only
// when the first argument looks like one).
int32_t take_switches(int32_t count, char16_t** tokens, char16_t*** first);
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
