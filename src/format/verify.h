// The chain of blocks as the launch takes it: every header found in file
// order, every payload checked, and a large package's checks spread over
// threads.
#pragma once

#include <cstdint>

// Walks the chain from the image's start: up to `capacity` header
// pointers go into `table` in file order and *found counts them all.
// Returns 0, or -DAMAGED_BLOCK when a payload fails its check; the outcome
// is always that of calling scan_blocks from one block to the next.
int32_t collect_chain(const uint8_t* base, int32_t size, const uint8_t** table, int32_t capacity,
                      int32_t* found);

// At most `most` threads (0: the processors; never more than 8), each for
// at least `share_bytes` payload bytes (0: the launcher's default). Tests
// and benchmarks choose here; the launcher keeps the defaults.
void limit_verify_threads(int32_t most, int32_t share_bytes);
// The processors the process may use; at least 1.
int32_t processor_count();
