// The jars a package carries whole (C records), made files for the VM's
// class path: in the user's cache, or in the run's own directory when the
// cache cannot be used.
#pragma once

#include <cstdint>

// The directory that holds the package's C records as files, named as
// stored; NULL when the package carries none. A record that is damaged,
// names a directory, or an entry name that is no hash's sets `*error`
// (95, 96), and so does a fallback that cannot be written (22). The data
// are read from the mapped image, so this runs before it is released.
// The cache entry a package's settings name for what it carries (the
// stored key `stored_key`), or NULL with the damaged-package message in
// `*error` when it is missing or no hash's name.
char16_t* carried_entry_name(const char* settings8, const char* stored_key8, const char16_t* exe_name16,
                             char16_t** error16);

char16_t* provide_jars(const uint8_t* const* block_table, int32_t found, const char* settings8,
                       const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16);
