// The Linux system call layer against the real system.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"

namespace {

std::u16string own(char16_t* text16) {
  std::u16string s = text16 ? text16 : u"<none>";
  tracked_free(text16, __LINE__);
  return s;
}

std::u16string units(const std::string& bytes) {
  return own(utf16_text(bytes.c_str()));
}

TEST(PosixSyscalls, ModulePathIsTheRunningImage) {
  char real[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  EXPECT_EQ(own(module_path(nullptr)), units(real));
}

// The command line is split by the launcher's own rules: a quoted argument
// keeps its blanks and quotes, and the child's exit code comes back.
TEST(PosixSyscalls, StartProcessSplitsAsTheLauncherDoes) {
  Handle child = start_process(u"\"/bin/sh\" -c \"test \\\"$0\\\" = 'a b' && exit 7\" \"a b\"");
  ASSERT_NE(child, nullptr);
  int status = 0;
  ASSERT_EQ(waitpid(pid_t(reinterpret_cast<intptr_t>(child)), &status, 0), pid_t(reinterpret_cast<intptr_t>(child)));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(start_process(u"/no/such/program"), nullptr);
}

TEST(PosixSyscalls, TextsForTheVmAreUtf8AndNeverLossy) {
  bool lossy = true;
  char* text = code_page_text(u"-Dp=/home/\u0416/\u20AC", &lossy);
  EXPECT_STREQ(text, "-Dp=/home/\xD0\x96/\xE2\x82\xAC");
  EXPECT_FALSE(lossy);
  tracked_free(text, __LINE__);
  EXPECT_EQ(short_path(u"/tmp"), nullptr);
}

}  // namespace
