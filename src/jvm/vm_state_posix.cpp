// The VM lock is a recursive mutex, as a critical section is.
#include <pthread.h>

#include "jvm/vm_state.h"

namespace {

pthread_mutex_t vm_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

}  // namespace

void lock_vm() { pthread_mutex_lock(&vm_lock); }

void unlock_vm() { pthread_mutex_unlock(&vm_lock); }
