// The Linux launcher's entry point. The start-up initializers have bound
// the system entries before main runs.
//
// HotSpot on Linux asks two things of the process that hosts it, which the
// launch below gives it:
//
// - The VM is not created on the process's primordial thread, as the
//   JDK's own `java` tool never does. That thread's stack is the one the
//   kernel grows on demand below the environment, with a size set by
//   `ulimit -s` that may be anything (or unlimited); HotSpot treats it
//   apart, guesses its bounds, and cannot lay its guard zones over it as it
//   does over a thread's fixed stack, so stack overflow checks there are
//   not reliable.
//   So main starts one thread that runs the launch, with a stack of 8 MiB
//   for the launcher's own stages, and waits for it. Once the runtime is
//   chosen that thread starts the VM's, with the stack `java` would give
//   its main thread (-Xss, else the VM's default: launch.cpp), as only
//   then are the package's options known; HotSpot reads the thread's real
//   bounds, and the pages are only reserved until used. The VM's thread
//   creates the VM, calls the entry and destroys the VM, as the `java`
//   tool does: it is the VM's main thread, attached since the creation,
//   and DestroyJavaVM waits there for the application's other non-daemon
//   threads.
//
// - HotSpot installs its own handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL
//   (which it uses for implicit null checks, safepoint polls and stack
//   banging), SIGQUIT (the thread dump), SIGUSR2 (suspend and resume) and
//   the shutdown signals SIGHUP, SIGINT and SIGTERM. The launcher installs
//   no handler of its own. HotSpot unblocks the fault signals on each
//   thread it creates or attaches, but not on the launcher's threads that
//   never attach; a thread inherits its creator's mask, so main unblocks
//   them before any thread starts. A mask inherited from whoever started
//   us would otherwise let a fault on such a thread end the process at
//   once, without the VM's error report, the abort hook or the cleanup.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>

#include "base/entries.h"
#include "base/syscalls.h"
#include "base/trace.h"
#include "launch/command_line.h"

namespace {

constexpr size_t LAUNCH_STACK_BYTES = size_t(8) << 20;

void unblock_vm_signals() {
  const int vm_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGUSR2, SIGHUP, SIGINT, SIGTERM};
  sigset_t set;
  sigemptyset(&set);
  for (int s : vm_signals) sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void* launch_thread(void*) {
  run_command_line();
  return nullptr;
}

}  // namespace

// Every launch ends in the exit procedure, which ends the process from
// whichever thread reaches it; main only waits. Should the thread not
// start, the launch runs here, as it still can for a VM that copes.
int main() {
  // A console program: its boxes are lines on standard error.
  console_stub = true;
  if (system_entries.query_counter) trace_start = counter_now();
  require_system_entries();
  wide_mode();
  unblock_vm_signals();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, LAUNCH_STACK_BYTES);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, launch_thread, nullptr) != 0) {
    run_command_line();
    return 0;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return 0;
}
