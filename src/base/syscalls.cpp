// The parts of the system call layer that need no system of their own.
#include "base/syscalls.h"

bool path_exists(const char16_t* path16) {
  return get_attributes(path16) != NO_ATTRIBUTES;
}

bool is_directory(const char16_t* path16) {
  uint32_t attributes = get_attributes(path16);
  return attributes != NO_ATTRIBUTES && (attributes & ATTRIBUTE_DIRECTORY) != 0;
}

// A reported length counts only when it is neither a failure (0) nor a
// result that did not fit (at or above the capacity).
bool length_fits(uint32_t n) {
  return n > 0 && n < SYSCALL_BUFFER_UNITS;
}
