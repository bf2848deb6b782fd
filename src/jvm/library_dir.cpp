// Pure text work, apart from the library's loading: the host tests reach it.
#include "jvm/vm_create.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "jvm/jvm_texts.h"

// Finds the runtime's home as the part of the path before the last marker; the caller frees the
// result.
char16_t* library_dir(const char16_t* jvm_path16) {
  char16_t* p = replace_unit(jvm_path16, ALTERNATE_PATH_SEPARATOR, PATH_SEPARATOR);
  // Lowering keeps the length, so an index found here also fits p, which keeps its case.
  char16_t* lower = copy_text(p);
  for (char16_t* c = lower; PATHS_IGNORE_CASE && *c; ++c)
    if (*c >= u'A' && *c <= u'Z') *c = char16_t(*c + (u'a' - u'A'));
  char16_t* marker = unscramble_text16(platform_texts::library_marker.bytes);
  int32_t at = find_last_16(lower, marker);
  tracked_free(marker, __LINE__);
  tracked_free(lower, __LINE__);
  // A marker at index 0, as in "/lib/server/libjvm.so", would leave an empty home.
  if (at < 1) {
    tracked_free(p, __LINE__);
    return nullptr;
  }
  p[at] = 0;
  return p;
}
