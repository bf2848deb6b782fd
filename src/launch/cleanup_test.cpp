/*
 * Checks the two path helpers that limit what a cleanup pass may delete. It works on strings
 * alone, so no directory is made or removed, and a failing case prints its own input.
 */
#include "launch/cleanup.h"

#include <gtest/gtest.h>

#include <string>

#include "base/platform.h"

namespace {

// The cases are written with '\\'; on each system they use its own separator.
std::string native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = char(PATH_SEPARATOR);
  return path;
}

TEST(JoinPath8, RefusesWhatDoesNotFitAndNeverCuts) {
  // With the separator and NUL, 200 + 1 + 58 + 1 is 260 and fits, while a name of 59 makes 261 and
  // is refused.
  struct Case {
    size_t dir, name;
    bool fits;
  } cases[] = {
      {10, 3, true},
      // dir, separator, name and NUL take exactly the 260 bytes.
      {200, 58, true},
      {200, 59, false},
      {258, 0, true},
      {259, 0, false},
      {300, 1, false},
  };
  for (const Case& c : cases) {
    std::string dir(c.dir, 'd'), name(c.name, 'n');
    char out[CLEANUP_PATH_BYTES + 8];
    std::string guard(8, '#');
    // Guard bytes right behind the limit reveal a write past it.
    for (int i = 0; i < 8; ++i) out[CLEANUP_PATH_BYTES + i] = '#';
    // Without this mark, an `out` left untouched on refusal could pass for an emptied one.
    out[0] = 'x';
    EXPECT_EQ(join_path_8(out, dir.c_str(), name.c_str()), c.fits) << c.dir << "+" << c.name;
    EXPECT_EQ(std::string(out), c.fits ? dir + char(PATH_SEPARATOR) + name : "") << c.dir << "+" << c.name;
    EXPECT_EQ(std::string(out + CLEANUP_PATH_BYTES, 8), guard) << c.dir << "+" << c.name;
  }
}

TEST(NamesRunDir, OnlyTheNameRightBelowTheParent) {
  // "C:\\Base" is 7 bytes, so in "C:\\Baser12-345" the byte at index 7 is 'r', not a separator,
  // and the match fails although the prefix agrees.
  struct Case {
    const char* dir;
    const char* parent;
    bool named;
  } cases[] = {
      {"C:\\Base\\r12-345", "C:\\Base", true},
      {"C:\\Temp\\r12-345", "C:\\Temp\\", true},  // the temporary directory ends with one
      {"C:\\Base\\r12-345\\", "C:\\Base", false},
      {"C:\\Base\\\\r12-345", "C:\\Base", false},
      {"C:\\Base\\x\\r12-345", "C:\\Base", false},
      {"C:\\Base\\..\\r12-345", "C:\\Base", false},
      {"C:\\Baser12-345", "C:\\Base", false},
      {"C:\\Base_r12-345", "C:\\Base", false},  // a sibling: no separator after the base
      {"C:\\Base\\r12-3456", "C:\\Base", false},
      {"C:\\Base\\r12-34", "C:\\Base", false},
      {"C:\\Bas\\r12-345", "C:\\Base", false},
      {"C:\\Other\\r12-345", "C:\\Base", false},
      {"r12-345", "", false},
      {"\\r12-345", "", false},
      {"C:\\Base\\r12-345", nullptr, false},
  };
  // A NULL parent is passed on as it is, since no std::string can be built from it.
  for (const Case& c : cases)
    EXPECT_EQ(names_run_dir(native(c.dir).c_str(), c.parent ? native(c.parent).c_str() : nullptr, "r12-345"),
              c.named)
        << c.dir << " below " << (c.parent ? c.parent : "NULL");
}

}  // namespace
