// Verifying a packaged image against simply reading its bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "format/blocks.h"
#include "format/verify.h"

namespace {

constexpr int32_t IMAGE_BYTES = 256 << 20;
constexpr int32_t STUB_BYTES = 200000;

// A stub, then a few large blocks behind their filler, the last ending the file.
const std::vector<uint8_t>& packaged_image() {
  static std::vector<uint8_t> image;
  if (!image.empty()) return image;
  image.resize(IMAGE_BYTES);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t((i * 2654435761u) >> 13);
  const int32_t payloads[] = {64 << 20, 96 << 20, 1 << 20, 3 << 20};
  int32_t at = STUB_BYTES;
  for (int32_t n : payloads) {
    at = (at + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
    uint8_t* header = &image[size_t(at)];
    make_block_header(header, BLOCK_FILE, payload_hash(header + BLOCK_HEADER_SIZE, n), n);
    at += BLOCK_HEADER_SIZE + n;
  }
  at = (at + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
  int32_t last = IMAGE_BYTES - at - BLOCK_HEADER_SIZE;
  make_block_header(&image[size_t(at)], BLOCK_DATA, payload_hash(&image[size_t(at) + BLOCK_HEADER_SIZE], last), last);
  return image;
}

void BM_ScanAndVerify(benchmark::State& state) {
  const std::vector<uint8_t>& image = packaged_image();
  const uint8_t* base = image.data();
  int32_t size = int32_t(image.size());
  for (auto _ : state) {
    int32_t found = 0;
    int32_t r = scan_blocks(base, 0, size);
    while (r > 0) {
      ++found;
      r = scan_blocks(base, r + BLOCK_HEADER_SIZE + block_length(base + r), size);
    }
    if (r < 0 || found != 5) state.SkipWithError("the chain did not verify");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ScanAndVerify)->Unit(benchmark::kMillisecond);

// The launch's stage: the chain walked, then its payloads checked on up
// to the given number of threads.
void BM_CollectChain(benchmark::State& state) {
  const std::vector<uint8_t>& image = packaged_image();
  limit_verify_threads(int32_t(state.range(0)), 0);
  for (auto _ : state) {
    const uint8_t* table[5];
    int32_t found = 0;
    if (collect_chain(image.data(), int32_t(image.size()), table, 5, &found) != 0 || found != 5)
      state.SkipWithError("the chain did not verify");
    benchmark::DoNotOptimize(table);
  }
  limit_verify_threads(0, 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_CollectChain)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one pass over the same bytes, eight bytes at a time.
void BM_PlainRead(benchmark::State& state) {
  const std::vector<uint8_t>& image = packaged_image();
  for (auto _ : state) {
    uint64_t x = 0;
    const uint8_t* p = image.data();
    for (size_t i = 0; i < image.size(); i += 8) {
      uint64_t v;
      memcpy(&v, p + i, 8);
      x ^= v;
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The same read cut in equal shares over threads, as the stage cuts its
// checks: what memory delivers to that many readers, the floor of the stage
// on as many threads.
void BM_PlainReadShared(benchmark::State& state) {
  const std::vector<uint8_t>& image = packaged_image();
  size_t share = image.size() / size_t(state.threads());
  const uint8_t* p = image.data() + share * size_t(state.thread_index());
  for (auto _ : state) {
    uint64_t x = 0;
    for (size_t i = 0; i < share; i += 8) {
      uint64_t v;
      memcpy(&v, p + i, 8);
      x ^= v;
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(share));
}
BENCHMARK(BM_PlainReadShared)->Threads(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
