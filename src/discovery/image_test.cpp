#include "discovery/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"

namespace {

std::string text(char16_t* s) {
  if (s == nullptr) return "(null)";
  std::string out;
  for (char16_t* p = s; *p != 0; ++p) out += char(*p);
  tracked_free(s, __LINE__);
  return out;
}

// The headers a linker writes, up to the optional header's magic, with
// the new header at `at`.
std::vector<uint8_t> image(uint32_t at, uint16_t magic) {
  std::vector<uint8_t> b(at + 26, 0);
  b[0] = 'M';
  b[1] = 'Z';
  memcpy(&b[0x3C], &at, 4);
  memcpy(&b[at], "PE\0\0", 4);
  b[at + 24] = uint8_t(magic);
  b[at + 25] = uint8_t(magic >> 8);
  return b;
}

int32_t bitness(const std::vector<uint8_t>& b, size_t cut = 0) {
  return image_bitness(b.data(), int32_t(b.size() - cut));
}

// Both magics, wherever the new header lies; and what is no image or ends
// too early, including a new-header offset that points past the end or
// would wrap.
TEST(ImageBitness, MagicsAndWhatIsNoImage) {
  EXPECT_EQ(32, bitness(image(0x80, 0x10B)));
  EXPECT_EQ(64, bitness(image(0x80, 0x20B)));
  EXPECT_EQ(64, bitness(image(0xF00, 0x20B)));
  EXPECT_EQ(0, bitness(image(0x80, 0x107))) << "a ROM image's magic";
  EXPECT_EQ(0, bitness(image(0x80, 0x20B), 1)) << "cut inside the magic";
  std::vector<uint8_t> b = image(0x80, 0x10B);
  b[0] = 'Z';
  EXPECT_EQ(0, bitness(b));
  b = image(0x80, 0x10B);
  b[0x81] = 'X';
  EXPECT_EQ(0, bitness(b)) << "no PE signature";
  for (uint32_t at : {0xFFFFFFF0u, 0x7FFFFFFFu, 0x1000u}) {
    b = image(0x80, 0x10B);
    memcpy(&b[0x3C], &at, 4);
    EXPECT_EQ(0, bitness(b)) << at;
  }
  EXPECT_EQ(0, image_bitness(b.data(), 0x3F)) << "shorter than the offset field";
}

// The version line among others: quoted or not, with CRLF ends, as the last
// line without its end; a lookalike key is not it.
TEST(ReleaseVersion, Forms) {
  EXPECT_EQ("17.0.9", text(release_version("IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"17.0.9\"\nOS=x\n")));
  EXPECT_EQ("1.8.0_402", text(release_version("JAVA_VERSION=1.8.0_402\r\nX=1\r\n")));
  EXPECT_EQ("21", text(release_version("X=1\nJAVA_VERSION=\"21\"")));
  EXPECT_EQ("(null)", text(release_version("JAVA_RUNTIME_VERSION=\"17.0.9+9\"\nIMPLEMENTOR=x\n")));
  EXPECT_EQ("(null)", text(release_version("")));
}

}  // namespace
