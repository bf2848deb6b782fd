// The stub's entry point. The start-up initializers have bound the system
// entries before this runs.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "base/entries.h"
#include "base/syscalls.h"
#include "base/trace.h"
#include "launch/command_line.h"
#include "launch/launch.h"

int launcher_entry(void* instance, void* previous_instance, char* command_tail, int show) {
  (void)instance;
  (void)previous_instance;
  (void)command_tail;
  (void)show;
  // Read only when bound, so a missing counter still ends in the orderly 999.
  if (system_entries.query_counter) trace_start = counter_now();
  require_system_entries();
  // Decided here, while this is the only thread: later readers, the VM's
  // hook threads among them, find a settled answer and never race to set it.
  wide_mode();
  if (_fileno(stdout) > 0) _setmode(_fileno(stdout), _O_BINARY);
  if (_fileno(stderr) > 0) _setmode(_fileno(stderr), _O_BINARY);
  run_command_line();
  return 0;
}

#if defined(HULL_CONSOLE_STUB)
// The console stub (hullc.exe, hullc64.exe): the run time calls main, and
// the command line is read from the system as in the window stub. Set
// before anything can be shown: a box would hold the script that started
// the program until someone pressed OK.
int main() {
  console_stub = true;
  return launcher_entry(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
}
#else
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR tail, int show) {
  return launcher_entry(instance, previous, tail, show);
}
#endif
