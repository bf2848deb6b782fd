// An entry's name checked against its files, hashed as the packager
// hashed them when it named the entry.
#include "base/memory.h"
#include "base/platform.h"
#include "base/text.h"
#include "cache/cache.h"
#include "format/content_name.h"

namespace {

// The packager writes "/" between a tree's parts; the files carry the
// system's separator.
char16_t* packaged_path(const char16_t* name16) {
  char16_t* path = copy_text(name16);
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (path[i] == PATH_SEPARATOR) path[i] = u'/';
  }
  return path;
}

}  // namespace

bool entry_named_by(const char16_t* name16, const CacheFile* files, int32_t count, EntryContent kind) {
  if (kind == CONTENT_UNCHECKED) return true;
  Sha256 s;
  content_begin(&s, count);
  for (int32_t i = 0; i < count; ++i) {
    const CacheFile& f = files[i];
    if (kind == CONTENT_JARS) {
      content_add_jar(&s, f.name, f.bytes, f.size);
      continue;
    }
    char16_t* path = packaged_path(f.name);
    content_add_tree_file(&s, path, f.bytes, f.size, f.program, f.link);
    tracked_free(path, __LINE__);
  }
  return content_named(&s, name16);
}
