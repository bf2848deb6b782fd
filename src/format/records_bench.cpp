// Unscrambling a large payload against simply reading its bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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
void BM_Unscramble(benchmark::State& state) {
  std::vector<uint8_t>& bytes = payload();
  for (auto _ : state) {
    uint32_t k = PAYLOAD_SEED;
    unscramble_bytes(bytes.data(), int32_t(bytes.size()), &k);
    benchmark::DoNotOptimize(k);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Unscramble)->Unit(benchmark::kMillisecond);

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

}  // namespace
