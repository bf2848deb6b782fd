// The payload scrambled as hullpack streams it: the format's
// scramble_bytes, byte for byte, in vectors. The launcher only
// unscrambles; scrambling a package's every byte is the packager's cost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hullpack {

// As scramble_bytes(bytes, n, &k) for a generator k whose low byte is
// *state: only that byte reaches the output, and it is what carries from
// one call to the next. A block's starts as uint8_t(PAYLOAD_SEED).
void scramble_fast(uint8_t* bytes, size_t n, uint8_t* state);

// For the tests: the widest vectors to use where the processor has them:
// 3 AVX-512 (the default), 2 AVX2, 1 SSE2 (which every x86-64 has).
void limit_scramble_vectors(int widest);

}  // namespace hullpack
