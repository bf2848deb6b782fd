// The stack the options ask for the VM's main thread, read as java reads -Xss.
#include "jvm/stack_size.h"

#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "base/text.h"

namespace {

TEST(StackSize, TheLastSizeTheOptionsAskForCounts) {
  const int64_t K = 1024, M = K * K;
  const struct {
    const char* options;
    int64_t bytes;
  } cases[] = {
      {"", 0},
      {"-Xmx512m -Dx=-Xss4m", 0},
      {"-Xss256k", 256 * K},
      {"-Xss4m", 4 * M},
      {"-Xss4M", 4 * M},
      {"-Xss1g", 1024 * M},
      {"-Xss1T", 1024 * 1024 * M},
      {"-Xss300000", 300000},
      {"-Xss4m -Xss512m", 512 * M},
      {"-Xss4m -Xss0", 0},
      {"-XX:ThreadStackSize=2048", 2 * M},
      {"-Xss4m -XX:ThreadStackSize=2048", 2 * M},
      {"-XX:ThreadStackSize=2048 -Xss8m", 8 * M},
      // What java's launcher does not read as a size leaves the last one.
      {"-Xss4m -Xss4mb", 4 * M},
      {"-Xss4m -Xssk", 4 * M},
      {"-Xss4m -Xss", 4 * M},
      {"-Xss4m -Xss99999999999999999999", 4 * M},
      {"-Xss4m -Xss9999999999t", 4 * M},
      {"\"-Xss2m\"", 2 * M},
  };
  for (const auto& c : cases) {
    char16_t* options = utf16_text(c.options);
    EXPECT_EQ(asked_stack_bytes(options), c.bytes) << c.options;
    tracked_free(options, __LINE__);
  }
  EXPECT_EQ(asked_stack_bytes(nullptr), 0);
}

}  // namespace
