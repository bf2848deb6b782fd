// What the Linux side of extraction offers the layers above it on Linux.
#pragma once

#include <sys/stat.h>

// lstat of a UTF-16 path, never following a link at its end; errno is the
// call's when it fails.
bool lstat_of(const char16_t* path16, struct stat* s);
