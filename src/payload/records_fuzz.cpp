// Arbitrary bytes as a plain record payload and as a settings text with a
// key: readers must stay inside their input.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "payload/records.h"

namespace {

void fuzz_record(const uint8_t* data, int32_t n) {
  // A copy of exactly n bytes, aligned for the name's units.
  std::vector<char16_t> aligned(size_t(n) / 2 + 1);
  uint8_t* payload = reinterpret_cast<uint8_t*>(aligned.data());
  memcpy(payload, data, size_t(n));
  PayloadRecord record{};
  if (!read_record(payload, n, &record)) return;
  int32_t name_units = length_16(record.name);
  if (name_units >= RECORD_NAME_UNITS) abort();
  const uint8_t* name_end = reinterpret_cast<const uint8_t*>(record.name + name_units + 1);
  if (name_end > payload + n || record.data_length < 0 || record.data + record.data_length > payload + n) abort();
  volatile uint8_t sink = 0;
  for (int32_t i = 0; i < record.data_length; ++i) sink = sink ^ record.data[i];
}

// The input up to its first NUL is the key, the rest the text.
void fuzz_settings(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  if (nul == nullptr) return;
  std::vector<char> key(data, nul + 1);
  std::vector<char> text(nul + 1, data + size);
  text.push_back(0);
  const char* key8 = key.size() > 1 ? key.data() : "K";
  for (const char* fallback : {"default", static_cast<const char*>(nullptr)}) {
    char16_t* value = settings_get(text.data(), key8, fallback);
    if (value != nullptr) {
      for (int32_t i = 0; value[i] != 0; ++i) {
        if (value[i] == u'\n' || value[i] > 0xFF) abort();
      }
    }
    tracked_free(value, __LINE__);
  }
}

void fuzz_scrambling(const uint8_t* data, int32_t n) {
  std::vector<uint8_t> copy(data, data + n);
  uint32_t there = PAYLOAD_SEED;
  uint32_t back = PAYLOAD_SEED;
  scramble_bytes(copy.data(), n, &there);
  unscramble_bytes(copy.data(), n, &back);
  if (there != back || (n > 0 && memcmp(copy.data(), data, size_t(n)) != 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz_record(data, int32_t(size));
  fuzz_settings(data, size);
  fuzz_scrambling(data, int32_t(size));
  return 0;
}
