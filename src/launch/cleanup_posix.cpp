// The host has no runs to clean up after yet: its cleanup copy only ends.
#if !defined(_WIN32)

#include <cstdlib>

#include "launch/command_line.h"

void cleanup_mode(int32_t remaining, char16_t** tokens) {
  (void)remaining;
  (void)tokens;
  exit(0);
}

#endif
