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
