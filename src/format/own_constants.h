// The launcher's own build constants as it reads them.
#pragma once

#include <cstdint>

int32_t expected_block_count();
int32_t expected_file_size();
// Hands base copies of the two name fields (keep_build_names). A start-up
// initializer calls it before any other thread exists; tests call it again
// after changing the fields.
void copy_build_names();
