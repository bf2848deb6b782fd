// The base directory and the ResourceDir on Linux.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/memory.h"
#include "support/temp_dir.h"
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
    work = hull_test::make_temp_dir("hull-rundir");
    ASSERT_FALSE(work.empty());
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

// Every path below `root` with its type and mode: what a run changed.
std::set<std::string> tree_of(const std::string& root) {
  std::set<std::string> seen;
  std::error_code e;
  for (auto it = std::filesystem::recursive_directory_iterator(root, e); !e && it != decltype(it)(); it.increment(e)) {
    struct stat s;
    if (lstat(it->path().c_str(), &s) == 0) seen.insert(it->path().string() + " " + std::to_string(s.st_mode));
  }
  return seen;
}

// The ResourceDir is always one the run made, in a base only the user can
// change: whatever stands at the predicted names, the run takes a fresh
// directory or stops with its message, and nothing else below the work
// directory changes but the directories it made on the way.
TEST_F(PosixRunDir, TheResourceDirIsAlwaysMadeAfresh) {
  const std::string home = work + "/home", temp = work + "/tmp", outside = work + "/outside";
  const std::string base = home + "/.cache/.hull-runs", fallback = temp + "/.hull-runs-" + std::to_string(geteuid());
  const struct Case {
    const char* what;
    const char* cache;   // XDG_CACHE_HOME
    bool with_base;      // the base is there before the run
    std::function<void()> plant;
    std::string dir;     // the ResourceDir expected, "" for none
    const char* error;   // the message's start when there is none
    std::vector<std::string> made;  // what else the run may make
  } cases[] = {
      {"no ~/.cache yet", nullptr, false, [] {}, base + "/r7-42", "", {home + "/.cache", base}},
      {"a relative cache directory", "cache", false, [] {}, base + "/r7-42", "", {home + "/.cache", base}},
      {"a directory at the name", nullptr, true, [&] { mkdir((base + "/r7-42").c_str(), 0700); }, base + "/r8-42", "", {}},
      {"a link at the name", nullptr, true, [&] { symlink(outside.c_str(), (base + "/r7-42").c_str()); }, base + "/r8-42",
       "", {}},
      {"a file at the name", nullptr, true, [&] { std::ofstream(base + "/r7-42") << "x"; }, base + "/r8-42", "", {}},
      {"a name taken twice", nullptr, true, [&] {
         mkdir((base + "/r7-42").c_str(), 0700);
         mkdir((base + "/r8-42").c_str(), 0700);
       }, base + "/r9-42", "", {}},
      {"every name taken", nullptr, true, [&] {
         mkdir(fallback.c_str(), 0700);
         for (const std::string& in : {base, fallback})
           for (int i = 0; i < RUN_NAME_TRIES; ++i) mkdir((in + "/r" + std::to_string(7 + i) + "-42").c_str(), 0700);
       }, "", "20 ", {}},
      {"a base others may write", nullptr, true, [&] { chmod(base.c_str(), 0777); }, fallback + "/r7-42", "", {fallback}},
      {"a base its group may write", nullptr, true, [&] { chmod(base.c_str(), 0770); }, fallback + "/r7-42", "", {fallback}},
      {"a base that is a link", nullptr, true, [&] {
         rmdir(base.c_str());
         symlink(outside.c_str(), base.c_str());
       }, fallback + "/r7-42", "", {fallback}},
      {"a world-writable fallback at the name", nullptr, true, [&] {
         rmdir(base.c_str());
         std::ofstream(base) << "no base";
         mkdir(fallback.c_str(), 0700);
         mkdir((fallback + "/r7-42").c_str(), 0777);
         chmod((fallback + "/r7-42").c_str(), 0777);
       }, fallback + "/r8-42", "", {}},
      {"a fallback open to others", nullptr, true, [&] {
         rmdir(base.c_str());
         std::ofstream(base) << "no base";
         mkdir(fallback.c_str(), 0755);
       }, "", "24 ", {}},
      {"a fallback that is a link", nullptr, true, [&] {
         rmdir(base.c_str());
         std::ofstream(base) << "no base";
         symlink(outside.c_str(), fallback.c_str());
       }, "", "24 ", {}},
  };
  for (const Case& c : cases) {
    system(("rm -rf '" + home + "' '" + temp + "' '" + outside + "'").c_str());
    mkdir(home.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    mkdir(outside.c_str(), 0700);
    std::ofstream(outside + "/keep") << "mine";
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
    set_or_unset("XDG_CACHE_HOME", c.cache);
    if (c.with_base) {
      system(("mkdir -p '" + base + "'").c_str());
      chmod((home + "/.cache").c_str(), 0700);
      chmod(base.c_str(), 0700);
    }
    c.plant();
    std::set<std::string> before = tree_of(work);
    RunDir r = make_resource_dir(u"r7-42");
    std::string dir = own8(r.dir), error = own8(r.error);
    EXPECT_EQ(r.dir ? dir : "", c.dir) << c.what << ": " << error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_FALSE(std::filesystem::exists("cache")) << c.what << ": a relative cache directory was used";
    if (!r.dir) continue;
    EXPECT_EQ(own8(r.name), dir.substr(dir.rfind('/') + 1)) << c.what;
    EXPECT_EQ(own8(r.identity), own8(dir_identity(utf16_text(dir.c_str())))) << c.what;
    EXPECT_EQ(r.in_base, dir.rfind(base, 0) == 0) << c.what;
    struct stat s;
    ASSERT_EQ(lstat(dir.c_str(), &s), 0) << c.what;
    EXPECT_EQ(s.st_mode & 0777, 0700u) << c.what;
    std::set<std::string> after = tree_of(work);
    for (std::string made : c.made) {
      ASSERT_EQ(lstat(made.c_str(), &s), 0) << c.what << ": " << made;
      EXPECT_EQ(s.st_mode & 0777, 0700u) << c.what << ": " << made;
      after.erase(made + " " + std::to_string(s.st_mode));
    }
    ASSERT_EQ(lstat(dir.c_str(), &s), 0);
    after.erase(dir + " " + std::to_string(s.st_mode));
    EXPECT_EQ(after, before) << c.what;
  }
}

// The RunName taken is the name of the directory; a name not of the form
// has no next one.
TEST(RunNames, NextSecondAndProcessId) {
  EXPECT_EQ(own8(next_run_name(u"r7-42")), "r8-42");
  EXPECT_EQ(own8(next_run_name(u"r65535-42")), "r0-42");
  EXPECT_EQ(own8(next_run_name(u"r7-")), "<none>");
  EXPECT_EQ(own8(next_run_name(u"r123456-42")), "<none>");
  EXPECT_EQ(run_name_process(u"r7-4294967295"), 4294967295u);
  EXPECT_EQ(run_name_process(u"r7-4294967296"), 0u);
  EXPECT_EQ(run_name_process(u"x7-42"), 0u);
}

}  // namespace
