// Arbitrary bytes as a plain record payload, as a settings text with a key,
// as scrambled bytes and payloads and as a table of headers: readers must
// stay inside their input, and every vector width of the unscrambler must
// agree with the plain loop.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "format/blocks.h"
#include "format/records.h"
#include "format/reference_unscramble.h"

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

uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The vectors only start at a few hundred bytes and work in chunks of 16
// KiB, which inputs of the fuzzer's usual size never reach: when the first
// byte's top bit is set, the input is repeated up to a length taken from
// its second and third bytes, each round shifted so that neighbouring
// rounds differ.
std::vector<uint8_t> stretched(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size < 3 || (data[0] & 0x80) == 0) return bytes;
  size_t length = size + (size_t(data[1]) << 8 | data[2]) % (3 << 14);
  bytes.resize(length);
  for (size_t i = size; i < length; ++i) bytes[i] = uint8_t(data[i % size] + 0x9D * (i / size));
  return bytes;
}

// Unscrambles in two calls, cut where the input says, from a start state
// it gives, so that the second call begins inside the first one's windows.
void fuzz_unscrambling(const std::vector<uint8_t>& stored, const uint8_t* data, size_t size) {
  uint32_t start = size >= 8 && (data[3] & 1) != 0 ? read_u32(data + 4) : PAYLOAD_SEED;
  size_t cut = size >= 9 ? stored.size() * data[8] / 255 : 0;
  std::vector<uint8_t> expected = stored;
  uint32_t expected_state = reference_unscramble(expected, start);
  for (int32_t widest = 0; widest <= 2; ++widest) {
    limit_unscramble_vectors(widest);
    std::vector<uint8_t> bytes = stored;
    uint32_t state = start;
    unscramble_bytes(bytes.data(), int32_t(cut), &state);
    unscramble_bytes(bytes.data() + cut, int32_t(bytes.size() - cut), &state);
    if (bytes != expected || state != expected_state) abort();
  }
}

int32_t tracked_size(const void* p) { return (static_cast<const TrackedBlock*>(p) - 1)->size; }

// A block as the scanner leaves it, header then payload, in a buffer of
// exactly that size: the copy must hold the plain payload and one zero.
void fuzz_payload(const std::vector<uint8_t>& stored) {
  int32_t n = int32_t(stored.size());
  std::vector<uint8_t> block(BLOCK_HEADER_SIZE + stored.size());
  if (n > 0) memcpy(block.data() + BLOCK_HEADER_SIZE, stored.data(), stored.size());
  make_block_header(block.data(), BLOCK_SETTINGS, payload_hash(stored.data(), n), n);
  std::vector<uint8_t> expected = stored;
  reference_unscramble(expected, PAYLOAD_SEED);
  for (int32_t widest = 0; widest <= 2; ++widest) {
    limit_unscramble_vectors(widest);
    uint8_t* copy = unscramble_payload(block.data());
    bool same = tracked_size(copy) == n + 1 && copy[n] == 0 && (n == 0 || memcmp(copy, expected.data(), size_t(n)) == 0);
    tracked_free(copy, __LINE__);
    if (!same) abort();
  }
}

// Headers planted in a zeroed image of 4 MiB, so that even a short input
// gives offsets of seven digits; four input bytes to an entry: its
// position (three bytes) and its type (unless its two low bits are clear
// it is a Z, since Z blocks are what the list is about). Planted later,
// a header may overwrite an earlier one; the list goes by the final bytes.
void fuzz_z_list(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> image(1 << 22);
  size_t entries = size / 4;
  std::vector<const uint8_t*> table(entries);
  for (size_t e = 0; e < entries; ++e) {
    const uint8_t* d = data + 4 * e;
    size_t at = (size_t(d[0]) << 16 | size_t(d[1]) << 8 | d[2]) % (image.size() - BLOCK_HEADER_SIZE + 1);
    char type = (d[3] & 3) != 0 ? char(BLOCK_DATA) : char(d[3]);
    make_block_header(&image[at], type, 1, 0);
    table[e] = image.data() + at;
  }
  std::string expected;
  for (const uint8_t* header : table) {
    if (block_type(header) == BLOCK_DATA) expected += std::to_string(header - image.data()) + ",";
  }
  char16_t* list = build_z_list(table.data(), int32_t(entries), image.data());
  bool same = std::u16string(list) == std::u16string(expected.begin(), expected.end());
  tracked_free(list, __LINE__);
  // The next input starts from a zeroed image again.
  for (const uint8_t* header : table) memset(&image[size_t(header - image.data())], 0, BLOCK_HEADER_SIZE);
  if (!same) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // The first byte picks the vectors the round trip unscrambles with.
  limit_unscramble_vectors(size > 0 ? data[0] % 3 : 2);
  fuzz_record(data, int32_t(size));
  fuzz_settings(data, size);
  fuzz_scrambling(data, int32_t(size));
  std::vector<uint8_t> stored = stretched(data, size);
  fuzz_unscrambling(stored, data, size);
  fuzz_payload(stored);
  fuzz_z_list(data, size);
  limit_unscramble_vectors(2);
  return 0;
}
