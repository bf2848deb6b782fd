// A zip the JDK reads as a jar. It compresses nothing itself: entries are
// stored, or keep the deflated bytes another jar gave them, so the writer
// stays a few lines and the bytes depend on the entries alone.
#include "zip_writer.h"

#include <zlib.h>

namespace hullpack {

namespace {

void le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// zlib's, which libzip brings along.
uint32_t zip_crc32(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32_z(0, p, n)); }

std::string zip_entry_header(ZipIndex& z, const std::string& name, uint16_t method, uint32_t crc, uint32_t stored,
                             uint32_t n) {
  const uint32_t at = static_cast<uint32_t>(z.size);
  auto common = [&](std::string& h) {
    le(h, 20, 2), le(h, 0x0800, 2), le(h, method, 2), le(h, 0, 2), le(h, 0x21, 2);
    le(h, crc, 4), le(h, stored, 4), le(h, n, 4), le(h, static_cast<uint32_t>(name.size()), 2), le(h, 0, 2);
  };
  std::string local;
  le(local, 0x04034b50, 4);
  common(local);
  local += name;
  le(z.central, 0x02014b50, 4), le(z.central, 20, 2);
  common(z.central);
  le(z.central, 0, 2), le(z.central, 0, 2), le(z.central, 0, 2), le(z.central, 0, 4), le(z.central, at, 4);
  z.central += name;
  ++z.entries;
  z.size += local.size() + stored;
  return local;
}

std::string zip_directory(const ZipIndex& z) {
  std::string out = z.central;
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2), le(out, z.entries, 2), le(out, z.entries, 2);
  le(out, static_cast<uint32_t>(z.central.size()), 4), le(out, static_cast<uint32_t>(z.size), 4), le(out, 0, 2);
  return out;
}

void zip_add(Zip& z, const std::string& name, const uint8_t* data, uint32_t n) {
  z.bytes += zip_entry_header(z.index, name, 0, zip_crc32(data, n), n, n);
  z.bytes.append(reinterpret_cast<const char*>(data), n);
}

std::string zip_finish(Zip& z) {
  std::string out = std::move(z.bytes);
  out += zip_directory(z.index);
  return out;
}

}  // namespace hullpack
