// Test helper: the least that hullpack takes as a stub, the build
// constants, in a 64-bit Windows program (PE32+), with a resource section
// of its own in the middle of the image, as a resource compiler leaves it.
// It prints what the packager wrote into the constants and its own
// resource, so a run shows that the image still loads, that its constants
// were found and that its resource was kept when others were added.
#include <windows.h>

#include <cstdio>

#include "format/build_constants.h"

int main() {
  std::printf("tiny stub: blocks=%d size=%d name=", int(build_constants.expected_block_count),
              int(build_constants.expected_file_size));
  for (int i = 0; i < NAME_FIELD_UNITS && build_constants.display_name[i] != 0; ++i)
    std::putchar(build_constants.display_name[i] < 0x80 ? char(build_constants.display_name[i]) : '?');
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10));  // RCDATA
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  std::printf(" resource=%s\n", loaded ? static_cast<const char*>(LockResource(loaded)) : "(none)");
  return 0;
}
