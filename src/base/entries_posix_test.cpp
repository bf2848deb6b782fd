// The Linux entry table as the start-up initializer binds it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "base/entries.h"

namespace {

TEST(PosixStartUp, BindsEveryEntryAndBindsAlikeAgain) {
  for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i) EXPECT_NE(*system_entry_slot(i), nullptr) << i;
  EXPECT_TRUE(check_system_entries());
  SystemEntries before = system_entries;
  bind_system_entries();
  EXPECT_EQ(memcmp(&before, &system_entries, sizeof(before)), 0);
}

std::atomic<int32_t> seen{0};

uint32_t thread_routine(void* argument) {
  seen = *static_cast<int32_t*>(argument);
  return 0;
}

TEST(PosixStartUp, StartedThreadRunsTheRoutineWithItsArgument) {
  static int32_t argument = 42;
  seen = 0;
  ASSERT_NE(start_thread(&thread_routine, &argument), nullptr);
  for (int32_t i = 0; i < 10000 && seen == 0; ++i) sleep_ms(1);
  EXPECT_EQ(seen, 42);
  // Nothing to set on Linux, and nothing breaks.
  set_dll_directory(u"/tmp");
  set_dll_directory(nullptr);
}

}  // namespace
