// Unscrambling a large payload against simply reading its bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "format/blocks.h"
#include "format/records.h"

namespace {

constexpr size_t PAYLOAD_BYTES = 64 << 20;

std::vector<uint8_t>& payload() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    bytes.resize(PAYLOAD_BYTES);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 2654435761u) >> 11);
  }
  return bytes;
}

// In place, over and over: each pass unscrambles the previous pass's output,
// which costs the same.
void unscramble_passes(benchmark::State& state, std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    uint32_t k = PAYLOAD_SEED;
    unscramble_bytes(bytes.data(), int32_t(bytes.size()), &k);
    benchmark::DoNotOptimize(k);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Unscramble(benchmark::State& state) { unscramble_passes(state, payload()); }
BENCHMARK(BM_Unscramble)->Unit(benchmark::kMillisecond);

// What the launcher does with a block: a copy of the payload unscrambled,
// whose final state nobody reads. The header is written once; the stored
// bytes stay as they are.
void BM_UnscramblePayload(benchmark::State& state) {
  static std::vector<uint8_t> block;
  if (block.empty()) {
    block.resize(BLOCK_HEADER_SIZE + PAYLOAD_BYTES);
    memcpy(block.data() + BLOCK_HEADER_SIZE, payload().data(), PAYLOAD_BYTES);
    make_block_header(block.data(), 'F', 1, int32_t(PAYLOAD_BYTES));
  }
  for (auto _ : state) {
    uint8_t* copy = unscramble_payload(block.data());
    benchmark::DoNotOptimize(copy);
    tracked_free(copy, __LINE__);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PAYLOAD_BYTES));
}
BENCHMARK(BM_UnscramblePayload)->Unit(benchmark::kMillisecond);

// A copy of the same bytes into a new block, the floor of the one above.
void BM_CopyPayload(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = payload();
  for (auto _ : state) {
    uint8_t* copy = static_cast<uint8_t*>(tracked_alloc(int32_t(bytes.size()) + 1));
    copy_bytes(copy, bytes.data(), int32_t(bytes.size()));
    benchmark::DoNotOptimize(copy);
    tracked_free(copy, __LINE__);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CopyPayload)->Unit(benchmark::kMillisecond);

void BM_PlainReadPayload(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = payload();
  for (auto _ : state) {
    uint64_t x = 0;
    for (size_t i = 0; i < bytes.size(); i += 8) {
      uint64_t v;
      memcpy(&v, bytes.data() + i, 8);
      x ^= v;
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainReadPayload)->Unit(benchmark::kMillisecond);

// The ceiling of any in-place unscrambler: every byte read and written
// back once, XORed with a constant, in 16-byte vectors so that the memory,
// not the instructions, sets the pace.
void BM_XorInPlacePayload(benchmark::State& state) {
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  std::vector<uint8_t>& bytes = payload();
  for (auto _ : state) {
    for (size_t i = 0; i < bytes.size(); i += sizeof(Bytes16)) {
      Bytes16 v;
      memcpy(&v, bytes.data() + i, sizeof v);
      v ^= 0x5A;
      memcpy(bytes.data() + i, &v, sizeof v);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_XorInPlacePayload)->Unit(benchmark::kMillisecond);

// The unscrambler's own speed, on a buffer that stays in the core's cache.
void BM_UnscrambleInCache(benchmark::State& state) {
  std::vector<uint8_t> bytes(payload().begin(), payload().begin() + state.range(0));
  unscramble_passes(state, bytes);
}
BENCHMARK(BM_UnscrambleInCache)->Arg(256 << 10);

}  // namespace
