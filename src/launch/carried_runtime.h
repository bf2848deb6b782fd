// The runtime image a package carries (R records), made files once in the
// user's cache, or in the run's own directory when the cache cannot be
// used, and its JVM library the runtime the launch loads.
#pragma once

#include <cstdint>

// The image's home directory; NULL when the package carries none. A record
// that is damaged or names a path outside the image, or an entry name that
// is no hash's, sets `*error` (95, 96) before any file is written, and so
// does a fallback that cannot be written (22). The data are read from the
// mapped image, so this runs before it is released.
char16_t* provide_runtime(const uint8_t* const* block_table, int32_t found, const char* settings8,
                          const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16);

// The JVM library below the carried image's home, traced as the runtime's
// source; NULL with `*error` (30) when the image holds none.
char16_t* carried_runtime_library(const char16_t* home16, char16_t** error16);
