// Version numbers of Java runtimes: four decimal groups folded into one
// signed 64-bit number, so that ranges compare as plain integers.
#pragma once

#include <cstdint>

// A NULL text, a digit-free text and the groups a text lacks take `missing`.
// Any run of non-digits separates groups; units after the fourth are ignored.
int64_t parse_version(const char16_t* text16, int32_t missing);
