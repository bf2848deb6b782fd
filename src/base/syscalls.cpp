// The parts of the system call layer that need no system of their own:
// both questions are answered from the attribute bits.
#include "base/syscalls.h"

bool path_exists(const char16_t* path16) {
  return get_attributes(path16) != NO_ATTRIBUTES;
}

bool is_directory(const char16_t* path16) {
  uint32_t attributes = get_attributes(path16);
  return attributes != NO_ATTRIBUTES && (attributes & ATTRIBUTE_DIRECTORY) != 0;
}
