// Tracked memory: one header in front of every block, so frees can tell our
// blocks from foreign pointers, and a live-byte figure for the exit trace.
#include "base/memory.h"

#include <cstdio>
#include <cstdlib>

#include "base/base_texts.h"
#include "base/entries.h"
#include "base/stored.h"

#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(TrackedBlock) == 16, "the block header is four 32-bit words");
#endif

std::atomic<int32_t> live_bytes{0};

namespace {

constexpr int32_t HEADER_BYTES = int32_t(sizeof(TrackedBlock));

// The heap is gone: say so without allocating and end the process. Like
// every other way out it holds the exit lock, so it cannot run into an
// exit already under way on another thread; the lock lets the thread that
// holds it in, should the exit procedure itself run out of memory.
[[noreturn]] void out_of_memory() {
  enter_exit_lock();
  char message[sizeof(base_texts::out_of_memory.bytes) + 1];
  unscramble_into(message, int32_t(sizeof(message)), base_texts::out_of_memory.bytes);
  fputs(message, stdout);
  fflush(stdout);
  exit(OUT_OF_MEMORY_EXIT);
}

}  // namespace

void* tracked_alloc(int32_t n) {
  if (n < 0 || n > INT32_MAX - HEADER_BYTES) out_of_memory();
  TrackedBlock* block = static_cast<TrackedBlock*>(calloc(1, size_t(n) + sizeof(TrackedBlock)));
  if (block == nullptr) out_of_memory();
  void* payload = block + 1;
  block->tag = TRACKED_TAG;
  block->self = payload;
  block->size = n;
  live_bytes.fetch_add(n);
  return payload;
}

void tracked_free(void* p, int32_t line) {
  if (p == nullptr) return;
  TrackedBlock* block = static_cast<TrackedBlock*>(p) - 1;
  if (block->tag != TRACKED_TAG || block->self != p) {
    printf("?free() %d\r\n", int(line));
    return;
  }
  int32_t size = block->size;
  live_bytes.fetch_sub(size);
  wipe(block, size + HEADER_BYTES);
  free(block);
}

// Volatile stores: a wipe right before free() must not be optimised away.
void wipe(void* p, int32_t n) {
  if (n <= 0) return;
  unsigned char* bytes = static_cast<unsigned char*>(p);
  int32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    volatile uint32_t* words = reinterpret_cast<volatile uint32_t*>(p);
    for (; i + 4 <= n; i += 4) words[i / 4] = 0;
  }
  volatile unsigned char* rest = bytes;
  for (; i < n; ++i) rest[i] = 0;
}

void copy_bytes(void* dst, const void* src, int32_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  for (int32_t i = 0; i < n; ++i) d[i] = s[i];
}
