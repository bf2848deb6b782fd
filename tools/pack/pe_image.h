// The parts of a Windows (PE) image that packaging touches: its section
// table, its checksum, its certificate table (where a signature sits) and
// its resource section. PE32 (32-bit) and PE32+ (64-bit) differ only in
// where the optional header keeps its data directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/little_endian.h"
#include "format/pe_headers.h"

namespace hullpack {

struct PeSection {
  std::string name;  // up to 8 bytes, NULs dropped
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
  uint32_t characteristics = 0;
};

struct PeImage {
  bool plus = false;  // PE32+
  uint16_t machine = 0;
  uint32_t coff_at = 0;      // the COFF file header, right after "PE\0\0"
  uint32_t optional_at = 0;  // the optional header
  uint16_t optional_size = 0;
  uint32_t section_table_at = 0;
  uint32_t file_alignment = 0;
  uint32_t section_alignment = 0;
  uint32_t size_of_headers = 0;
  uint32_t size_of_image = 0;
  uint64_t image_base = 0;
  uint32_t directory_count = 0;
  std::vector<PeSection> sections;

  uint32_t checksum_at() const { return optional_at + PE_CHECKSUM_AT; }
  uint32_t size_of_image_at() const { return optional_at + PE_SIZE_OF_IMAGE_AT; }
  uint32_t directory_at(uint32_t index) const { return optional_at + (plus ? 112 : 96) + 8 * index; }
  // The end of the last section's raw data: where the image proper ends.
  uint32_t raw_end() const;
};

constexpr uint32_t PE_DIRECTORY_RESOURCE = 2;
constexpr uint32_t PE_DIRECTORY_SECURITY = 4;

// Reads the headers of the PE image whose first `n` bytes are at `p`;
// false, with the reason, when they are not a PE image's or do not fit in
// `n` bytes.
bool read_pe(const uint8_t* p, size_t n, PeImage* out, std::string* why);

// Whether the layout read_pe found is one Windows loads and the packager
// can extend without overflow, for a file of `file_size` bytes whose
// headers are at `p`: alignments powers of two within the format's bounds
// (FileAlignment 512 to 64 KiB, SectionAlignment at least that, and equal
// to it below the 4 KiB page), sections aligned, in order and apart in
// memory and in the file, inside SizeOfImage and the file, the data
// directories inside the image; every sum taken in 64 bits. False, with
// the reason, otherwise.
bool check_pe_layout(const uint8_t* p, const PeImage& pe, uint64_t file_size, std::string* why);

// A data directory entry: an RVA and a size; for the security directory
// the "RVA" is a file offset.
struct PeDirectory {
  uint32_t address = 0;
  uint32_t size = 0;
};
PeDirectory pe_directory(const uint8_t* image, const PeImage& pe, uint32_t index);

// The file offset of an RVA inside a section's raw data, with at least
// `n` bytes there; -1 when there is none.
int64_t pe_file_offset(const PeImage& pe, uint32_t rva, uint32_t n);

// The image checksum: 16-bit words summed with end-around carry, then the
// file size added. Fed in pieces, in any order, each with its file offset;
// the checksum field itself must be fed as zeros.
struct PeChecksum {
  uint64_t sum = 0;
};
void pe_checksum_add(PeChecksum& c, const uint8_t* p, size_t n, int64_t offset);
uint32_t pe_checksum_finish(const PeChecksum& c, int64_t file_size);

// Removes the certificate table of a signed image: a signature covers the
// bytes of the file it was made for, which packaging changes, and a table
// that is not at the end of the file would stand between the image and its
// payload. True when there was one; false, with the reason, when the table
// is not at the end of the image and so cannot be removed cleanly.
bool drop_certificate_table(std::vector<uint8_t>& image, const PeImage& pe, bool* dropped, std::string* why);

// Puts `section` (the bytes of a resource section made for `rva`, see
// resource_section_rva) into the image as its resource section and points
// the resource directory at it. The image's own resource section is
// replaced when it is the last section of the file; otherwise a section is
// added after the last one. For an image that passed check_pe_layout.
// False, with the reason, when the headers have no room for another
// section header or the section would pass the end of the address space.
bool set_resource_section(std::vector<uint8_t>& image, const PeImage& pe, const std::string& section,
                          std::string* why);
// The RVA that set_resource_section gives the section (0 when there is
// none below 4 GiB, which set_resource_section refuses).
uint32_t resource_section_rva(const std::vector<uint8_t>& image, const PeImage& pe);

}  // namespace hullpack
