// The remedy on Linux: the desktop's opener when a display is there; the
// report gives the address otherwise, where a user on a console reads it.
#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include "errors/remedy.h"

extern char** environ;

namespace {

// The opener hands the address to a browser and ends, or ends at once with
// a failure when it finds none; one still running after this is taken as
// a browser started.
constexpr int32_t OPENER_WAIT_MS = 3000;
constexpr int32_t OPENER_POLL_MS = 20;

bool has_display() {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != 0) return true;
  }
  return false;
}

// False when the opener ended with a failure within the wait.
bool opener_succeeds(pid_t pid) {
  const struct timespec poll = {0, OPENER_POLL_MS * 1000000L};
  for (int32_t waited = 0; waited < OPENER_WAIT_MS; waited += OPENER_POLL_MS) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return true;
    nanosleep(&poll, nullptr);
  }
  return true;
}

}  // namespace

bool shell_open(const char*, const char* address8) {
  if (!has_display()) return false;
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(address8), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
  return opener_succeeds(pid);
}

void wait_and_close(Handle process) {
  int status = 0;
  waitpid(pid_t(reinterpret_cast<intptr_t>(process)), &status, 0);
}
