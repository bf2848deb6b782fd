// Test helper: the least that hullpack takes as a stub, the build
// constants, in a 64-bit Windows program (PE32+). It prints what the
// packager wrote into them, so a run shows that the image still loads and
// that its constants were found, after resources were added to it.
#include <cstdio>

#include "base/build_constants.h"

int main() {
  std::printf("tiny stub: blocks=%d size=%d name=", int(build_constants.expected_block_count),
              int(build_constants.expected_file_size));
  for (int i = 0; i < NAME_FIELD_UNITS && build_constants.display_name[i] != 0; ++i)
    std::putchar(build_constants.display_name[i] < 0x80 ? char(build_constants.display_name[i]) : '?');
  std::putchar('\n');
  return 0;
}
