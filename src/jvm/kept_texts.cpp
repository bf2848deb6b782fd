#include "jvm/kept_texts.h"

#include <cstdint>

#include "base/stored.h"
#include "jvm/java_names.h"

char* kept_texts[KEPT_TEXT_COUNT];

void unscramble_kept_texts() {
  const char* stored[KEPT_TEXT_COUNT] = {
      java_names::loader_class.bytes,   java_names::argument_class.bytes,
      java_names::registry_class.bytes, java_names::entry_method.bytes,
      java_names::loader_method.bytes,  java_names::registry_constructor.bytes,
      java_names::registry_method.bytes,
  };
  for (int32_t i = 0; i < KEPT_TEXT_COUNT; ++i) kept_texts[i] = unscramble_text(stored[i]);
}

namespace {

// Right after the system entries are bound (priority 101), before any code
// of the launch runs; whoever uses the texts pulls this file into the link.
__attribute__((constructor(102))) void keep_texts() { unscramble_kept_texts(); }

}  // namespace
