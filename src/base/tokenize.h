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
// Every token of a copy of `text`, however many: a new array of them ended
// by a NULL slot, `*count` the number. Neither it nor the copy is freed.
char16_t** tokenize_all(const char16_t* text16, int32_t* count);
