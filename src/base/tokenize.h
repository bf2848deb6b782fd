// Splits a text into tokens: blanks separate them, double quotes keep
// blanks inside one, a backslash before a double quote makes it literal.
#pragma once

#include <cstdint>

// 99 tokens at most, then a terminating NULL slot.
constexpr int32_t TOKEN_SLOTS = 100;
constexpr int32_t MAX_TOKENS = TOKEN_SLOTS - 1;
// Splits a copy of `text` into `slots` (room for TOKEN_SLOTS pointers).
// The copy is never freed: the tokens live in it.
int32_t tokenize(const char16_t* text16, char16_t** slots);
// The same split in `text16` itself, which the tokens then point into: for
// a caller that serves many texts and must not keep a copy of each.
int32_t tokenize_in_place(char16_t* text16, char16_t** slots);
