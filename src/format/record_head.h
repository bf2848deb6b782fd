// A record's head: the name's length N, the name and its NUL, then the
// data's length L at offset 10 + 2N; the 14 + 2N bytes before the data.
// The launcher and hullpack --inspect check a record by its head alone,
// without unscrambling (or copying) the data behind it.
#pragma once

#include <cstdint>

// The head's size for a name of `units` units.
inline int64_t record_head_size(int64_t units) { return 14 + 2 * units; }

// The head's size of the record whose stored (scrambled) payload of
// `length` bytes starts at `stored`, its N in *name_units; -1 when the
// payload is shorter than N's 4 bytes (N is not read then), or N is
// negative or makes the head longer than the payload.
int64_t record_head_length(const uint8_t* stored, int32_t length, int32_t* name_units);

// The first `n` stored bytes of a payload, unscrambled in place.
void unscramble_head(uint8_t* bytes, int32_t n);

// A new TrackedBlock with the plain head of the record in the block at
// `header`; NULL when the head does not fit the payload.
uint8_t* record_head(const uint8_t* header);

// Writes the head of a record named by the `units` units at `name16` with
// `data_length` bytes of data into the record_head_size(units) bytes at
// `out`: N, the name, its NUL, four zero bytes, L.
void write_record_head(uint8_t* out, const char16_t* name16, int32_t units, int32_t data_length);
