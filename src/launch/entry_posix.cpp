// The Linux launcher's entry point. The start-up initializers have bound
// the system entries before main runs.
//
// HotSpot on Linux asks two things of the process that hosts it, which the
// launch below gives it:
//
// - The VM is not created on the process's primordial thread. That
//   thread's stack is the one the kernel grows on demand below the
//   environment, and HotSpot cannot place its guard pages there the way it
//   does on a thread's fixed stack: stack overflow checks and the
//   yellow/red zones would be unreliable, and the VM itself warns about it.
//   So main starts one thread that runs the whole launch, with a stack of
//   8 MiB, and waits for it. 8 MiB is what a primordial thread gets under
//   the usual `ulimit -s`, so the application's entry, which runs on this
//   thread as the main Java thread, has the depth a console program would
//   have; HotSpot reads the thread's real bounds, and the pages are only
//   reserved until used. The same thread creates the VM, calls the entry
//   and destroys the VM, since DestroyJavaVM must come from the thread
//   that created it (the VM's main thread) to wait for the others.
//
// - HotSpot installs its own handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL
//   (which it uses for implicit null checks, safepoint polls and stack
//   banging), SIGQUIT (the thread dump), SIGUSR2 (suspend and resume) and
//   the shutdown signals SIGHUP, SIGINT and SIGTERM. The launcher installs
//   no handler of its own, and unblocks those signals before the launch
//   thread starts: a thread inherits its creator's mask, and a mask
//   inherited from whoever started us would otherwise keep a fault from
//   reaching the VM's handler, which ends the process instead of raising
//   a NullPointerException.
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
  const int vm_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGUSR2,
                            SIGHUP, SIGINT, SIGTERM, SIGTRAP};
  sigset_t set;
  sigemptyset(&set);
  for (int s : vm_signals) sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void* launch_thread(void*) {
  read_command_line();
  return nullptr;
}

}  // namespace

// Every launch ends in the exit procedure, which ends the process from
// whichever thread reaches it; main only waits. Should the thread not
// start, the launch runs here, as it still can for a VM that copes.
int main() {
  if (system_entries.query_counter) trace_start = counter_now();
  require_system_entries();
  wide_mode();
  unblock_vm_signals();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, LAUNCH_STACK_BYTES);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, launch_thread, nullptr) != 0) {
    read_command_line();
    return 0;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return 0;
}
