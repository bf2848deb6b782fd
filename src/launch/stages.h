// The launch stages that are plain computation over the mapped image.
// Each returns NULL on success or a new numbered message.
#pragma once

#include <cstdint>

// Stage 3: `exe_dir` and `exe_name` from the module path. A path without a
// usable separator leaves both untouched.
void split_module_path(const char16_t* path16, char16_t** exe_dir, char16_t** exe_name);
// Stage 4, after the mapping: the size against the expected minimum.
char16_t* check_file_size(int32_t size, const char16_t* exe_name);
// Stage 5: a zeroed table of expected-count header pointers.
char16_t* make_block_table(const uint8_t*** block_table);
// Stage 6: scans the image into the table.
char16_t* collect_blocks(const uint8_t* base, int32_t size, const uint8_t** block_table,
                         int32_t* found, const char16_t* exe_name);
// Stage 7: the unscrambled text of the first V block.
char16_t* read_settings(const uint8_t* const* block_table, int32_t found, char** settings);
// Before any file is written: every F, J, B and b record must fit its
// payload, and a file's name must stay inside the ResourceDir and fit the
// target path.
// Only each record's leading bytes are unscrambled.
char16_t* check_file_records(const uint8_t* const* block_table, int32_t found,
                             const char16_t* exe_name, const char16_t* resource_dir);
