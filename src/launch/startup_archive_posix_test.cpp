// Which runtimes and class paths get a start-up archive.
#include "launch/startup_archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"

namespace {

TEST(StartupArchive, TheSchemeFollowsTheRuntimeAndTheSetting) {
  const struct {
    int32_t feature;
    const char16_t* setting;
    ArchiveScheme scheme;
  } cases[] = {
      {0, nullptr, ARCHIVE_NONE},          {16, nullptr, ARCHIVE_NONE},       {16, u"dynamic", ARCHIVE_NONE},
      {17, nullptr, ARCHIVE_STATIC},       {18, u"dynamic", ARCHIVE_DYNAMIC}, {19, nullptr, ARCHIVE_STATIC},
      {24, nullptr, ARCHIVE_STATIC},       {25, nullptr, ARCHIVE_STATIC},     {25, u"off", ARCHIVE_NONE},
      {25, u"aot", ARCHIVE_AOT},           {24, u"aot", ARCHIVE_STATIC},      {21, u"on", ARCHIVE_STATIC},
      {26, u"on", ARCHIVE_STATIC},         {26, u"dynamic", ARCHIVE_DYNAMIC}, {26, u"aot", ARCHIVE_AOT},
      {16, u"aot", ARCHIVE_NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(archive_scheme(c.feature, c.setting), c.scheme) << c.feature << " " << (c.setting ? utf8_text(c.setting) : "");
}

// A directory anywhere on the class path, or a file of the run's own
// directory, and there is no archive; a missing file is no directory.
TEST(StartupArchive, AClassPathOfLastingFilesAlone) {
  // A writable array, because mkdtemp replaces the six X in place.
  char pattern[] = "/tmp/hull-archive-cp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string d = pattern;
  mkdir((d + "/classes").c_str(), 0700);
  mkdir((d + "/r1-2").c_str(), 0700);
  for (const char* f : {"/a.jar", "/r1-2/b.jar"}) fclose(fopen((d + f).c_str(), "w"));
  // Empty elements pass: "a.jar::" splits into the jar and two empty ones. missing.jar is never
  // created, so it shows that existence is not required.
  const struct {
    std::string path;
    bool archivable;
  } cases[] = {
      {d + "/a.jar", true},
      {d + "/a.jar:" + d + "/missing.jar", true},
      {d + "/a.jar::", true},
      {d + "/a.jar:" + d + "/classes", false},
      {d + "/classes", false},
      {d + "/r1-2/b.jar:" + d + "/a.jar", false},
      {d + "/r1-20.jar:" + d + "/a.jar", true},
  };
  // Given without a trailing separator: r1-20.jar begins with this text too, but the unit after it
  // is '0', not a separator, so it counts as outside the run's directory.
  char16_t* run_dir = utf16_text((d + "/r1-2").c_str());
  for (const auto& c : cases) {
    char16_t* path = utf16_text(c.path.c_str());
    EXPECT_EQ(archivable_class_path(path, run_dir), c.archivable) << c.path;
    tracked_free(path, __LINE__);
  }
  tracked_free(run_dir, __LINE__);
  system(("rm -rf " + d).c_str());
}

TEST(StartupArchive, TheNameFollowsTheIdentity) {
  char16_t* a = archive_entry_name(u"one");
  char16_t* b = archive_entry_name(u"onf");
  char* name = utf8_text(a);
  // 8 units of "archive-" plus four zero-padded groups of 8 hex digits.
  EXPECT_EQ(std::string(name).size(), 40u);
  EXPECT_EQ(std::string(name).compare(0, 8, "archive-"), 0);
  tracked_free(name, __LINE__);
  // The identities differ in their last unit alone; multiplying by an odd constant modulo 2^64
  // keeps different sums different.
  EXPECT_FALSE(equals_16(a, b));
  tracked_free(a, __LINE__);
  tracked_free(b, __LINE__);
}

// A run that records for the ahead-of-time cache: the recording VM's own
// line is held back whether its newline comes with it or in a write of its
// own, and the application's lines pass; a VM that never ran (its creation
// failed) leaves no writing directory behind.
TEST(StartupArchive, TheRecordingVmsLineIsHeldBackAndAVmThatNeverRanLeavesNothing) {
  char pattern[] = "/tmp/hull-archive-record-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string d = pattern;
  ASSERT_EQ(system(("mkdir -p " + d + "/home/lib/server " + d + "/cache && echo 'JAVA_VERSION=\"25\"' >" + d +
                    "/home/release && : >" + d + "/home/lib/server/libjvm.so && : >" + d + "/a.jar").c_str()),
            0);
  const char* old = getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", (d + "/cache").c_str(), 1);
  char16_t* jvm = utf16_text((d + "/home/lib/server/libjvm.so").c_str());
  char16_t* class_path = utf16_text((d + "/a.jar").c_str());
  char16_t* run_dir = utf16_text((d + "/r1-2").c_str());
  plan_startup_archive("\nstartup.archive=aot\n", jvm, class_path, nullptr, run_dir);
  FILE* found = popen(("ls -d " + d + "/cache/hull/.tmp-*").c_str(), "r");
  char writing[4096] = {};
  ASSERT_NE(fgets(writing, sizeof writing, found), nullptr) << "no writing directory: no recording planned";
  pclose(found);
  std::string recorded = std::string(writing, strcspn(writing, "\n")) + "/archive.aotconf";
  const struct {
    std::string text;
    bool held;
  } writes[] = {
      {"AOTConfiguration recorded: " + recorded, true}, {"\n", true},
      {"AOTConfiguration recorded: " + recorded + "\n", true}, {"\n", false},
      {"the application's line\n", false},
  };
  for (const auto& w : writes)
    EXPECT_EQ(vm_archive_report(w.text.c_str(), int32_t(w.text.size())), w.held) << "[" << w.text << "]";
  publish_startup_archive();
  EXPECT_EQ(system(("test -z \"$(ls -A " + d + "/cache/hull)\"").c_str()), 0) << "a writing directory left";
  tracked_free(jvm, __LINE__);
  tracked_free(class_path, __LINE__);
  tracked_free(run_dir, __LINE__);
  if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
  system(("rm -rf " + d).c_str());
}

}  // namespace
