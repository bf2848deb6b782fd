// Tracked memory: every buffer and text of the launcher is a TrackedBlock.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t TRACKED_TAG = 0x4455434B;

// The header in front of every payload; 16 bytes on the 32-bit target, 24
// on a 64-bit one (an 8-byte pointer, and padding to its alignment).
struct TrackedBlock {
  uint32_t reserved;
  uint32_t tag;
  void* self;
  int32_t size;
};

// Bytes in live TrackedBlocks; reported by the exit trace.
extern std::atomic<int32_t> live_bytes;

// Exit code and message number used when the heap cannot supply a block.
constexpr int32_t OUT_OF_MEMORY_EXIT = 998;

void* tracked_alloc(int32_t n);
void tracked_free(void* p, int32_t line);
void wipe(void* p, int32_t n);
void copy_bytes(void* dst, const void* src, int32_t n);
