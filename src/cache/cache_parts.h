// The pieces of an entry's life that the cache's files share: the root,
// the check, a directory beside the entries, one file written.
#pragma once

#include <cstdint>

#include "cache/cache.h"

// True when the name begins with the stored text.
bool starts_with_stored(const char16_t* name16, const char* stored8);
// The record says exactly `expected` and every file has its size; the
// directory is the user's alone, no link.
bool entry_complete(const char16_t* dir16, const CacheFile* files, int32_t count, const char* expected8);
// A new directory beside the entries, the run's own: mkdir fails on any
// name that exists, a link included.
char16_t* new_beside(const char16_t* root16, const char* stored_format8);
// Writes one file, exclusively; the message when it fails.
char16_t* write_one(const char16_t* dir16, const char16_t* name16, const uint8_t* bytes, int32_t n, bool program);
// The same for a file of an entry, which may be a link.
char16_t* write_one_of(const char16_t* dir16, const CacheFile& f);
// The root, made with its parents for the user alone; NULL with `*why`
// when there is none or it is not the user's alone.
char16_t* usable_root(char16_t** why16);
