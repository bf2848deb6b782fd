/*
 * Reads a PE image's headers into a PeImage, judges whether its layout can be loaded and extended,
 * and edits the image bytes in place at the offsets the PeImage recorded. The usual path is
 * read_pe, then check_pe_layout, whose checks the arithmetic of the later steps relies on, then
 * the edits. A caller asks resource_section_rva for the address before it builds the section that
 * set_resource_section inserts. The PeImage is a snapshot that no edit updates, so after a section
 * is added or replaced the headers must be read again. The checksum belongs last, since every edit
 * changes bytes it sums.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "names.h"

namespace hullpack {

namespace {

constexpr uint32_t SECTION_HEADER_SIZE = PE_SECTION_HEADER_SIZE;
constexpr uint32_t RESOURCE_CHARACTERISTICS = 0x40000040;  // initialised data, readable

// A zero alignment returns the value as it is instead of dividing by zero. Otherwise 0x1001
// aligned to 0x1000 gives 0x2000, and 0x1000 stays.
uint64_t align_up(uint64_t v, uint64_t a) { return a == 0 ? v : (v + a - 1) / a * a; }
// Clearing the lowest set bit must leave nothing: 0x3000 & 0x2FFF is 0x2000, so 0x3000 is refused.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Where a section ends in memory: the loader maps VirtualSize, or the raw
// size when that is 0, rounded up to the section alignment.
uint64_t memory_end(const PeSection& s, uint32_t section_alignment) {
  // The sum is 64 bits wide, so a section past 4 GiB shows as such: address 0xFFFF7000 with size
  // 0xFFFFF920 ends at 0x1FFFF7000 and does not wrap to a small number.
  return s.virtual_address + align_up(s.virtual_size != 0 ? s.virtual_size : s.raw_size, section_alignment);
}

// The section that holds the resource directory, when it is also the last
// section both in memory and in the file: its place can be taken over.
int replaceable_resource_section(const std::vector<uint8_t>& image, const PeImage& pe) {
  PeDirectory dir = pe_directory(image.data(), pe, PE_DIRECTORY_RESOURCE);
  if (dir.address == 0 || pe.sections.empty()) return -1;
  int found = -1;
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    const PeSection& s = pe.sections[i];
    if (dir.address >= s.virtual_address &&
        dir.address < uint64_t(s.virtual_address) + std::max(s.virtual_size, s.raw_size))
      found = static_cast<int>(i);
  }
  if (found < 0) return -1;
  const PeSection& r = pe.sections[static_cast<size_t>(found)];
  for (const PeSection& s : pe.sections) {
    // A new resource section may be longer than the old one, so any section behind it, in memory
    // or in the file, rules replacement out.
    if (&s != &r && (s.virtual_address > r.virtual_address ||
                     uint64_t(s.raw_offset) + s.raw_size > uint64_t(r.raw_offset) + r.raw_size))
      return -1;
  }
  // set_resource_section cuts the file at this section's start, so bytes behind its data would be
  // lost; such an image gets an added section instead.
  if (r.raw_size == 0 || uint64_t(r.raw_offset) + r.raw_size < image.size()) return -1;
  return found;
}

// Counts the larger of the two sizes, unlike memory_end, which uses the raw size only when the
// virtual size is 0. A section at 0x5000 with sizes 0x10 and 0x200 ends at 0x6000 for an alignment
// of 0x1000.
uint64_t virtual_end(const PeImage& pe) {
  uint64_t end = 0;
  for (const PeSection& s : pe.sections)
    end = std::max(end, uint64_t(s.virtual_address) + std::max(s.virtual_size, s.raw_size));
  return align_up(end, pe.section_alignment);
}

// The end of the address range an image may take: RVAs and SizeOfImage are
// 32 bits, and a 32-bit image must also fit below 4 GiB where it is based.
uint64_t image_limit(const PeImage& pe) {
  const uint64_t rvas = uint64_t(UINT32_MAX);
  if (pe.plus) return rvas;
  // At the base 0x400000 a 32-bit image may take 0x100000000 - 0x400000 = 0xFFC00000 bytes.
  return pe.image_base >= (1ull << 32) ? 0 : std::min<uint64_t>(rvas, (1ull << 32) - pe.image_base);
}

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The name as 8 bytes of Latin-1, escaped as --inspect shows names.
std::string section_named(const PeSection& s, size_t i) {
  std::u16string name;
  // Read as unsigned char, so a byte from 0x80 up becomes one Latin-1 character and is not
  // sign-extended.
  for (unsigned char c : s.name) name.push_back(c);
  return "section " + std::to_string(i + 1) + " (\"" + printable(name) + "\")";
}

bool check_alignments(const PeImage& pe, std::string* why) {
  const uint32_t fa = pe.file_alignment, sa = pe.section_alignment;
  // The comma operator stores the reason first and then makes false the value returned; the other
  // checks use the same form.
  if (!power_of_two(fa) || fa < 512 || fa > 65536)
    return *why = "its FileAlignment " + hex(fa) + " is not a power of two from 512 to 65536", false;
  if (!power_of_two(sa) || sa < fa)
    return *why = "its SectionAlignment " + hex(sa) + " is not a power of two of at least its FileAlignment " + hex(fa),
           false;
  if (sa < 4096 && fa != sa)
    return *why = "its SectionAlignment " + hex(sa) + " is below the page size but not its FileAlignment " + hex(fa),
           false;
  return true;
}

// Sections in order of address, apart, each inside SizeOfImage and the file.
bool check_sections(const PeImage& pe, uint64_t file_size, std::string* why) {
  // memory and file hold the first address and the first file offset still free. They start behind
  // the headers and move past each section, so one comparison catches both a wrong order and an
  // overlap.
  uint64_t memory = align_up(pe.size_of_headers, pe.section_alignment);
  uint64_t file = pe.size_of_headers;
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    const PeSection& s = pe.sections[i];
    const std::string which = section_named(s, i);
    // The remainders here need nonzero alignments, which is why check_alignments has to run first.
    if (s.virtual_address % pe.section_alignment != 0)
      return *why = which + " starts at RVA " + hex(s.virtual_address) + ", not on its SectionAlignment", false;
    if (s.virtual_address < memory)
      return *why = which + " starts at RVA " + hex(s.virtual_address) + ", inside the headers or the section before it",
             false;
    memory = memory_end(s, pe.section_alignment);
    if (memory > pe.size_of_image)
      return *why = which + " ends at RVA " + hex(memory) + ", past SizeOfImage " + hex(pe.size_of_image), false;
    // A section without raw data takes no room in the file, so its offset is not judged and file
    // stays where it was.
    if (s.raw_size == 0) continue;
    if (s.raw_offset % pe.file_alignment != 0)
      return *why = which + "'s data starts at " + hex(s.raw_offset) + ", not on its FileAlignment", false;
    if (s.raw_offset < file)
      return *why = which + "'s data at " + hex(s.raw_offset) + " lies inside the headers or the section before it",
             false;
    file = uint64_t(s.raw_offset) + s.raw_size;
    if (file > file_size)
      return *why = which + "'s data ends at " + hex(file) + ", past the end of the file (" + hex(file_size) + ")", false;
  }
  return true;
}

}  // namespace

uint32_t PeImage::raw_end() const {
  uint32_t end = size_of_headers;
  for (const PeSection& s : sections) {
    // The 32-bit sum cannot wrap for an image from read_pe, which refuses a section whose data
    // ends above UINT32_MAX.
    if (s.raw_size != 0) end = std::max(end, s.raw_offset + s.raw_size);
  }
  return end;
}

bool read_pe(const uint8_t* p, size_t n, PeImage* out, std::string* why) {
  const auto no = [&](const char* reason) {
    *why = reason;
    return false;
  };
  PeHeaders h;
  PeHeadersRead read = read_pe_headers(p, n, &h);
  if (read == PE_NOT_MZ) return no("it does not start with an MZ header");
  if (read != PE_HEADERS_READ) return no("its PE header is missing or cut short");
  // Filled as a local and copied out only at the end, so a refusal leaves the caller's PeImage
  // untouched.
  PeImage pe;
  pe.coff_at = h.coff_at;
  pe.machine = h.machine;
  pe.optional_size = h.optional_size;
  pe.optional_at = h.optional_at;
  // With 96 bytes present, the fixed fields read below, the last of them SizeOfHeaders, lie inside
  // the header for both formats.
  if (pe.optional_size < 96 || n - pe.optional_at < pe.optional_size) return no("its optional header is cut short");
  uint16_t magic = pe_magic(p, n, h);
  if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) return no("its optional header is neither PE32 nor PE32+");
  pe.plus = magic == PE32_PLUS_MAGIC;
  const uint8_t* optional = p + pe.optional_at;
  pe.section_alignment = read_le32(optional + PE_SECTION_ALIGNMENT_AT);
  pe.file_alignment = read_le32(optional + PE_FILE_ALIGNMENT_AT);
  pe.size_of_headers = read_le32(optional + PE_SIZE_OF_HEADERS_AT);
  pe.size_of_image = read_le32(optional + PE_SIZE_OF_IMAGE_AT);
  // PE32 has a 4-byte BaseOfData at 24 and a 32-bit base after it; PE32+ drops that field and
  // widens the base to 64 bits.
  pe.image_base = pe.plus ? read_le64(optional + 24) : read_le32(optional + 28);
  const uint32_t count_at = pe.optional_at + (pe.plus ? 108 : 92);
  if (count_at + 4 > pe.optional_at + pe.optional_size) return no("its optional header has no data directories");
  // The count the file claims is capped by the entries that fit: a PE32 optional header of 224
  // bytes has room for (224 - 92 - 4) / 8 = 16.
  pe.directory_count = std::min<uint32_t>(read_le32(p + count_at), (pe.optional_at + pe.optional_size - count_at - 4) / 8);
  // At least five entries are required, so the resource and security entries can later be written
  // without another check.
  if (pe.directory_count <= PE_DIRECTORY_SECURITY) return no("its optional header has too few data directories");
  pe.section_table_at = pe_section_table_at(h);
  if (n - pe.section_table_at < uint64_t(h.section_count) * SECTION_HEADER_SIZE) return no("its section table is cut short");
  for (uint16_t i = 0; i < h.section_count; ++i) {
    PeSectionHeader header;
    read_pe_section(p, h, i, &header);
    PeSection s;
    // A name of a full 8 bytes has no NUL behind it, so the length has to be bounded.
    s.name.assign(header.name, strnlen(header.name, 8));
    s.virtual_size = header.virtual_size;
    s.virtual_address = header.virtual_address;
    s.raw_size = header.raw_size;
    s.raw_offset = header.raw_offset;
    s.characteristics = header.characteristics;
    if (uint64_t(s.raw_offset) + s.raw_size > UINT32_MAX) return no("a section lies beyond 4 GiB");
    pe.sections.push_back(s);
  }
  *out = pe;
  return true;
}

bool check_pe_layout(const uint8_t* p, const PeImage& pe, uint64_t file_size, std::string* why) {
  if (!check_alignments(pe, why)) return false;
  const uint64_t table_end = pe.section_table_at + uint64_t(SECTION_HEADER_SIZE) * pe.sections.size();
  if (pe.size_of_headers < table_end || pe.size_of_headers > file_size)
    return *why = "its SizeOfHeaders " + hex(pe.size_of_headers) + " does not cover its section table (to " +
                  hex(table_end) + ") within the file",
           false;
  if (pe.size_of_image % pe.section_alignment != 0 || pe.size_of_image > image_limit(pe))
    return *why = "its SizeOfImage " + hex(pe.size_of_image) + " is not on its SectionAlignment or does not fit at its "
                  "base " + hex(pe.image_base),
           false;
  if (!check_sections(pe, file_size, why)) return false;
  for (uint32_t i = 0; i < pe.directory_count; ++i) {
    PeDirectory d = pe_directory(p, pe, i);
    // The security directory holds a file offset, which
    // drop_certificate_table checks.
    if (i == PE_DIRECTORY_SECURITY || (d.address == 0 && d.size == 0)) continue;
    if (uint64_t(d.address) + d.size > pe.size_of_image)
      return *why = "its data directory " + std::to_string(i) + " (" + hex(d.address) + ", " + std::to_string(d.size) +
                    " bytes) lies outside the image",
             false;
  }
  return true;
}

PeDirectory pe_directory(const uint8_t* image, const PeImage& pe, uint32_t index) {
  // A missing entry reads as address 0 and size 0, the same as an empty one.
  if (index >= pe.directory_count) return {};
  return PeDirectory{read_le32(image + pe.directory_at(index)), read_le32(image + pe.directory_at(index) + 4)};
}

int64_t pe_file_offset(const PeImage& pe, uint32_t rva, uint32_t n) {
  for (const PeSection& s : pe.sections) {
    // The whole range must lie in the raw data. With a section at RVA 0x1000, raw size 0x200 and
    // raw offset 0x400, four bytes at 0x1010 are found at 0x410, but four at 0x11FE would end at
    // 0x1202 and give -1.
    if (rva >= s.virtual_address && uint64_t(rva) + n <= uint64_t(s.virtual_address) + s.raw_size)
      return int64_t(s.raw_offset) + (rva - s.virtual_address);
  }
  return -1;
}

// Since 65536 is 1 modulo 65535, the sum of 16-bit words folds to the same
// value as a sum of 32-bit words made of them; eight bytes are taken at a
// time, which keeps packaging close to the speed of copying.
void pe_checksum_add(PeChecksum& c, const uint8_t* p, size_t n, int64_t offset) {
  size_t i = 0;
  // A byte at an odd file offset is the high half of its word. The piece before it added the low
  // half on its own, so 34 12 sums to 0x1234 even when split between two pieces.
  if (n > 0 && (offset & 1) != 0) c.sum += uint64_t(p[i++]) << 8;
  for (; i + 8 <= n; i += 8) {
    // Each step adds less than 2^33, so the 64-bit sum needs no folding until the end.
    uint64_t eight = uint64_t(read_le32(p + i)) + read_le32(p + i + 4);
    c.sum += eight;
  }
  for (; i + 1 < n; i += 2) c.sum += uint64_t(p[i]) | uint64_t(p[i + 1]) << 8;
  if (i < n) c.sum += p[i];
}

uint32_t pe_checksum_finish(const PeChecksum& c, int64_t file_size) {
  // One fold can carry again, hence the loop: 0x2FFFF becomes 0x10001 and then 2.
  uint64_t s = c.sum;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<uint32_t>(s + static_cast<uint64_t>(file_size));
}

bool drop_certificate_table(std::vector<uint8_t>& image, const PeImage& pe, bool* dropped, std::string* why) {
  *dropped = false;
  PeDirectory cert = pe_directory(image.data(), pe, PE_DIRECTORY_SECURITY);
  if (cert.size == 0) return true;
  // What follows the table can only be the zeros that pad it to eight bytes.
  const uint64_t end = uint64_t(cert.address) + cert.size;
  // The comparison of end with the file size must come before the subtraction and the iterator,
  // which would otherwise wrap or point past the end.
  bool at_end = cert.address >= pe.raw_end() && end <= image.size() && image.size() - end < 8 &&
                std::all_of(image.begin() + static_cast<std::ptrdiff_t>(end), image.end(), [](uint8_t b) { return b == 0; });
  if (!at_end) {
    *why = "its certificate table (at " + std::to_string(cert.address) + ", " + std::to_string(cert.size) +
           " bytes) is not at the end of the file";
    return false;
  }
  image.resize(cert.address);
  // The directory entry is cleared too, or it would still point at the bytes just cut off.
  std::memset(image.data() + pe.directory_at(PE_DIRECTORY_SECURITY), 0, 8);
  *dropped = true;
  return true;
}

uint32_t resource_section_rva(const std::vector<uint8_t>& image, const PeImage& pe) {
  int reuse = replaceable_resource_section(image, pe);
  if (reuse >= 0) return pe.sections[static_cast<size_t>(reuse)].virtual_address;
  const uint64_t end = virtual_end(pe);
  // 0 can stand for no room because address 0 belongs to the headers.
  return end >= image_limit(pe) ? 0 : static_cast<uint32_t>(end);
}

bool set_resource_section(std::vector<uint8_t>& image, const PeImage& pe, const std::string& section, std::string* why) {
  // Both answers depend on the size of the image, so they are taken before any byte is cut or
  // added.
  const int reuse = replaceable_resource_section(image, pe);
  const uint32_t rva = resource_section_rva(image, pe);
  const uint64_t image_end = align_up(uint64_t(rva) + section.size(), pe.section_alignment);
  if (rva == 0 || image_end > image_limit(pe) || section.size() > UINT32_MAX) {
    *why = "a resource section of " + std::to_string(section.size()) + " bytes after its last section would pass the end "
           "of the address space";
    return false;
  }
  uint32_t header_at;
  uint32_t raw_offset;
  uint32_t old_raw = 0;
  uint16_t count = static_cast<uint16_t>(pe.sections.size());
  if (reuse >= 0) {
    header_at = pe.section_table_at + static_cast<uint32_t>(reuse) * SECTION_HEADER_SIZE;
    raw_offset = pe.sections[static_cast<size_t>(reuse)].raw_offset;
    old_raw = pe.sections[static_cast<size_t>(reuse)].raw_size;
    image.resize(raw_offset);
  } else {
    // The new header goes right behind the last one, in space the headers
    // already have: nothing in the image moves.
    header_at = pe.section_table_at + count * SECTION_HEADER_SIZE;
    // The new header must end before the first section data as well as inside the headers. A table
    // at 0x178 with five sections puts it at 0x240 to 0x268, and those bytes must also be zero, so
    // nothing else stored there is overwritten.
    uint32_t first_raw = pe.size_of_headers;
    for (const PeSection& s : pe.sections) {
      if (s.raw_size != 0) first_raw = std::min(first_raw, s.raw_offset);
    }
    if (header_at + SECTION_HEADER_SIZE > first_raw ||
        !std::all_of(image.begin() + header_at, image.begin() + header_at + SECTION_HEADER_SIZE,
                     [](uint8_t b) { return b == 0; })) {
      *why = "its headers have no room for another section";
      return false;
    }
    const uint64_t at = align_up(image.size(), pe.file_alignment);
    if (at > UINT32_MAX) return *why = "its file is too large for another section", false;
    raw_offset = static_cast<uint32_t>(at);
    ++count;
  }
  const uint64_t raw_size_64 = align_up(section.size(), pe.file_alignment);
  if (raw_offset + raw_size_64 > UINT32_MAX) return *why = "its file is too large for another section", false;
  const uint32_t raw_size = static_cast<uint32_t>(raw_size_64);
  // For an added section this fills the gap up to the aligned offset with zeros; for a replaced
  // one the image already ends here.
  image.resize(raw_offset, 0);
  image.insert(image.end(), section.begin(), section.end());
  image.resize(raw_offset + raw_size, 0);

  // Taken only after the last resize, since growing the vector may move its bytes.
  uint8_t* h = image.data() + header_at;
  std::memset(h, 0, SECTION_HEADER_SIZE);
  std::memcpy(h, ".rsrc", 5);
  write_le32(h + 8, static_cast<uint32_t>(section.size()));
  write_le32(h + 12, rva);
  write_le32(h + 16, raw_size);
  write_le32(h + 20, raw_offset);
  write_le32(h + 36, RESOURCE_CHARACTERISTICS);
  write_le16(image.data() + pe.coff_at + 2, count);
  uint8_t* initialised = image.data() + pe.optional_at + 8;
  // The old section's raw size comes off the header's total of initialised data before the new one
  // is added: replacing 0x400 bytes by 0x600 raises it by 0x200.
  write_le32(initialised, read_le32(initialised) - old_raw + raw_size);
  write_le32(image.data() + pe.size_of_image_at(), static_cast<uint32_t>(image_end));
  write_le32(image.data() + pe.directory_at(PE_DIRECTORY_RESOURCE), rva);
  write_le32(image.data() + pe.directory_at(PE_DIRECTORY_RESOURCE) + 4, static_cast<uint32_t>(section.size()));
  return true;
}

}  // namespace hullpack
