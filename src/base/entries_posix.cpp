// The late-bound entries on Linux. The C library is linked, not looked up,
// so the table is bound to the functions below before any other start-up
// code runs, and the start-up check finds every entry present.
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/text.h"

SystemEntries system_entries;

namespace {

// Recursive, as a critical section is: the thread inside the exit may
// still reach the out-of-memory exit, which takes the lock too.
pthread_mutex_t exit_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

int64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

const char* get_environment(const char* name8) { return getenv(name8); }

int32_t set_environment(const char* name8, const char* value8) {
  int r = value8 ? setenv(name8, value8, 1) : unsetenv(name8);
  return r == 0 ? 1 : 0;
}

int32_t query_counter(int64_t* value) {
  *value = monotonic_ns();
  return 1;
}

int32_t query_frequency(int64_t* value) {
  *value = 1000000000;
  return 1;
}

struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
};

void* run_thread(void* start) {
  ThreadStart s = *static_cast<ThreadStart*>(start);
  tracked_free(start, __LINE__);
  s.routine(s.argument);
  return nullptr;
}

// Detached: nobody waits for the launcher's helper threads. They inherit
// the creating thread's signal mask, which the entry function leaves with
// HotSpot's signals unblocked.
Handle create_thread(ThreadRoutine routine, void* argument) {
  ThreadStart* start = static_cast<ThreadStart*>(tracked_alloc(sizeof(ThreadStart)));
  start->routine = routine;
  start->argument = argument;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int r = pthread_create(&thread, &attributes, run_thread, start);
  pthread_attr_destroy(&attributes);
  if (r != 0) {
    tracked_free(start, __LINE__);
    return nullptr;
  }
  return reinterpret_cast<Handle>(thread);
}

void sleep_entry(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec t{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0) {
  }
}

uint32_t tick() { return uint32_t(monotonic_ns() / 1000000); }

// No window system is assumed: the box is lines on standard error.
int32_t message_box(Handle, const char16_t* text16, const char16_t* caption16, uint32_t) {
  return message_line(caption16, text16);
}

__attribute__((constructor(101))) void start_up() {
  bind_system_entries();
}

}  // namespace

// Entered once and never left, as on Windows.
void enter_exit_lock() { pthread_mutex_lock(&exit_lock); }

void bind_system_entries() {
  system_entries = SystemEntries{get_environment, set_environment, query_counter, query_frequency,
                                 create_thread, sleep_entry, tick, message_box};
}

void** system_entry_slot(int32_t i) {
  SystemEntries& e = system_entries;
  void* slots[SYSTEM_ENTRY_COUNT] = {
      &e.get_environment, &e.set_environment, &e.query_counter, &e.query_frequency,
      &e.create_thread,   &e.sleep,           &e.tick,          &e.message_box,
  };
  if (i < 0 || i >= SYSTEM_ENTRY_COUNT) return nullptr;
  return static_cast<void**>(slots[i]);
}

Handle start_thread(ThreadRoutine routine, void* argument) {
  return system_entries.create_thread(routine, argument);
}

// The dynamic loader finds a library's dependencies through the search
// path embedded in the library itself; there is no directory to set.
void set_dll_directory(const char16_t*) {}
