// The launcher's command line: its tokenizer and the launcher switches.
#pragma once

#include <cstdint>

#include "base/switches.h"

// 99 tokens at most, then a terminating NULL slot.
constexpr int32_t TOKEN_SLOTS = 100;
constexpr int32_t MAX_TOKENS = TOKEN_SLOTS - 1;
// Splits a copy of `text` into `slots` (room for TOKEN_SLOTS pointers).
int32_t tokenize(const char16_t* text16, char16_t** slots);
// Applies tokens[0] when it is a launcher switch. Does not return for the
// cleanup switch.
bool handle_switch(int32_t remaining, char16_t** tokens);
// Consumes the switches from `tokens` (after the program slot) and returns
// the number of tokens left; `first` points at the first of them.
int32_t consume_switches(int32_t count, char16_t** tokens, char16_t*** first);
void read_command_line();
// Sends standard error, the handle and the run time's stream, to wherever
// standard output goes.
void merge_error_stream();

// Ends the process in cleanup mode; `remaining` counts the cleanup switch.
void cleanup_mode(int32_t remaining, char16_t** tokens);
