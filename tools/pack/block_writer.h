// The package's bytes as the launcher reads them: record headers, the
// build constants in the stub's image, and each block streamed, scrambled
// and hashed on its way out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block_plan.h"
#include "jars.h"
#include "output_file.h"
#include "progress.h"

namespace hullpack {

// Where the next block header goes after `pos`.
int64_t align(int64_t pos);

// A record's fields before its data: the name's length, the name, its NUL
// and the data's length.
std::string record_header(const std::u16string& name, int32_t data_length);

// Fills in the build constants at `marker` in the stub's image.
void write_constants(std::vector<uint8_t>& image, int64_t marker, int32_t count, int32_t size,
                     const std::u16string& display, const std::u16string& exe);

// Writes the block aligned at the output's position: its header, then its
// payload read from where the plan says.
void write_block(Output& out, const Block& b, Progress& progress, OpenJars& jars);

}  // namespace hullpack
