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

// A variable's value into `buffer`: its length when it fits, the room it
// needs (terminator included) when not, 0 when it is absent, as the
// launcher reads such answers on every system.
uint32_t get_environment_8(const char* name8, char* buffer, uint32_t capacity) {
  const char* value = getenv(name8);
  if (value == nullptr) return 0;
  uint32_t n = uint32_t(length_8(value));
  if (n >= capacity) return n + 1;
  for (uint32_t i = 0; i <= n; ++i) buffer[i] = value[i];
  return n;
}

uint32_t get_environment_16(const char16_t* name16, char16_t* buffer, uint32_t capacity) {
  char* name8 = utf8_text(name16);
  const char* value = getenv(name8);
  tracked_free(name8, __LINE__);
  if (value == nullptr) return 0;
  char16_t* value16 = utf16_text(value);
  uint32_t n = uint32_t(length_16(value16));
  if (n < capacity) {
    for (uint32_t i = 0; i <= n; ++i) buffer[i] = value16[i];
  }
  tracked_free(value16, __LINE__);
  return n < capacity ? n : n + 1;
}

// A NULL value removes the variable.
int32_t set_environment_8(const char* name8, const char* value8) {
  int r = value8 ? setenv(name8, value8, 1) : unsetenv(name8);
  return r == 0 ? 1 : 0;
}

int32_t set_environment_16(const char16_t* name16, const char16_t* value16) {
  char* name8 = utf8_text(name16);
  char* value8 = value16 ? utf8_text(value16) : nullptr;
  int32_t ok = set_environment_8(name8, value8);
  tracked_free(name8, __LINE__);
  tracked_free(value8, __LINE__);
  return ok;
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
// HotSpot's signals unblocked. The Windows record's security and flags
// have no meaning here.
Handle create_thread(void*, uintptr_t stack_size, ThreadRoutine routine, void* argument, uint32_t,
                     uint32_t* thread_id) {
  ThreadStart* start = static_cast<ThreadStart*>(tracked_alloc(sizeof(ThreadStart)));
  start->routine = routine;
  start->argument = argument;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  int r = pthread_create(&thread, &attributes, run_thread, start);
  pthread_attr_destroy(&attributes);
  if (r != 0) {
    tracked_free(start, __LINE__);
    return nullptr;
  }
  if (thread_id) *thread_id = uint32_t(thread);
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

// No window system is assumed: the box is one line on standard error, the
// caption, then the text with its line breaks folded into blanks.
int32_t message_box(Handle, const char16_t* text16, const char16_t* caption16, uint32_t) {
  char* caption8 = utf8_text(caption16);
  char* text8 = utf8_text(text16);
  for (char* c = text8; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = ' ';
  fprintf(stderr, "%s: %s\n", caption8, text8);
  fflush(stderr);
  tracked_free(caption8, __LINE__);
  tracked_free(text8, __LINE__);
  return 1;
}

// No registry on Linux: every key is absent, so a search that asks one
// finds no runtime there. The runtime search has sources of its own here.
constexpr int32_t KEY_ABSENT = 2;

int32_t reg_close_key(Handle) { return 0; }

int32_t reg_query_value_8(Handle, const char*, uint32_t*, uint32_t*, uint8_t*, uint32_t*) {
  return KEY_ABSENT;
}

int32_t reg_open_key_8(Handle, const char*, uint32_t, uint32_t, Handle*) { return KEY_ABSENT; }

int32_t reg_enum_key_8(Handle, uint32_t, char*, uint32_t*, uint32_t*, char*, uint32_t*, void*) {
  return KEY_ABSENT;
}

__attribute__((constructor(101))) void start_up() {
  bind_system_entries();
  unscramble_kept_texts();
  copy_build_names();
}

}  // namespace

// Entered once and never left, as on Windows.
void enter_exit_lock() { pthread_mutex_lock(&exit_lock); }

void bind_system_entries() {
  // The library search has no directory of its own to set: the entry
  // stays empty, as it is optional.
  system_entries = SystemEntries{get_environment_8, get_environment_16, set_environment_8,
                                 set_environment_16, query_counter, query_frequency,
                                 create_thread, sleep_entry, tick, nullptr, message_box,
                                 reg_close_key, reg_query_value_8, reg_open_key_8, reg_enum_key_8};
}
