#include "jvm/kept_texts.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/stored.h"
#include "jvm/java_names.h"

namespace {

// The start-up initializer has run before any test: every kept text is its
// stored name, in table order.
TEST(KeptTexts, UnscrambledAtStartUpInTableOrder) {
  const char* stored[KEPT_TEXT_COUNT] = {
      java_names::loader_class.bytes,   java_names::argument_class.bytes,
      java_names::registry_class.bytes, java_names::entry_method.bytes,
      java_names::loader_method.bytes,  java_names::registry_constructor.bytes,
      java_names::registry_method.bytes,
  };
  for (int32_t i = 0; i < KEPT_TEXT_COUNT; ++i) {
    ASSERT_NE(kept_texts[i], nullptr) << "kept text " << i;
    EXPECT_STREQ(kept_texts[i], unscramble_text(stored[i])) << "kept text " << i;
  }
  // Names the Java side fixes, not ours to choose: the argument array holds
  // strings and the resource registry, so its element class is Object.
  EXPECT_STREQ(kept_texts[KEPT_ARGUMENT_CLASS], "java/lang/Object");
  EXPECT_STREQ(kept_texts[KEPT_REGISTRY_CONSTRUCTOR], "<init>");
}

}  // namespace
