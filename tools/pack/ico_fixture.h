// Icon files for the tests: 32-bit bitmap images of one colour, put
// together as an .ico file does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hullpack_test {

inline void put_le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A square bitmap image as an icon holds it: the header with the doubled
// height, the colour rows, then the mask rows (all shown).
inline std::string bitmap_image(int size, uint32_t bgra) {
  std::string s;
  put_le(s, 40, 4);
  put_le(s, static_cast<uint32_t>(size), 4);
  put_le(s, static_cast<uint32_t>(2 * size), 4);
  put_le(s, 1, 2);
  put_le(s, 32, 2);
  s.append(24, '\0');
  for (int i = 0; i < size * size; ++i) put_le(s, bgra, 4);
  s.append(static_cast<size_t>((size + 31) / 32 * 4 * size), '\0');
  return s;
}

inline void put_be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

// A PNG image as the packager checks it: the signature, an IHDR of the
// size given, one IDAT and IEND. Its CRCs and pixels are placeholders,
// which the packager does not read.
inline std::string png_image(uint32_t width, uint32_t height) {
  std::string s = "\x89PNG\r\n\x1A\n";
  const auto chunk = [&](const char* type, const std::string& data) {
    put_be32(s, static_cast<uint32_t>(data.size()));
    s += type;
    s += data;
    put_be32(s, 0);
  };
  std::string header;
  put_be32(header, width);
  put_be32(header, height);
  header += std::string("\x08\x06\0\0\0", 5);  // 8-bit RGBA, no interlace
  chunk("IHDR", header);
  chunk("IDAT", std::string(12, 'p'));
  chunk("IEND", "");
  return s;
}

// An .ico file of the images, each with the width given (0 for 256).
inline std::string ico_file(const std::vector<std::pair<int, std::string>>& images) {
  std::string s;
  put_le(s, 0, 2);
  put_le(s, 1, 2);
  put_le(s, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const auto& [width, bytes] : images) {
    s += static_cast<char>(width);
    s += static_cast<char>(width);
    s += '\0';
    s += '\0';
    put_le(s, 1, 2);
    put_le(s, 32, 2);
    put_le(s, static_cast<uint32_t>(bytes.size()), 4);
    put_le(s, offset, 4);
    offset += static_cast<uint32_t>(bytes.size());
  }
  for (const auto& image : images) s += image.second;
  return s;
}

// Blue at 16x16, green at 32x32.
inline std::string sample_icon() { return ico_file({{16, bitmap_image(16, 0xFFFF0000)}, {32, bitmap_image(32, 0xFF00FF00)}}); }

}  // namespace hullpack_test
