// Start-up archives under real runs of the Linux launcher: made by the
// first run on a runtime that makes them, used by the next; whatever lies
// in the archive's place (cut short, overwritten, another runtime's, half
// written) the run prints and ends as java does, and on 17 the VM never
// hears of them. The newest runtime of feature 19 or later under
// /usr/lib/jvm is the one tried; without one those rows are skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_test_support.h"
#include "support/temp_dir.h"

namespace {

class Archive : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-archive-e2e");
    if (work.empty()) return;
    // The newest home whose release names feature 19 or later.
    sh("for r in /usr/lib/jvm/*/release; do v=$(sed -n 's/^JAVA_VERSION=\"\\([0-9]*\\).*/\\1/p' \"$r\"); "
       "[ -n \"$v\" ] && [ \"$v\" -ge 19 ] && [ -f \"${r%/release}/lib/server/libjvm.so\" ] && "
       "echo \"$v ${r%/release}\"; done | sort -n | tail -1 | cut -d' ' -f2 >home.txt");
    home = read_text(work + "/home.txt");
    while (!home.empty() && home.back() == '\n') home.pop_back();
    const std::string one = quote(std::string(THREE_JARS_DIR) + "/one.jar");
    if (sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out app --name Archived --jar " + one +
           " >pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) +
           " --out demo --name Demo --classes " + quote(DEMO_CLASSES) + " --main-class demo.Main >>pack.txt 2>&1 && " +
           quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out off --name Off --jar " + one +
           " --set startup.archive=off >>pack.txt 2>&1") != 0)
      work.clear();
    if (!home.empty() && !work.empty())
      sh(quote(home + "/bin/java") + " -cp " + one + " eq3.Main >java.out 2>java.err; echo $? >java.code");
  }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  void SetUp() override {
    ASSERT_FALSE(work.empty()) << "the fixture could not be made";
    system(("rm -rf " + quote(work + "/cache")).c_str());
    mkdir((work + "/cache").c_str(), 0700);
  }
  void need_new_runtime() {
    if (home.empty()) GTEST_SKIP() << "no runtime of feature 19 or later under /usr/lib/jvm";
  }

  static int sh(const std::string& command) {
    std::string full = "cd " + quote(work) + " && env XDG_CACHE_HOME=" + quote(work + "/cache") + " sh -c " +
                       quote(command);
    int status = system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string jvm() { return " --hull-jvm=" + quote(home + "/lib/server/libjvm.so"); }
  // One traced run of the jar package; it must print and end as java did.
  static std::string traced_run(const std::string& what, const std::string& program = "./app") {
    int code = sh(program + jvm() + " --hull-trace >run.out 2>run.err");
    EXPECT_EQ(std::to_string(code) + "\n", read_text(work + "/java.code")) << what << read_text(work + "/run.err");
    std::string out = read_text(work + "/run.out"), plain;
    // The trace's lines begin with '!'; the rest is the application's.
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (out[at] != '!') plain += out.substr(at, end + 1 - at);
    }
    EXPECT_EQ(plain, read_text(work + "/java.out")) << what;
    EXPECT_EQ(read_text(work + "/run.err"), read_text(work + "/java.err")) << what;
    return out;
  }
  // The temporary and aside directories left in the root.
  static std::string root_leftovers() {
    sh("ls -A cache/hull | grep '^[.]' >left.txt");
    return read_text(work + "/left.txt");
  }
  // The archive's entry, as "archive-<hex>", or empty.
  static std::string archive_entry() {
    sh("ls -A cache/hull | grep '^archive-' >names.txt");
    std::string names = read_text(work + "/names.txt");
    return names.size() >= 40 ? names.substr(0, 40) : "";
  }

  static std::string work;
  static std::string home;
};

std::string Archive::work;
std::string Archive::home;

