// A stand-in for the Linux system call layer, linked into hullctl and the
// host tests only while the tree has none of its own: the few functions
// they reach, over POSIX, with handles as file descriptors. The build
// leaves it out once src/base/syscalls_posix.cpp exists.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/run_dir.h"
#include "jvm/vm_state.h"
#include "launch/shutdown.h"

namespace {

pthread_mutex_t vm_lock = PTHREAD_MUTEX_INITIALIZER;

// The launcher's 8-bit layer: each unit's low byte.
template <typename F>
auto with_path(const char16_t* path16, F f) {
  char* path = narrow(path16);
  auto result = f(path);
  tracked_free(path, __LINE__);
  return result;
}

}  // namespace

bool wide_mode() { return false; }

char16_t* current_dir() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? widen(buffer) : nullptr;
}

int32_t set_current_dir(const char16_t* path16) {
  return with_path(path16, [](const char* p) { return chdir(p) == 0 ? 1 : 0; });
}

int32_t create_dir(const char16_t* path16) {
  return with_path(path16, [](const char* p) { return mkdir(p, 0700) == 0 ? 1 : 0; });
}

uint32_t get_attributes(const char16_t* path16) {
  return with_path(path16, [](const char* p) {
    struct stat s;
    if (stat(p, &s) != 0) return NO_ATTRIBUTES;
    return S_ISDIR(s.st_mode) ? ATTRIBUTE_DIRECTORY : 0u;
  });
}

int32_t set_attributes(const char16_t*, uint32_t) { return 1; }

char16_t* temp_dir() { return widen("/tmp"); }

char16_t* system_error_text() { return widen("0x00000000: (no system layer)"); }

Handle open_file(const char16_t* path16, uint32_t, uint32_t, void*, uint32_t, uint32_t, Handle) {
  int fd = with_path(path16, [](const char* p) { return open(p, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  return reinterpret_cast<Handle>(static_cast<intptr_t>(fd));
}

uint32_t current_process_id() { return uint32_t(getpid()); }

void lock_vm() { pthread_mutex_lock(&vm_lock); }
void unlock_vm() { pthread_mutex_unlock(&vm_lock); }

void write_to_handle(Handle file, const char* bytes, int32_t n) {
  if (write(int(reinterpret_cast<intptr_t>(file)), bytes, size_t(n)) < 0) return;
}
