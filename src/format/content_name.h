// The name the packager gives the content a package carries into the
// user's cache: "sha256-" and 32 hex digits, the first 128 bits of the
// SHA-256 of the files' count and then, for each file in the package's
// order, its delimited name and bytes. Every number goes in as eight
// little-endian bytes, every name in UTF-8.
#pragma once

#include <cstdint>

#include "format/sha256.h"

// The digest's first half as the entry's 32 hex digits.
constexpr int32_t CONTENT_NAME_BYTES = 16;

void content_begin(Sha256* s, int64_t files);
// A jar carried whole: its name's length and name, its size and bytes.
void content_add_jar(Sha256* s, const char16_t* name16, const uint8_t* bytes, int32_t n);
// A file of a carried tree (a runtime image, an application directory):
// its path ("/" between its parts), whether it is a program, then 2 and the
// target for a link, or the size and the bytes for a file.
void content_add_tree_file(Sha256* s, const char16_t* path16, const uint8_t* bytes, int32_t n, bool program,
                           bool link);
// The same parts without the bytes, which follow through sha256_add: for
// a reader that hashes a file in pieces.
void content_add_jar_head(Sha256* s, const char16_t* name16, int32_t n);
void content_add_tree_head(Sha256* s, const char16_t* path16, int32_t n, bool program, bool link);
// Ends the hash: true when `entry` ("sha256-" and the digits, the prefix
// not checked here) is the name of what was added.
bool content_named(Sha256* s, const char16_t* entry16);
// The 32 hex digits of the ended hash into `out` (33 bytes, NUL-ended).
void content_digits(Sha256* s, char out[2 * CONTENT_NAME_BYTES + 1]);
