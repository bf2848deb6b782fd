// The trees a package carries as records of one type, made files once in
// the user's cache, or in the run's own directory when the cache cannot be
// used: the runtime image (R records) and the application's directory (A
// records), whose places the launch hands on.
#pragma once

#include <cstdint>

// What tells one tree from the other.
struct CarriedTree {
  char type;               // the records' block type
  const char* key8;        // the stored settings key naming its cache entry
  const char* fallback8;   // the stored trace format of the fallback
  bool links;              // its records may be links (TREE_LINK)
};

// The tree's top directory; NULL when the package carries none of its
// records. A record that is damaged or names a path outside the tree (a
// link's target included), or an entry name that is no hash's, sets
// `*error` (95, 96) before any file is written, and so does a fallback
// that cannot be written (22). The data are read from the mapped image, so
// this runs before it is released.
char16_t* provide_tree(const uint8_t* const* block_table, int32_t found, const CarriedTree& tree,
                       const char* settings8, const char16_t* resource_dir16, const char16_t* exe_name16,
                       char16_t** error16);

// The application's directory (A records), %APPDIR% of the settings.
char16_t* provide_app(const uint8_t* const* block_table, int32_t found, const char* settings8,
                      const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16);
