// The payload scrambled as hullpack streams it: the format's
// scramble_bytes, byte for byte and state for state, in vectors. The
// launcher only unscrambles; scrambling a package's every byte is the
// packager's cost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hullpack {

// As scramble_bytes(bytes, n, state).
void scramble_fast(uint8_t* bytes, size_t n, uint32_t* state);

// For the tests: false keeps to the vectors every x86-64 has (SSE2).
void allow_wide_scramble(bool wide);

}  // namespace hullpack
