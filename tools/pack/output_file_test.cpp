#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "failure.h"
#include "format/little_endian.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

// Headers are patched after their payloads, by then in a buffer still
// filling, in one the thread was given, or across the two: a placeholder
// just below each power of two up to 1 MiB lies across a buffer's start
// for any buffer size of a power of two, while the buffer after it fills.
// The checksum sums each patched byte once, with its final value.
TEST(OutputTest, PatchesLandOverTheirPlaceholders) {
  const fs::path dir = make_temp_dir("output_test");
  const std::string path = (dir / "out.exe").string();
  // Where the placeholders go, written as zeros.
  std::vector<int64_t> patches;
  for (int64_t edge = 1 << 10; edge <= 1 << 20; edge *= 2) patches.insert(patches.end(), {edge - 16, edge / 2 + 64});
  patches.push_back((1 << 20) + 64);
  auto placeholder = [&](int64_t at) {
    for (int64_t p : patches) {
      if (at >= p && at < p + 32) return true;
    }
    return false;
  };
  Bytes want;
  uint32_t checksum = 0;
  {
    Output out(check_output(path), path);
    out.sum_pe_checksum();
    auto put = [&](size_t n) {
      Bytes bytes(n);
      for (size_t i = 0; i < n; ++i) {
        const int64_t at = int64_t(want.size() + i);
        bytes[i] = at < 4 || placeholder(at) ? 0 : uint8_t(at * 7 + 1);
      }
      out.write(bytes.data(), n);
      want.insert(want.end(), bytes.begin(), bytes.end());
    };
    auto patch = [&](int64_t at) {
      uint8_t header[32];
      for (size_t i = 0; i < sizeof header; ++i) header[i] = uint8_t(at + 3 * i + 1);
      out.patch(at, header, sizeof header);
      std::copy(header, header + sizeof header, want.begin() + at);
    };
    put(4);  // the checksum's field
    for (size_t k = 0; k + 1 < patches.size(); k += 2) {
      put(static_cast<size_t>(patches[k] + 116) - want.size());
      patch(patches[k]);
      patch(patches[k + 1]);
    }
    put(3 * (1 << 20) / 2);
    patch(patches.back());
    EXPECT_EQ(out.position(), int64_t(want.size()));
    out.put_pe_checksum(0);
    PeChecksum sum;
    pe_checksum_add(sum, want.data(), want.size(), 0);
    checksum = pe_checksum_finish(sum, int64_t(want.size()));
    out.commit(0644);
  }
  write_le32(want.data(), checksum);
  const Bytes got = read_file(path);
  ASSERT_EQ(got.size(), want.size());
  size_t first = 0;
  while (first < got.size() && got[first] == want[first]) ++first;
  EXPECT_EQ(first, got.size()) << "the first byte that differs";
  fs::remove_all(dir);
}

// A write that fails on the thread is the packager's failure, and the
// temporary file goes: here a file size limit, its signal ignored, so that
// the write fails with EFBIG.
TEST(OutputTest, AFailedWriteFailsAndLeavesNothing) {
  const fs::path dir = make_temp_dir("output_test");
  const std::string path = (dir / "out.exe").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      Output out(check_output(path), path);
      Bytes bytes(1 << 16, 0x5A);
      for (int i = 0; i < 64; ++i) out.write(bytes.data(), bytes.size());
      out.commit(0644);
    } catch (const Failure& f) {
      code = std::string(f.what()).find("cannot write") != std::string::npos ? f.code : 1;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EXIT_WRITE);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
