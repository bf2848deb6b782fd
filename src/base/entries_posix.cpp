// The host's side of the late-bound entries. The host has none of the
// target's libraries, so nothing is bound: the table starts empty and tests
// bind their own fakes into it.
#if !defined(_WIN32)

#include <mutex>

#include "base/entries.h"

SystemEntries system_entries;

namespace {

// Recursive, as a critical section is: the thread inside the exit may
// still reach the out-of-memory exit, which takes the lock too.
std::recursive_mutex exit_lock;

// As on the target, the names are copied before any other code runs.
__attribute__((constructor(101))) void start_up() { copy_build_names(); }

}  // namespace

// Entered once and never left, as on the target.
void enter_exit_lock() { exit_lock.lock(); }

void bind_system_entries() {}

#endif
