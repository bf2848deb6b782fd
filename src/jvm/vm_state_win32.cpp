// The VM lock is a critical section, made before main like the exit lock.
#include <windows.h>

#include "jvm/vm_state.h"

namespace {

CRITICAL_SECTION vm_lock;

__attribute__((constructor(102))) void make_vm_lock() { InitializeCriticalSection(&vm_lock); }

}  // namespace

void lock_vm() { EnterCriticalSection(&vm_lock); }

void unlock_vm() { LeaveCriticalSection(&vm_lock); }
