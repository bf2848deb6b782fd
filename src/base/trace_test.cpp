#include "base/trace.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/entries.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define getpid _getpid
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#define fileno _fileno
#else
#include <unistd.h>
#define O_BINARY 0
#endif

namespace {

int64_t fake_counter;
int64_t fake_frequency;
int32_t counter_reads;

int32_t HULL_STDCALL read_fake_counter(int64_t* value) {
  ++counter_reads;
  *value = fake_counter;
  return 1;
}

int32_t HULL_STDCALL read_fake_frequency(int64_t* value) {
  *value = fake_frequency;
  return 1;
}

// Runs `body` with standard output sent to a file in binary mode, as the
// entry function leaves it, and returns what it wrote.
template <typename Body>
std::string capture_stdout(Body body) {
  // One file per process: the test runner starts many test processes at once.
  std::string path = testing::TempDir() + "trace_capture_" + std::to_string(getpid()) + ".txt";
  fflush(stdout);
  int saved = dup(fileno(stdout));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
  dup2(fd, fileno(stdout));
  close(fd);
  body();
  fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  for (int c; f != nullptr && (c = fgetc(f)) != EOF;) out += char(c);
  if (f != nullptr) fclose(f);
  remove(path.c_str());
  return out;
}

class TraceTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_entries = system_entries;
    saved_flag = trace_flag;
    saved_start = trace_start;
    system_entries.query_counter = &read_fake_counter;
    system_entries.query_frequency = &read_fake_frequency;
    fake_counter = 0;
    fake_frequency = 1000000;
    counter_reads = 0;
    trace_start = 0;
    trace_flag = 1;
  }
  void TearDown() override {
    system_entries = saved_entries;
    trace_flag = saved_flag;
    trace_start = saved_start;
  }
  SystemEntries saved_entries;
  uint8_t saved_flag;
  int64_t saved_start;
};

TEST_F(TraceTest, FlagOffWritesNothingAndReadsNoCounter) {
  trace_flag = 0;
  std::string out = capture_stdout([] { trace("quiet %S %d", "text", 5); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(counter_reads, 0);
}

TEST_F(TraceTest, LineCarriesMessageAndElapsedMilliseconds) {
  trace_start = 1000000;
  fake_counter = 1000000 + 4321000;
  std::string out = capture_stdout([] {
    trace("plain");
    trace("%S=%d", "count", -12);
    trace("wide %s and %S", u"text", "narrow");
  });
  EXPECT_EQ(out,
            "!plain [4321]\r\n"
            "!count=-12 [4321]\r\n"
            "!wide text and narrow [4321]\r\n");
}

TEST_F(TraceTest, LongMessageIsCutAndLineStillEnds) {
  std::string long_text(5000, 'x');
  fake_counter = 7000;
  std::string out = capture_stdout([&] { trace("%S", long_text.c_str()); });
  const std::string tail = " [7]\r\n";
  ASSERT_GT(out.size(), tail.size() + 1);
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  std::string message = out.substr(1, out.size() - 1 - tail.size());
  EXPECT_EQ(out[0], '!');
  EXPECT_GE(message.size(), 1000u);
  EXPECT_LE(message.size(), 1024u);
  EXPECT_EQ(message, std::string(message.size(), 'x'));
}

TEST_F(TraceTest, UnboundCounterGivesZeroTime) {
  system_entries.query_counter = nullptr;
  system_entries.query_frequency = nullptr;
  EXPECT_EQ(counter_now(), 0);
  EXPECT_EQ(counter_frequency(), 0);
  EXPECT_EQ(capture_stdout([] { trace("early"); }), "!early [0]\r\n");
}

#if defined(_WIN32)
// Against the real counter, bound at start-up.
TEST_F(TraceTest, SuccessiveLinesNeverGoBackInTime) {
  system_entries = saved_entries;
  trace_start = counter_now();
  std::string out = capture_stdout([] {
    for (int32_t i = 0; i < 100; ++i) trace("line %d", i);
  });
  int64_t last = 0;
  int32_t lines = 0;
  for (size_t at = out.find('['); at != std::string::npos; at = out.find('[', at + 1)) {
    int64_t ms = strtoll(out.c_str() + at + 1, nullptr, 10);
    EXPECT_GE(ms, last);
    last = ms;
    ++lines;
  }
  EXPECT_EQ(lines, 100);
  EXPECT_LT(last, 60000);
}
#endif

}  // namespace
