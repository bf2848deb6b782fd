#include "base/memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/entries.h"

#ifdef _WIN32
#include <io.h>
#define dup2 _dup2
#else
#include <unistd.h>
#endif

namespace {

std::string free_output(void* p, int32_t line) {
  testing::internal::CaptureStdout();
  tracked_free(p, line);
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(TrackedFree, NullPrintsNothing) {
  int32_t before = live_bytes.load();
  EXPECT_EQ("", free_output(nullptr, 42));
  EXPECT_EQ(before, live_bytes.load());
}

// Pointers whose header fails one of the two checks: no tag, the tag with a
// self pointer to some other place, and a pointer into a block's middle.
TEST(TrackedFree, ForeignPointersAreReportedAndLeftAlone) {
  alignas(16) unsigned char zeros[64] = {};
  alignas(16) unsigned char copied[64];
  memset(copied, 0xA5, sizeof(copied));
  unsigned char* real = static_cast<unsigned char*>(tracked_alloc(32));
  // A header copied from a real block: right tag, but self names `real`.
  memcpy(copied + 32 - sizeof(TrackedBlock), real - sizeof(TrackedBlock), sizeof(TrackedBlock));
  struct Case {
    const char* what;
    unsigned char* area;
    int32_t area_size;
    int32_t offset;
  } cases[] = {
      {"zero header", zeros, 64, 32},
      {"tag, foreign self", copied, 64, 32},
      {"inside a block", real - sizeof(TrackedBlock), int32_t(sizeof(TrackedBlock)) + 32,
       int32_t(sizeof(TrackedBlock)) + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char before[64 + sizeof(TrackedBlock)];
    memcpy(before, c.area, c.area_size);
    int32_t live = live_bytes.load();
    std::string out = free_output(c.area + c.offset, 42);
    EXPECT_EQ("?free() 42\r\n", out);
    EXPECT_EQ(0, memcmp(before, c.area, c.area_size));
    EXPECT_EQ(live, live_bytes.load());
  }
  tracked_free(real, __LINE__);
}

TEST(TrackedAlloc, LiveBytesFollowAllocAndFree) {
  int32_t start = live_bytes.load();
  void* empty = tracked_alloc(0);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ("", free_output(empty, 1));
  EXPECT_EQ(start, live_bytes.load());

  void* ten = tracked_alloc(10);
  void* six = tracked_alloc(6);
  EXPECT_EQ(start + 16, live_bytes.load());
  EXPECT_EQ("", free_output(six, 2));
  EXPECT_EQ(start + 10, live_bytes.load());
  tracked_free(ten, __LINE__);
  EXPECT_EQ(start, live_bytes.load());
}

TEST(TrackedAlloc, PayloadIsZeroFilled) {
  unsigned char* p = static_cast<unsigned char*>(tracked_alloc(1000));
  int32_t nonzero = 0;
  for (int32_t i = 0; i < 1000; ++i) nonzero += p[i] != 0;
  EXPECT_EQ(0, nonzero);
  tracked_free(p, __LINE__);
}

// The layout other code relies on: on the 32-bit target four little-endian
// 32-bit words; on a 64-bit one the pointer takes 8 bytes and the header,
// padded to the pointer's alignment, 24.
TEST(TrackedAlloc, HeaderBytesOnTheTarget) {
  constexpr size_t pointer = sizeof(void*);
  constexpr size_t header = pointer == 4 ? 16 : 24;
  static_assert(sizeof(TrackedBlock) == header, "the header's size");
  unsigned char* p = static_cast<unsigned char*>(tracked_alloc(300));
  const unsigned char* h = p - header;
  uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(p));
  std::vector<unsigned char> expected = {0, 0, 0, 0, 0x4B, 0x43, 0x55, 0x44};
  for (size_t i = 0; i < pointer; ++i) expected.push_back(uint8_t(address >> (8 * i)));
  for (unsigned char b : {0x2C, 0x01, 0, 0}) expected.push_back(b);
  // What follows on 64 bits is padding, with no value of its own.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], h[i]) << "header byte " << i;
  tracked_free(p, __LINE__);
}

// Start offsets 0..3 catch a word loop that ignores alignment or the tail.
TEST(Wipe, ClearsExactlyTheRange) {
  for (int32_t offset = 0; offset < 4; ++offset) {
    for (int32_t n = -1; n <= 13; ++n) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", n " << n);
      alignas(4) unsigned char area[24];
      memset(area, 0xEE, sizeof(area));
      wipe(area + offset, n);
      for (int32_t i = 0; i < 24; ++i) {
        bool inside = i >= offset && i < offset + n;
        EXPECT_EQ(inside ? 0 : 0xEE, area[i]) << "byte " << i;
      }
    }
  }
}

TEST(CopyBytes, CopiesExactlyTheRange) {
  const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int32_t n = -1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    unsigned char area[10];
    memset(area, 0xEE, sizeof(area));
    copy_bytes(area + 1, source, n);
    EXPECT_EQ(0xEE, area[0]);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(i < n ? source[i] : 0xEE, area[i + 1]);
  }
}

#ifdef GTEST_HAS_DEATH_TEST
// The message goes to standard output; the child points it at standard
// error so the death test can read it. A POSIX exit status keeps only the
// low 8 bits of the code, Windows the whole code.
#ifdef _WIN32
constexpr int EXPECTED_EXIT = OUT_OF_MEMORY_EXIT;
#else
constexpr int EXPECTED_EXIT = OUT_OF_MEMORY_EXIT & 0xFF;
#endif

void exhaust(int32_t n) {
  fflush(stdout);
  dup2(2, 1);
  tracked_alloc(n);
}

TEST(TrackedAllocDeathTest, ExhaustionEndsWithTheNumberedMessage) {
  for (int32_t n : {-1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_EXIT(exhaust(n), testing::ExitedWithCode(EXPECTED_EXIT),
                "^998 Out of memory");
  }
}

// An exit under way on another thread holds the exit lock: running out of
// memory waits behind it instead of ending the process with its own code.
TEST(TrackedAllocDeathTest, ExhaustionWaitsForAnExitUnderWay) {
  EXPECT_EXIT(
      {
        enter_exit_lock();
        std::thread([] { tracked_alloc(-1); }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        exit(7);
      },
      testing::ExitedWithCode(7), "");
}
#endif

}  // namespace
