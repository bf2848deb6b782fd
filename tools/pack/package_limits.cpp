/*
 * Works out how large a package will be before it is written and throws at the first limit it
 * breaks. The block count is judged first, then the file size, and for a 32-bit stub the file
 * together with the largest record the launcher copies.
 */
#include "package_limits.h"

#include <algorithm>

#include "block_plan.h"
#include "block_writer.h"
#include "failure.h"
#include "inputs.h"
#include "format/blocks.h"
#include "format/records.h"
#include "format/block_types.h"

namespace hullpack {

bool stub_is_32bit(uint16_t machine) { return machine != PE_MACHINE_X64; }

bool copied_at_start(char type) { return is_record_block(type) || type == BLOCK_SETTINGS; }

std::string size_in_mib(int64_t bytes) {
  // The part below one MiB is turned into tenths by integer arithmetic, which cuts and does not
  // round: 2097151 bytes give 1 and 1048575 * 10 >> 20 = 9, so "1.9 MiB".
  return std::to_string(bytes >> 20) + "." + std::to_string(((bytes & 0xFFFFF) * 10) >> 20) + " MiB";
}

int64_t check_package_size(int64_t image_size, const std::vector<Block>& blocks, bool small) {
  if (blocks.size() > static_cast<size_t>(MAX_BLOCK_COUNT))
    fail(EXIT_TOO_LARGE, "the package would hold " + std::to_string(blocks.size()) + " blocks; the launcher takes at most " +
                             std::to_string(MAX_BLOCK_COUNT) + ": put many small files into an archive");
  int64_t size = image_size;
  // Alignment comes before each block and not after it, so the last block adds no padding.
  for (const Block& b : blocks) size = align(size) + BLOCK_HEADER_SIZE + b.payload_size();
  if (size > MAX_FILE_SIZE)
    fail(EXIT_TOO_LARGE, "the package would be larger than 2 GiB, which its 32-bit size fields cannot describe; ship the largest "
                         "files beside the executable");
  int64_t largest_copy = 0;
  for (const Block& b : blocks) {
    if (copied_at_start(b.type)) largest_copy = std::max(largest_copy, b.payload_size());
  }
  if (small && size + largest_copy > WIN32_PACKAGE_LIMIT)
    fail(EXIT_TOO_LARGE, "the package would be " + size_in_mib(size) + ", its largest record " + size_in_mib(largest_copy) +
                             "; the 32-bit launcher holds its whole file and a copy of each record it reads in one " +
                             "address space, and can start at most " + size_in_mib(WIN32_PACKAGE_LIMIT) +
                             " of the two together");
  return size;
}

}  // namespace hullpack
