// The four values the packager writes into each packaged launcher.
#pragma once

#include <cstdint>

constexpr int32_t NAME_FIELD_UNITS = 66;
constexpr int32_t BUILD_MARKER_SIZE = 16;

// The marker occurs exactly once in the stub image: the packager finds the
// constants behind it.
struct BuildConstants {
  char marker[BUILD_MARKER_SIZE];
  int32_t expected_block_count;
  int32_t expected_file_size;
  char16_t display_name[NAME_FIELD_UNITS];
  char16_t built_in_exe_name[NAME_FIELD_UNITS];
};
static_assert(sizeof(BuildConstants) == 16 + 8 + 4 * NAME_FIELD_UNITS, "constants layout");

// Read through volatile: the packager overwrites the values in the file.
extern volatile BuildConstants build_constants;

// The marker bytes. Only the stub's initialiser spells them into the image;
// the packager searches for them.
inline constexpr char BUILD_MARKER[BUILD_MARKER_SIZE + 1] = "~HULL~CONSTANTS~";
