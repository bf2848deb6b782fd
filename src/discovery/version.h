// Version numbers of Java runtimes: four decimal groups folded into one
// signed 64-bit number, so that ranges compare as plain integers.
#pragma once

#include <cstdint>

// A NULL text, a digit-free text and the groups a text lacks take `missing`.
// Any run of non-digits separates groups; units after the fourth are ignored.
int64_t parse_version(const char16_t* text16, int32_t missing);

// The number the search compares: a runtime's version and both ends of the
// package's range. Java 8 and older name feature N "1.N" (1.8.0_402 is
// 8 update 402), later ones "N" (17.0.2): a text whose first group is 1 and
// whose second is 2 or more drops that 1, so both namings meet on one
// scale and java.min=8 admits 1.8.0_402. Any other text reads as
// `parse_version` reads it; an old range of 1.N ends (java.min=1.6,
// java.max=1.8) keeps the runtimes it admitted, since both its ends and
// every runtime move alike.
int64_t java_version(const char16_t* text16, int32_t missing);
