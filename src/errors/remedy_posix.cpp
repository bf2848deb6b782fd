// The remedy on Linux: the desktop's opener when a display is there, the
// address on standard error otherwise, where a user on a console reads it.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "errors/remedy.h"

extern char** environ;

namespace {

bool has_display() {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != 0) return true;
  }
  return false;
}

}  // namespace

// Not awaited, as the shell's open is not on Windows: the opener hands the
// address to a browser and ends.
void shell_open(const char*, const char* address8) {
  if (has_display()) {
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(address8), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0) return;
  }
  fprintf(stderr, "%s\n", address8);
  fflush(stderr);
}

void wait_and_close(Handle process) {
  int status = 0;
  waitpid(pid_t(reinterpret_cast<intptr_t>(process)), &status, 0);
}
