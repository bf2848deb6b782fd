// The base directory and the ResourceDir on Linux.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/run_dir.h"

namespace {

std::string own8(char16_t* text16) {
  if (text16 == nullptr) return "<none>";
  char* text8 = utf8_text(text16);
  std::string s = text8;
  tracked_free(text8, __LINE__);
  tracked_free(text16, __LINE__);
  return s;
}

void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

// The variables are the process's: each test puts back what it found.
class PosixRunDir : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* v = getenv(names[i]);
      had[i] = v != nullptr;
      if (v) saved[i] = v;
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hull-rundir-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    work = buffer.data();
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) set_or_unset(names[i], had[i] ? saved[i].c_str() : nullptr);
    system(("rm -rf '" + work + "'").c_str());
  }
  const char* names[3] = {"XDG_CACHE_HOME", "HOME", "TMPDIR"};
  std::string saved[3];
  bool had[3] = {};
  std::string work;
};

// The cache directory, else the home's .cache; a relative value is no
// cache directory at all.
TEST_F(PosixRunDir, BaseIsADotDirectoryInTheUsersCache) {
  const struct {
    const char* cache;
    const char* home;
    std::string base;
  } cases[] = {
      {"/c", "/h", "/c/.hull-runs"},
      {"/c/", "/h", "/c/.hull-runs"},
      {"relative", "/h", "/h/.cache/.hull-runs"},
      {"", "/h", "/h/.cache/.hull-runs"},
      {nullptr, "/h", "/h/.cache/.hull-runs"},
      {nullptr, "h", "<none>"},
      {nullptr, nullptr, "<none>"},
  };
  for (const auto& c : cases) {
    set_or_unset("XDG_CACHE_HOME", c.cache);
    set_or_unset("HOME", c.home);
    EXPECT_EQ(own8(base_directory()), c.base) << (c.cache ? c.cache : "unset") << " " << (c.home ? c.home : "unset");
  }
}

// Made by the first run, the user's own; a cache that cannot hold it sends
// the run to the temporary directory.
TEST_F(PosixRunDir, ResourceDirIsTheUsersOwn) {
  setenv("XDG_CACHE_HOME", work.c_str(), 1);
  std::string dir = own8(make_resource_dir(u"r1-2"));
  EXPECT_EQ(dir, work + "/.hull-runs/r1-2");
  struct stat s;
  ASSERT_EQ(stat((work + "/.hull-runs").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(dir.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);

  setenv("XDG_CACHE_HOME", (work + "/missing/cache").c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  EXPECT_EQ(own8(make_resource_dir(u"r3-4")), work + "/r3-4");
}

}  // namespace
