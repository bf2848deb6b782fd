// What the first bytes of a runtime's files say: a library's bitness and
// a release file's version.
#pragma once

#include <cstdint>

// Bytes enough for a library's headers up to its optional header's magic
// in every image a linker makes.
constexpr int32_t IMAGE_HEAD_BYTES = 4096;

// 32 or 64 for a 32-bit or 64-bit PE image, 0 when the bytes are no PE
// image or end before its optional header's magic.
int32_t image_bitness(const uint8_t* head, int32_t length);

// The value of the release file's line `JAVA_VERSION=...`, its quotes
// taken off, or NULL. `text8` is NUL-ended.
char16_t* release_version(const char* text8);
