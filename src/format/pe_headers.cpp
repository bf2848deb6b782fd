/*
 * Decodes PE headers from a byte buffer, little-endian field by field. read_pe_headers has to
 * succeed first, because the other two start from the offsets it stores. read_pe_section is given
 * no length and checks no bounds.
 */
#include "format/pe_headers.h"

#include "format/little_endian.h"

namespace {

constexpr size_t MZ_HEADER_SIZE = 0x40;
constexpr size_t NEW_HEADER_OFFSET_AT = 0x3C;
constexpr size_t SIGNATURE_SIZE = 4;

}  // namespace

PeHeadersRead read_pe_headers(const uint8_t* p, size_t n, PeHeaders* out) {
  if (n < MZ_HEADER_SIZE || p[0] != 'M' || p[1] != 'Z') return PE_NOT_MZ;
  size_t at = read_le32(p + NEW_HEADER_OFFSET_AT);
  // Testing at > n first keeps the unsigned subtraction from wrapping. With n = 100, the largest
  // offset accepted is 76, as 24 bytes must follow.
  if (at > n || n - at < SIGNATURE_SIZE + PE_COFF_HEADER_SIZE) return PE_NO_PE_HEADER;
  if (p[at] != 'P' || p[at + 1] != 'E' || p[at + 2] != 0 || p[at + 3] != 0) return PE_NO_PE_HEADER;
  out->coff_at = uint32_t(at + SIGNATURE_SIZE);
  out->machine = read_le16(p + out->coff_at);
  out->section_count = read_le16(p + out->coff_at + 2);
  out->optional_size = read_le16(p + out->coff_at + 16);
  out->optional_at = out->coff_at + PE_COFF_HEADER_SIZE;
  return PE_HEADERS_READ;
}

uint16_t pe_magic(const uint8_t* p, size_t n, const PeHeaders& h) {
  // A successful read_pe_headers on the same n bytes leaves optional_at <= n, so this cannot wrap.
  if (n - h.optional_at < 2) return 0;
  return read_le16(p + h.optional_at);
}

void read_pe_section(const uint8_t* p, const PeHeaders& h, uint32_t i, PeSectionHeader* out) {
  const uint8_t* s = p + pe_section_table_at(h) + i * PE_SECTION_HEADER_SIZE;
  for (int32_t k = 0; k < 8; ++k) out->name[k] = char(s[k]);
  out->virtual_size = read_le32(s + 8);
  out->virtual_address = read_le32(s + 12);
  out->raw_size = read_le32(s + 16);
  out->raw_offset = read_le32(s + 20);
  out->characteristics = read_le32(s + 36);
}
