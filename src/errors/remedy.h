// The system's side of the runtime remedy.
#pragma once

#include "base/platform.h"

// Asks the shell to open `address8` with `verb8`; true when it started a
// program for it (Linux: the desktop's opener, not refused at once).
bool shell_open(const char* verb8, const char* address8);
// Waits without a time limit for the process to end, then closes its handle.
void wait_and_close(Handle process);
