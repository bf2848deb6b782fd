// A package read from its mapped image as the launcher starts: the file's
// size and the block count against the build constants, the blocks
// collected, the first settings block. Each returns NULL on success or a
// new numbered message.
#pragma once

#include <cstdint>

// After the mapping: the size against the expected minimum.
char16_t* check_file_size(int32_t size, const char16_t* exe_name);
// A zeroed table of expected-count header pointers.
char16_t* make_block_table(const uint8_t*** block_table);
// Scans the image into the table.
char16_t* collect_blocks(const uint8_t* base, int32_t size, const uint8_t** block_table,
                         int32_t* found, const char16_t* exe_name);
// The settings: the unscrambled text of the first V block.
char16_t* read_settings(const uint8_t* const* block_table, int32_t found, char** settings);