// Each damage in the archive's place: the run goes on as java does, the VM
// writes a new archive, which the next run maps.
TEST_F(Archive, WhateverLiesInItsPlaceTheRunStartsAndANewOneIsMade) {
  need_new_runtime();
  const struct {
    const char* what;
    const char* damage;  // run in the entry's directory
  } cases[] = {
      {"none yet", ""},
      {"cut short", "head -c 100000 archive.jsa >cut && mv cut archive.jsa"},
      {"empty", ": >archive.jsa"},
      {"overwritten, its size kept", "s=$(stat -c %s archive.jsa); head -c $s /dev/urandom >x && mv x archive.jsa"},
      {"another runtime's (17)", "rm archive.jsa && '" JAVA_HOME_PATH "/bin/java' -XX:ArchiveClassesAtExit=archive.jsa -cp '"
                                     THREE_JARS_DIR "/one.jar' eq3.Main >/dev/null 2>&1"},
      {"its record gone", "rm .hull-entry"},
      {"a link in its place", "mv archive.jsa real.jsa && ln -s real.jsa archive.jsa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string entry = archive_entry();
    if (c.damage[0] != 0) {
      ASSERT_FALSE(entry.empty());
      ASSERT_EQ(sh("cd cache/hull/" + entry + " && " + c.damage), 0);
    }
    std::string first = traced_run(c.what);
    EXPECT_NE(first.find("!start-up archive: the VM writes "), std::string::npos) << first;
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    std::string next = traced_run(c.what);
    EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + entry + "/archive."), std::string::npos)
        << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
  }
}

// Two first runs at once both run as java does and leave one archive, which
// the next run maps.
TEST_F(Archive, TwoFirstRunsAtOnceLeaveOneSoundArchive) {
  need_new_runtime();
  EXPECT_EQ(sh("./app" + jvm() + " >a.out 2>&1 & ./app" + jvm() + " >b.out 2>&1; r=$?; wait $!; s=$?; "
               "[ $r = $(cat java.code) ] && [ $s = $(cat java.code) ]"),
            0);
  EXPECT_EQ(read_text(work + "/a.out"), read_text(work + "/java.out"));
  EXPECT_EQ(read_text(work + "/b.out"), read_text(work + "/java.out"));
  EXPECT_EQ(sh("ls -A cache/hull | grep -c '^archive-' | grep -qx 1"), 0);
  std::string next = traced_run("after the race");
  EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + archive_entry()), std::string::npos) << next;
}

// A package of classes carries its Java side as a jar of the cache: no
// directory on the class path, so the VM archives it, and the package ends
// with its own code (the demo's is its number of arguments).
TEST_F(Archive, AClassesPackageStartsWithItsArchiveAndEndsWithItsCode) {
  need_new_runtime();
  for (const char* args : {"a b", "a b c"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(sh("./demo" + jvm() + " --hull-trace " + args + " >demo.out 2>demo.err"), args[3] ? 3 : 2)
        << read_text(work + "/demo.err");
  }
  std::string out = read_text(work + "/demo.out");
  EXPECT_NE(out.find("!start-up archive: " + work + "/cache/hull/archive-"), std::string::npos) << out;
  EXPECT_EQ(read_text(work + "/demo.err"), "");
}

// Off by the switch, by the setting, and on 17: no option reaches the VM,
// no archive is made, and the trace says why.
TEST_F(Archive, TheSwitchTheSettingAndAnOlderRuntimeLeaveItOut) {
  const struct {
    const char* what;
    std::string command;
    bool needs_new;
    const char* says;
  } cases[] = {
      {"--hull-no-archive", "./app" + jvm() + " --hull-no-archive", true, "none (--hull-no-archive)"},
      {"startup.archive=off", "./off" + jvm(), true, "none (startup.archive)"},
      {"JDK 17", "./app --hull-jvm=" + quote(std::string(JAVA_HOME_PATH) + "/lib/server/libjvm.so"), false,
       "none (the runtime makes none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_new && home.empty()) continue;
    EXPECT_EQ(sh(c.command + " --hull-trace >off.out 2>off.err"), 0) << read_text(work + "/off.err");
    std::string out = read_text(work + "/off.out");
    EXPECT_NE(out.find("!start-up archive: " + std::string(c.says)), std::string::npos) << out;
    EXPECT_EQ(out.find("!launcher option="), std::string::npos) << out;
    EXPECT_EQ(archive_entry(), "");
  }
}

}  // namespace
