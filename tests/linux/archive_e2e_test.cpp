// Start-up archives under real runs of the Linux launcher: made by the
// first run on a runtime that makes them (on 25 and later recorded by it
// and assembled by the detached copy it starts), used by the next;
// whatever lies in the archive's place (cut short, overwritten, another
// runtime's, half written) the run prints and ends as java does, and on 17
// the VM never hears of them. The newest runtime of feature 19 or later
// under /usr/lib/jvm is the one tried; without one those rows are skipped,
// and without one of 25 or later those of the ahead-of-time cache.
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
           " --set startup.archive=off >>pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " +
           quote(HULL_NATIVE_PATH) + " --out dyn --name Dynamic --jar " + one +
           " --set startup.archive=dynamic >>pack.txt 2>&1") != 0)
      work.clear();
    if (!home.empty() && !work.empty()) {
      sh(quote(home + "/bin/java") + " -cp " + one + " eq3.Main >java.out 2>java.err; echo $? >java.code");
      // A configuration of the VM's own recording, for the rows that put one in place.
      sh(quote(home + "/bin/java") + " -XX:AOTMode=record -XX:AOTConfiguration=recorded.aotconf -Xlog:disable -cp " +
         one + " eq3.Main >/dev/null 2>&1");
      aot = sh("test -s recorded.aotconf") == 0;
    }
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
  void need_aot_runtime() {
    if (home.empty() || !aot) GTEST_SKIP() << "no runtime of feature 25 or later under /usr/lib/jvm";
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
  // Until the detached copies are done: no configuration in the entry and
  // no temporary directory left (two minutes at most).
  static void wait_for_assembly() {
    sh("i=0; while { ls cache/hull/archive-*/archive.aotconf || ls -d cache/hull/.tmp-*; } >/dev/null 2>&1 && "
       "[ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done");
  }
  // The archive's entry, as "archive-<hex>", or empty.
  static std::string archive_entry() {
    sh("ls -A cache/hull | grep '^archive-' >names.txt");
    std::string names = read_text(work + "/names.txt");
    return names.size() >= 40 ? names.substr(0, 40) : "";
  }

  static std::string work;
  static std::string home;
  static bool aot;
};

std::string Archive::work;
std::string Archive::home;
bool Archive::aot;

// Each damage in the dynamic archive's place: the run goes on as java
// does, the VM writes a new archive, which the next run maps.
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
    std::string first = traced_run(c.what, "./dyn");
    EXPECT_NE(first.find("!start-up archive: the VM writes "), std::string::npos) << first;
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    std::string next = traced_run(c.what, "./dyn");
    EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + entry + "/archive.jsa"), std::string::npos)
        << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
  }
}

// The ahead-of-time cache the same way, and its configuration: whatever
// lies in the entry, the run prints and ends as java does (the recording
// VM's own line is not printed), and either records anew, after which the
// detached copy assembles a cache the next run maps, or, while a
// configuration recorded within the hour is being assembled, goes without.
TEST_F(Archive, WhateverLiesInTheAheadOfTimeCachesPlaceTheRunStartsAsJavaDoes) {
  need_aot_runtime();
  const std::string recorded = "cp ../../../recorded.aotconf archive.aotconf && "
                               "printf '%s archive.aotconf\\n' $(stat -c %s archive.aotconf) >.hull-entry";
  const struct {
    const char* what;
    std::string damage;  // run in the entry's directory
    bool records;        // else it waits for the assembly under way
  } cases[] = {
      {"none yet", "", true},
      {"cut short", "head -c 100000 archive.aot >cut && mv cut archive.aot", true},
      {"empty", ": >archive.aot", true},
      {"overwritten, its size kept", "s=$(stat -c %s archive.aot); head -c $s /dev/urandom >x && mv x archive.aot", true},
      {"a dynamic archive (17's)", "rm archive.aot && '" JAVA_HOME_PATH "/bin/java' -XX:ArchiveClassesAtExit=archive.aot "
                                   "-cp '" THREE_JARS_DIR "/one.jar' eq3.Main >/dev/null 2>&1",
       true},
      {"its record gone", "rm .hull-entry", true},
      {"a link in its place", "mv archive.aot real.aot && ln -s real.aot archive.aot", true},
      {"a configuration being assembled", "rm -f archive.aot && " + recorded, false},
      {"a configuration of two hours ago", "rm -f archive.aot && " + recorded + " && touch -d '2 hours ago' archive.aotconf",
       true},
      {"a configuration cut short", "rm -f archive.aot && " + recorded + " && head -c 1000 archive.aotconf >c && mv c archive.aotconf",
       true},
      {"a foreign file as configuration",
       "rm -f archive.aot && " + recorded + " && s=$(stat -c %s archive.aotconf) && head -c $s /dev/urandom >x && mv x archive.aotconf",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string entry = archive_entry();
    if (!c.damage.empty()) {
      ASSERT_FALSE(entry.empty());
      ASSERT_EQ(sh("cd cache/hull/" + entry + " && " + c.damage), 0);
    }
    std::string first = traced_run(c.what);
    EXPECT_NE(first.find(c.records ? "!start-up archive: the VM records "
                                    : "!start-up archive: none (its ahead-of-time cache is being assembled)"),
              std::string::npos)
        << first;
    if (!c.records) continue;
    EXPECT_NE(first.find("!start-up archive: assembly started"), std::string::npos) << first;
    wait_for_assembly();
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    std::string next = traced_run(c.what);
    EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + entry + "/archive.aot"), std::string::npos)
        << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
  }
}

// The user's run ends before the copy has assembled the cache: a reader of
// its output is not kept waiting, and the entry still holds the configuration.
TEST_F(Archive, TheFirstRunDoesNotWaitForTheAssembly) {
  need_aot_runtime();
  EXPECT_EQ(sh("./app" + jvm() + " 2>&1 | cat >piped.out"), 0);
  EXPECT_EQ(read_text(work + "/piped.out"), read_text(work + "/java.out"));
  EXPECT_EQ(sh("ls cache/hull/archive-*/archive.aotconf >/dev/null 2>&1"), 0);
  wait_for_assembly();
  EXPECT_EQ(sh("ls cache/hull/archive-*/archive.aot >/dev/null 2>&1"), 0);
}

// Two first runs at once both run as java does and leave one archive, which
// the next run maps.
TEST_F(Archive, TwoFirstRunsAtOnceLeaveOneSoundArchive) {
  need_new_runtime();
  for (const char* program : {"./dyn", "./app"}) {
    SCOPED_TRACE(program);
    sh("rm -rf cache/hull");
    const std::string run = std::string(program) + jvm();
    EXPECT_EQ(sh(run + " >a.out 2>&1 & " + run + " >b.out 2>&1; r=$?; wait $!; s=$?; "
                 "[ $r = $(cat java.code) ] && [ $s = $(cat java.code) ]"),
              0);
    EXPECT_EQ(read_text(work + "/a.out"), read_text(work + "/java.out"));
    EXPECT_EQ(read_text(work + "/b.out"), read_text(work + "/java.out"));
    wait_for_assembly();
    EXPECT_EQ(sh("ls -A cache/hull | grep -c '^archive-' | grep -qx 1"), 0);
    EXPECT_EQ(root_leftovers(), "");
    std::string next = traced_run("after the race", program);
    EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + archive_entry()), std::string::npos) << next;
  }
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
  wait_for_assembly();
  EXPECT_EQ(sh("./demo" + jvm() + " --hull-trace a b >demo.out 2>demo.err"), 2) << read_text(work + "/demo.err");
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
