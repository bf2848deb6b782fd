// Kept apart from the constants' definition, which the tests' smallest
// stub links alone: whatever reads the counts brings the names' copy along.
#include "format/own_constants.h"

#include "base/entries.h"
#include "format/build_constants.h"

// Base keeps the names' copies, for the caption of its boxes.
static_assert(NAME_FIELD_UNITS == BUILD_NAME_UNITS, "base keeps whole name fields");

int32_t expected_block_count() { return build_constants.expected_block_count; }

int32_t expected_file_size() { return build_constants.expected_file_size; }

void copy_build_names() { keep_build_names(build_constants.display_name, build_constants.built_in_exe_name); }

namespace {

// Beside base's own first initializer: both only read initialised data or
// fill their own tables, so neither depends on the other's order.
__attribute__((constructor(101))) void copy_names_at_start() { copy_build_names(); }

}  // namespace
