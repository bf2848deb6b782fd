// Test equipment for tests/harness/wine-gtest.sh, never part of hull.exe: a
// GoogleTest program whose runs end badly in the ways a real test program
// can. Each ctest entry picks a few tests with --gtest_filter; they run in
// the order written here, so StartsAThread comes first, as the entry-table
// test does in hull_tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

DWORD WINAPI thread_routine(void* argument) {
  *static_cast<int*>(argument) = 42;
  return 0;
}

// A thread that has run is what makes Wine report a later crash as exit
// code 0.
TEST(EndsBadly, StartsAThread) {
  int seen = 0;
  HANDLE thread = CreateThread(nullptr, 0, &thread_routine, &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(seen, 42);
}

TEST(EndsBadly, Passes) { SUCCEED(); }

TEST(EndsBadly, WritesThroughNull) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

TEST(EndsBadly, Aborts) { std::abort(); }

// Leaves with success before GoogleTest has written its result.
TEST(EndsBadly, ExitsEarly) { std::exit(0); }

}  // namespace
