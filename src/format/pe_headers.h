// The headers of a Windows (PE) image as every reader of one starts: the
// launcher's check of a runtime library's bitness, and hullpack's reading
// of the stub it packages and of the image it writes. What each makes of
// the rest (the packager's layout checks among them) stays its own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t PE32_MAGIC = 0x10B;       // the optional header of a 32-bit image
constexpr uint16_t PE32_PLUS_MAGIC = 0x20B;  // and of a 64-bit one
constexpr uint32_t PE_COFF_HEADER_SIZE = 20;
constexpr uint32_t PE_SECTION_HEADER_SIZE = 40;
// Fields of the optional header, from its start, in both forms; PE32+
// drops BaseOfData for its wider ImageBase, which leaves these in place.
constexpr uint32_t PE_SECTION_ALIGNMENT_AT = 32;
constexpr uint32_t PE_FILE_ALIGNMENT_AT = 36;
constexpr uint32_t PE_SIZE_OF_IMAGE_AT = 56;
constexpr uint32_t PE_SIZE_OF_HEADERS_AT = 60;
constexpr uint32_t PE_CHECKSUM_AT = 64;
constexpr uint32_t PE_SUBSYSTEM_AT = 68;

struct PeHeaders {
  uint32_t coff_at;        // the COFF file header, right after "PE\0\0"
  uint16_t machine;
  uint16_t section_count;
  uint16_t optional_size;  // as the COFF header declares it
  uint32_t optional_at;    // the optional header, right after the COFF header
};

enum PeHeadersRead {
  PE_HEADERS_READ,
  PE_NOT_MZ,        // shorter than an MZ header, or not one
  PE_NO_PE_HEADER,  // no "PE\0\0" and whole COFF header where the MZ header points
};

// Reads the signature and the COFF header of the image whose first `n`
// bytes are at `p`.
PeHeadersRead read_pe_headers(const uint8_t* p, size_t n, PeHeaders* out);

// The optional header's magic (PE32_MAGIC, PE32_PLUS_MAGIC or another
// value), 0 when the bytes end before it.
uint16_t pe_magic(const uint8_t* p, size_t n, const PeHeaders& h);

struct PeSectionHeader {
  char name[8];  // NUL-padded, not NUL-ended when all 8 are used
  uint32_t virtual_size;
  uint32_t virtual_address;
  uint32_t raw_size;
  uint32_t raw_offset;
  uint32_t characteristics;
};

// Where the section table starts.
inline uint32_t pe_section_table_at(const PeHeaders& h) { return h.optional_at + h.optional_size; }

// The i-th section header; the caller has checked that the table is there.
void read_pe_section(const uint8_t* p, const PeHeaders& h, uint32_t i, PeSectionHeader* out);
