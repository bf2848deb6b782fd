// Where an extracted record may go: below the ResourceDir, within the
// target path's buffer.
#pragma once

#include <cstdint>

// The target path "<dir>\<name>" is formed in a buffer of this many units,
// its NUL included.
constexpr int32_t TARGET_PATH_UNITS = 360;

// A record name that stays inside the directory it is written to: not
// empty, no leading separator, no ':' (drive letters, streams), and no
// component of dots and spaces alone, which Windows may take for a step up.
// '/' and '\' both separate.
bool is_contained_name(const char16_t* name16);
// A contained name of one component: a file of a cache entry, which holds
// no directories.
bool is_flat_file_name(const char16_t* name16);
// A link's target, relative to the directory of the link `name`, that
// resolves inside the tree both are in: no leading separator, no ':', and
// no ".." that climbs above the tree's top.
bool link_stays_inside(const char16_t* name16, const uint8_t* target, int32_t n);
// True when "<dir>\<name>" with its NUL fits TARGET_PATH_UNITS.
bool target_path_fits(const char16_t* dir16, const char16_t* name16);
