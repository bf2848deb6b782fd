// Extraction: the F and J records written into the ResourceDir.
#pragma once

#include <cstdint>

#include "format/target_path.h"
#include "format/records.h"

// True when all n bytes were written to the file, created anew (never
// over an existing name, never through a link); `program` makes it one the
// user may run.
bool write_whole_file(const char16_t* path16, const uint8_t* bytes, int32_t n, bool program);
// Creates each directory from `base` down to the last component of
// `relative` ('/' or '\' separated); the last component is the file's own.
// True when every directory on the way is a real one (no link).
bool make_parent_dirs(const char16_t* base16, const char16_t* relative16);
// True for content that runs as a program: an ELF image or a script.
bool is_program(const uint8_t* bytes, int32_t n);
// Removes the file at `path` when it is a plain file (not a directory, not
// a link): an earlier record's of the same name, which a later replaces.
bool remove_own_file(const char16_t* path16);
// True for a directory that is no link.
bool is_real_directory(const char16_t* path16);

// Writes the record below `dir`, making its directories when the first
// write fails. Returns the written file's path, or NULL; then `*failure`
// holds the system error text, read right after the failed write. A name
// that is not contained or does not fit is refused without any write.
char16_t* extract_file(const char16_t* dir16, const PayloadRecord* record, char16_t** failure);

// The extraction stage over the first `found` blocks: every F and J block
// is tried; returns the message of the last failure, or NULL. After each J
// block `*installer_path` is that block's result.
char16_t* extract_files(const uint8_t* const* block_table, int32_t found, const char16_t* dir16,
                        char16_t** installer_path);
