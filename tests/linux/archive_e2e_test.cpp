// Start-up archives under real runs of the Linux launcher: made by the
// first run on a runtime that makes them (on 25 and later recorded by it
// and assembled by the detached copy it starts), used by the next;
// whatever lies in the archive's place (cut short, overwritten, another
// runtime's, half written) the run prints and ends as java does. Every row
// runs on the default JDK (17) and again on the newest runtime of feature
// 19 or later under /usr/lib/jvm, skipped without one, and the rows of the
// ahead-of-time cache on that one alone when it is 25 or later; a runtime
// older than 17, or one without its own class-data archive, never hears of
// them.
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

class Archive : public testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-archive-e2e");
    if (work.empty()) return;
    // The newest home whose release names feature 19 or later.
    sh("for r in /usr/lib/jvm/*/release; do v=$(sed -n 's/^JAVA_VERSION=\"\\([0-9]*\\).*/\\1/p' \"$r\"); "
       "[ -n \"$v\" ] && [ \"$v\" -ge 19 ] && [ -f \"${r%/release}/lib/server/libjvm.so\" ] && "
       "echo \"$v ${r%/release}\"; done | sort -n | tail -1 | cut -d' ' -f2 >home.txt");
    newest = read_text(work + "/home.txt");
    while (!newest.empty() && newest.back() == '\n') newest.pop_back();
    const std::string one = quote(std::string(THREE_JARS_DIR) + "/one.jar");
    if (sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out app --name Archived --jar " + one +
           " >pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) +
           " --out demo --name Demo --classes " + quote(DEMO_CLASSES) + " --main-class demo.Main >>pack.txt 2>&1 && " +
           quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out off --name Off --jar " + one +
           " --set startup.archive=off >>pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " +
           quote(HULL_NATIVE_PATH) + " --out dyn --name Dynamic --jar " + one +
           " --set startup.archive=dynamic >>pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " +
           quote(HULL_NATIVE_PATH) + " --out aot --name AheadOfTime --jar " + one +
           " --set startup.archive=aot >>pack.txt 2>&1 && " + quote(HULLPACK_PATH) + " --stub " +
           quote(HULL_NATIVE_PATH) + " --out aligned --name Aligned --jar " + one +
           " --set jvm.options=-XX:ObjectAlignmentInBytes=16 >>pack.txt 2>&1 && " + quote(HULLPACK_PATH) +
           " --stub " + quote(HULL_NATIVE_PATH) + " --out shared --name Shared --jar " + one +
           " --set startup.archive=dynamic --set 'jvm.options=-Dx=/usr/share/foo -Dy=Archive' >>pack.txt 2>&1") != 0)
      work.clear();
    // A main that prints, ends by System.exit, throws or uses a class of
    // class-file version 49, which the VM leaves out of its archive.
    write_text(work + "/Main.java",
               "package modes; public final class Main { public static void main(String[] a) {\n"
               "  System.out.println(a.length == 0 ? \"plain\" : a[0]);\n"
               "  if (a.length > 0 && a[0].equals(\"exit\")) System.exit(7);\n"
               "  if (a.length > 0 && a[0].equals(\"throw\")) throw new IllegalStateException(\"thrown\");\n"
               "  if (a.length > 0 && a[0].equals(\"old\")) System.out.println(Old.value()); } }\n");
    write_text(work + "/Old.java", "package modes; final class Old { static int value() { return 49; } }\n");
    // A main that waits, for a signal to its group.
    write_text(work + "/Sleep.java", "package modes; public final class Sleep { public static void main(String[] a)\n"
               "  throws Exception { System.out.println(\"ready\"); Thread.sleep(60000); } }\n");
    if (!work.empty() &&
        sh(quote(std::string(JAVA_HOME_PATH) + "/bin/javac") + " --release 8 -nowarn -d modes Main.java Old.java Sleep.java && "
           "printf '\\061' | dd of=modes/modes/Old.class bs=1 seek=7 conv=notrunc 2>/dev/null && " +
           quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) +
           " --out modes-app --name Modes --classes modes --main-class modes.Main >>pack.txt 2>&1 && " +
           quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) +
           " --out sleeper --name Sleeper --classes modes --main-class modes.Sleep >>pack.txt 2>&1") != 0)
      work.clear();
    for (const std::string& h : {std::string(JAVA_HOME_PATH), newest})
      if (!h.empty() && !work.empty())
        sh("mkdir -p " + quote(key_of(h)) + " && " + quote(h + "/bin/java") + " -cp " + one + " eq3.Main >" +
           quote(key_of(h) + "/java.out") + " 2>" + quote(key_of(h) + "/java.err") + "; echo $? >" +
           quote(key_of(h) + "/java.code"));
    // A configuration of the VM's own recording, for the rows that put one in place.
    if (!newest.empty() && !work.empty()) {
      sh(quote(newest + "/bin/java") + " -XX:AOTMode=record -XX:AOTConfiguration=recorded.aotconf -Xlog:disable -cp " +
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
    newest_row = std::string(GetParam()) == "newest";
    if (newest_row && newest.empty()) GTEST_SKIP() << "no runtime of feature 19 or later under /usr/lib/jvm";
    home = newest_row ? newest : JAVA_HOME_PATH;
    other = newest_row ? JAVA_HOME_PATH : newest;
  }
  // The directory of a runtime's own files in the work directory.
  static std::string key_of(const std::string& h) { return h == JAVA_HOME_PATH ? "default" : "newest"; }
  static std::string expected(const char* leaf) { return read_text(work + "/" + key_of(home) + "/" + leaf); }
  // A skip must be the test's own statement: in a helper it only returns.
  static bool aot_row() { return newest_row && aot; }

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
    EXPECT_EQ(std::to_string(code) + "\n", expected("java.code")) << what << read_text(work + "/run.err");
    std::string out = read_text(work + "/run.out"), plain;
    // The trace's lines begin with '!'; the rest is the application's.
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (out[at] != '!') plain += out.substr(at, end + 1 - at);
    }
    EXPECT_EQ(plain, expected("java.out")) << what;
    EXPECT_EQ(read_text(work + "/run.err"), expected("java.err")) << what;
    return out;
  }
  // The temporary and aside directories left in the root.
  static std::string root_leftovers() {
    sh("ls -A cache/hull | grep '^[.]' >left.txt");
    return read_text(work + "/left.txt");
  }
  // Until the detached copies are done: none of this directory's programs
  // assembles, no configuration is in the entry and no temporary directory
  // is left (two minutes at most).
  static void wait_for_assembly() {
    sh("i=0; while { pgrep -f '^" + work + "/.* --hull-assemble-archive' || ls cache/hull/archive-*/archive.aotconf || "
       "ls -d cache/hull/.tmp-*; } >/dev/null 2>&1 && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done");
  }
  // The archive's entry, as "archive-<hex>", or empty.
  static std::string archive_entry() {
    sh("ls -A cache/hull | grep '^archive-' >names.txt");
    std::string names = read_text(work + "/names.txt");
    return names.size() >= 40 ? names.substr(0, 40) : "";
  }

  static std::string work;
  static std::string newest;
  // The row's runtime and the other one (empty when there is none).
  static std::string home;
  static bool aot;
  static std::string other;
  static bool newest_row;
};

std::string Archive::work;
std::string Archive::newest;
std::string Archive::home;
bool Archive::aot;
std::string Archive::other;
bool Archive::newest_row;

// Each damage in the archive's place: the run goes on as java does, the VM
// writes a new archive, which the next run maps. Another runtime's archive
// with a record to match is mapped: that VM refuses it without a word.
TEST_P(Archive, WhateverLiesInItsPlaceTheRunStartsAndANewOneIsMade) {
  const std::string foreign = "rm archive.jsa && " + quote(other + "/bin/java") +
                              " -XX:ArchiveClassesAtExit=archive.jsa -cp " +
                              quote(std::string(THREE_JARS_DIR) + "/one.jar") + " eq3.Main >/dev/null 2>&1";
  const struct {
    const char* what;
    std::string damage;  // run in the entry's directory
    bool needs_other;
    bool kept;  // the launcher maps what it finds
  } cases[] = {
      {"none yet", "", false, false},
      {"cut short", "head -c 100000 archive.jsa >cut && mv cut archive.jsa", false, false},
      {"empty", ": >archive.jsa", false, false},
      {"overwritten, its size kept", "s=$(stat -c %s archive.jsa); head -c $s /dev/urandom >x && mv x archive.jsa",
       false, false},
      {"another runtime's", foreign, true, false},
      {"another runtime's, its record to match",
       foreign + " && printf '%s archive.jsa\\n' $(stat -c %s archive.jsa) >.hull-entry", true, true},
      {"its record gone", "rm .hull-entry", false, false},
      {"a link in its place", "mv archive.jsa real.jsa && ln -s real.jsa archive.jsa", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_other && other.empty()) continue;
    std::string entry = archive_entry();
    if (!c.damage.empty()) {
      ASSERT_FALSE(entry.empty());
      ASSERT_EQ(sh("cd cache/hull/" + entry + " && " + c.damage), 0);
    }
    std::string first = traced_run(c.what, "./dyn");
    const std::string used = "!start-up archive: " + work + "/cache/hull/";
    EXPECT_NE(first.find(c.kept ? used + entry + "/archive." : "!start-up archive: the VM writes "), std::string::npos)
        << first;
    if (c.kept) {
      // Made anew, as after any other damage.
      ASSERT_EQ(sh("rm -rf cache/hull/" + entry), 0);
      traced_run(c.what, "./dyn");
    }
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    std::string next = traced_run(c.what, "./dyn");
    EXPECT_NE(next.find(used + entry + "/archive."), std::string::npos) << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
  }
}

// The static archive (the default): the first run lists its classes and the
// copy dumps the archive, which the next run maps under the VM's own check
// and the one after maps as it is. 64 random bytes at each of five places,
// or another package's archive with a record to match (java's of the same
// jar in another place, which the VM refuses for its class path): the run prints and
// ends as java does, the VM refuses the file, the run drops it, and the
// next runs make and map a new one.
TEST_P(Archive, AStaticArchiveDamagedOrForeignIsRefusedOnceAndReplaced) {
  // The jar's own classes archived from another class path: java's archive of it.
  const std::string java = quote(home + "/bin/java"), one = quote(std::string(THREE_JARS_DIR) + "/one.jar");
  const std::string foreign = "rm archive.jsa && " + java + " -XX:DumpLoadedClassList=../list.txt -cp " + one +
                              " eq3.Main >/dev/null && " + java +
                              " -Xshare:dump -XX:SharedClassListFile=../list.txt -XX:SharedArchiveFile=archive.jsa -cp " +
                              one + " >/dev/null 2>&1 && printf '%s archive.jsa\\n' $(stat -c %s archive.jsa) >.hull-entry";
  const auto at = [](const char* offset) {
    return "s=$(stat -c %s archive.jsa); head -c 64 /dev/urandom | dd of=archive.jsa bs=1 seek=$((" +
           std::string(offset) + ")) conv=notrunc 2>/dev/null && cp archive.jsa ../damaged.jsa";
  };
  const struct {
    const char* what;
    std::string damage;  // run in the entry's directory
  } cases[] = {
      {"none yet", ""},
      {"its header", at("8")},
      {"behind its header", at("600")},
      {"its first page's end", at("4096 - 32")},
      {"a quarter in", at("s / 4")},
      {"half way", at("s / 2")},
      {"another package's, its record to match", foreign + " && cp archive.jsa ../damaged.jsa"},
  };
  const std::string used = "!start-up archive: " + work + "/cache/hull/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string entry = archive_entry();
    if (!c.damage.empty()) {
      ASSERT_FALSE(entry.empty());
      ASSERT_EQ(sh("cd cache/hull/" + entry + " && " + c.damage), 0);
      std::string refused = traced_run(c.what);
      EXPECT_NE(refused.find("!start-up archive: the VM refused "), std::string::npos) << refused;
      EXPECT_EQ(archive_entry(), "") << "the refused archive is dropped";
    }
    std::string first = traced_run(c.what);
    EXPECT_NE(first.find("!start-up archive: the VM lists its classes in "), std::string::npos) << first;
    EXPECT_NE(first.find("!start-up archive: assembly started"), std::string::npos) << first;
    wait_for_assembly();
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    if (!c.damage.empty()) {
      EXPECT_NE(sh("cmp -s damaged.jsa cache/hull/" + entry + "/archive.jsa"), 0);
    }
    std::string checked = traced_run(c.what);
    EXPECT_NE(checked.find(used + entry + "/archive.jsa, checked by the VM on this first use"), std::string::npos)
        << checked;
    EXPECT_NE(checked.find("!start-up archive: the VM took "), std::string::npos) << checked;
    std::string next = traced_run(c.what);
    EXPECT_NE(next.find(used + entry + "/archive.jsa ["), std::string::npos) << next;
    EXPECT_EQ(next.find("+VerifySharedSpaces"), std::string::npos) << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
    EXPECT_EQ(sh("ls hs_err* cache/hull/*/hs_err* >/dev/null 2>&1"), 2) << "no crash report is left";
  }
}

// A cache on a file system without room (a tmpfs in a mount namespace of
// its own): with room for nothing, or for the class list but not for the
// archive, every run prints and ends as the application does, twice, and
// no temporary directory stays; with the list in place and no archive, the
// next run goes without and lists nothing.
TEST_P(Archive, ADiskWithoutRoomKeepsTheApplicationsCodeAndOutput) {
  if (sh("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace may be made here (unshare -m)";
  for (const char* size : {"40k", "200k"}) {
    SCOPED_TRACE(size);
    std::string script = "mount -t tmpfs -o size=" + std::string(size) + ",mode=0700 tmpfs cache || exit 90; "
                         "for i in 1 2; do ./modes-app" + jvm() + " --hull-trace exit >full$i.out 2>full$i.err; "
                         "echo $? >full$i.code; i=0; while pgrep -f '^" + work + "/.* --hull-assemble-archive' "
                         ">/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; done; "
                         "ls -A cache/hull | grep -E '^[.](tmp|old)-' >full.left; ls -A cache/hull/archive-* >full.entry 2>&1; true";
    ASSERT_EQ(sh("unshare -m sh -c " + quote(script)), 0) << "the tmpfs could not be mounted";
    for (const char* i : {"1", "2"}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read_text(work + "/full" + i + ".code"), "7\n") << read_text(work + "/full" + i + ".err");
      std::string out = read_text(work + "/full" + std::string(i) + ".out"), plain;
      for (size_t from = 0, end; from < out.size(); from = end + 1) {
        end = out.find('\n', from);
        if (end == std::string::npos) end = out.size();
        if (out[from] != '!') plain += out.substr(from, end + 1 - from);
      }
      EXPECT_EQ(plain, "exit\n") << out;
      EXPECT_EQ(read_text(work + "/full" + std::string(i) + ".err"), "");
    }
    EXPECT_EQ(read_text(work + "/full.left"), "") << "no temporary directory stays";
    if (std::string(size) == "200k") {
      EXPECT_NE(read_text(work + "/full.entry").find("classes.lst"), std::string::npos) << read_text(work + "/full.entry");
      EXPECT_NE(read_text(work + "/full2.out").find("!start-up archive: none (its archive is being assembled, or its "
                                                     "assembly failed within the day)"),
                std::string::npos)
          << read_text(work + "/full2.out");
    }
  }
}

// Ctrl-C in a terminal signals the whole process group (the run in a group
// of its own, SIGINT not ignored, as a terminal's job), and a harness kills
// the group as soon as its leader has ended: the cleanup copy, in a session
// of its own, is out of reach of both and removes the run's directory.
TEST_P(Archive, ACtrlCToTheGroupStillRemovesTheRunDirectory) {
  // The copy is quick: three rounds, so a copy in reach is likely met.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(sh("perl -e '$SIG{INT} = \"DEFAULT\"; setpgrp(0, 0); exec @ARGV' ./sleeper" + jvm() +
                 " --hull-trace >sleep.out 2>&1 & p=$!; i=0; "
                 "until grep -q ready sleep.out 2>/dev/null || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done; "
                 "kill -INT -$p; wait $p; kill -KILL -$p 2>/dev/null; echo $p >sleep.pid"),
              0);
    EXPECT_NE(read_text(work + "/sleep.out").find("ready"), std::string::npos) << read_text(work + "/sleep.out");
    // The run's own directory (a detached assembly has one of its own meanwhile).
    sh("p=$(cat sleep.pid); i=0; while ls -A cache/.hull-runs 2>/dev/null | grep -q \"^r[0-9]*-$p$\" && [ $i -lt 100 ]; do "
       "sleep 0.1; i=$((i+1)); done; ls -A cache/.hull-runs 2>/dev/null | grep \"^r[0-9]*-$p$\" >runs.left");
    EXPECT_EQ(read_text(work + "/runs.left"), "") << "the run directory stays" << read_text(work + "/sleep.out");
  }
}

// The package's own log file (jvm.options) is the user's run's: the copy
// that assembles the archive after it, with the same options otherwise,
// leaves it as the run wrote it.
TEST_P(Archive, TheAssemblyLeavesThePackagesLogAlone) {
  const std::string log = work + "/loads.log";
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out logging --name Logging --jar " +
               quote(std::string(THREE_JARS_DIR) + "/one.jar") + " --set " +
               quote("jvm.options=\"-Xlog:class+load:file=" + log + "\"") + " >>pack.txt 2>&1"),
            0);
  std::string first = traced_run("a log of its own", "./logging");
  EXPECT_NE(first.find("!start-up archive: assembly started"), std::string::npos) << first;
  sh("stat -c %y " + quote(log) + " >log.before");
  wait_for_assembly();
  sh("stat -c %y " + quote(log) + " >log.after");
  EXPECT_NE(read_text(work + "/log.before"), "");
  EXPECT_EQ(read_text(work + "/log.after"), read_text(work + "/log.before")) << "the copy wrote the package's log";
  EXPECT_NE(archive_entry(), "");
}

// The ahead-of-time cache the same way, and its configuration: whatever
// lies in the entry, the run prints and ends as java does (the recording
// VM's own line is not printed), and either records anew, after which the
// detached copy assembles a cache the next run maps, or, while a
// configuration recorded within the hour is being assembled, goes without.
TEST_P(Archive, WhateverLiesInTheAheadOfTimeCachesPlaceTheRunStartsAsJavaDoes) {
  if (!aot_row()) GTEST_SKIP() << "the ahead-of-time cache wants a runtime of feature 25 or later";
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
    std::string first = traced_run(c.what, "./aot");
    EXPECT_NE(first.find(c.records ? "!start-up archive: the VM records "
                                    : "!start-up archive: none (its ahead-of-time cache is being assembled)"),
              std::string::npos)
        << first;
    if (!c.records) continue;
    EXPECT_NE(first.find("!start-up archive: assembly started"), std::string::npos) << first;
    wait_for_assembly();
    entry = archive_entry();
    ASSERT_FALSE(entry.empty()) << first;
    std::string next = traced_run(c.what, "./aot");
    EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + entry + "/archive.aot"), std::string::npos)
        << next;
    EXPECT_EQ(root_leftovers(), "") << "no temporary directory stays";
  }
}

// The user's run ends before the copy has assembled the cache: a reader of
// its output is not kept waiting, and the entry still holds the configuration.
TEST_P(Archive, TheFirstRunDoesNotWaitForTheAssembly) {
  if (!aot_row()) GTEST_SKIP() << "the ahead-of-time cache wants a runtime of feature 25 or later";
  EXPECT_EQ(sh("./aot" + jvm() + " 2>&1 | cat >piped.out"), 0);
  EXPECT_EQ(read_text(work + "/piped.out"), expected("java.out"));
  EXPECT_EQ(sh("ls cache/hull/archive-*/archive.aotconf >/dev/null 2>&1"), 0);
  wait_for_assembly();
  EXPECT_EQ(sh("ls cache/hull/archive-*/archive.aot >/dev/null 2>&1"), 0);
}

// A double quote in the executable's directory, or a backslash at the end
// of its name, which would escape the closing quote: the copy's command
// line could not carry the path as one word, so the run records (or lists
// its classes) and ends as java does, and no copy starts.
TEST_P(Archive, NoCopyStartsForAPathItsCommandLineCannotCarry) {
  ASSERT_EQ(sh("rm -rf 'q\"d' bs && mkdir 'q\"d' bs && cp aot 'q\"d/aot' && cp aot 'bs/aot\\' && cp app 'q\"d/app' && "
               "cp app 'bs/app\\'"),
            0);
  for (const char* program : {"q\"d/aot", "bs/aot\\", "q\"d/app", "bs/app\\"}) {
    SCOPED_TRACE(program);
    // The ahead-of-time cache's on 25 and later; the static archive's on every runtime.
    const bool records = std::string(program).find("aot") != std::string::npos;
    if (records && !aot_row()) continue;
    SetUp();
    std::string out = traced_run(program, quote(program));
    EXPECT_NE(out.find(records ? "!start-up archive: the VM records " : "!start-up archive: the VM lists its classes in "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("!start-up archive: assembly started"), std::string::npos) << out;
    // Not tried either: a copy that could not start would leave its log.
    EXPECT_NE(sh("ls cache/hull/archive-*/assembly.log >/dev/null 2>&1"), 0);
  }
}

// Two first runs at once both run as java does and leave one archive, which
// the next run maps.
TEST_P(Archive, TwoFirstRunsAtOnceLeaveOneSoundArchive) {
  for (const char* program : {"./dyn", "./app", "./aot"}) {
    SCOPED_TRACE(program);
    sh("rm -rf cache/hull");
    const std::string run = std::string(program) + jvm();
    const std::string code = "$(cat " + key_of(home) + "/java.code)";
    EXPECT_EQ(sh(run + " >a.out 2>&1 & " + run + " >b.out 2>&1; r=$?; wait $!; s=$?; [ $r = " + code + " ] && [ $s = " +
                 code + " ]"),
              0);
    EXPECT_EQ(read_text(work + "/a.out"), expected("java.out"));
    EXPECT_EQ(read_text(work + "/b.out"), expected("java.out"));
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
TEST_P(Archive, AClassesPackageStartsWithItsArchiveAndEndsWithItsCode) {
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

// However main ends, and with a class the VM will not archive, the run that
// writes the archive and the one that maps it print and end as a run
// without one.
TEST_P(Archive, HoweverMainEndsTheArchiveChangesNothing) {
  for (const char* args : {"", "exit", "throw", "old"}) {
    SCOPED_TRACE(args);
    wait_for_assembly();
    SetUp();
    std::string run = "./modes-app" + jvm() + " " + args;
    int plain = sh(run + " --hull-no-archive >plain.out 2>plain.err");
    for (const char* which : {"the first run", "the next"}) {
      SCOPED_TRACE(which);
      EXPECT_EQ(sh(run + " >run.out 2>run.err"), plain);
      EXPECT_EQ(read_text(work + "/run.out"), read_text(work + "/plain.out"));
      EXPECT_EQ(read_text(work + "/run.err"), read_text(work + "/plain.err"));
      // A copy that publishes its archive moves the list's entry aside
      // for a moment: the entry is looked for once it is done.
      wait_for_assembly();
      EXPECT_NE(archive_entry(), "");
    }
  }
}

// Off by the switch, by the setting, by options the VM cannot write one
// under (17 would end the run before main), on a runtime before 17 and, for
// the dynamic archive, on one without its own class-data archive (the last two the default JDK's
// library in a home whose release says 16, and in one with no classes.jsa
// beside it): no option reaches the VM, no archive is made, the run ends
// as it should and the trace says why.
TEST_P(Archive, TheSwitchTheSettingTheOptionsAndTheRuntimeLeaveItOut) {
  const std::string library = quote(std::string(JAVA_HOME_PATH) + "/lib/server/libjvm.so");
  ASSERT_EQ(sh("rm -rf old bare && mkdir -p old/lib/server bare/lib/server && "
               "echo 'JAVA_VERSION=\"16.0.2\"' >old/release && ln -s " + library + " old/lib/server/libjvm.so && "
               "cp " + quote(std::string(JAVA_HOME_PATH) + "/release") + " bare/release && ln -s " + library +
               " bare/lib/server/libjvm.so"),
            0);
  const struct {
    const char* what;
    std::string command;
    bool default_only;
    const char* says;
  } cases[] = {
      {"--hull-no-archive", "./app" + jvm() + " --hull-no-archive", false, "none (--hull-no-archive)"},
      {"startup.archive=off", "./off" + jvm(), false, "none (startup.archive)"},
      {"jvm.options", "./aligned" + jvm(), false, "none (jvm.options or the options file says how to share, or rules"},
      {"feature 16", "./app --hull-jvm=" + quote(work + "/old/lib/server/libjvm.so"), true,
       "none (the runtime makes none"},
      {"no classes.jsa, the dynamic archive", "./dyn --hull-jvm=" + quote(work + "/bare/lib/server/libjvm.so"), true,
       "none (the runtime has no class-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.default_only && newest_row) continue;
    EXPECT_EQ(sh(c.command + " --hull-trace >off.out 2>off.err"), 0) << read_text(work + "/off.err");
    std::string out = read_text(work + "/off.out");
    EXPECT_NE(out.find("!start-up archive: " + std::string(c.says)), std::string::npos) << out;
    EXPECT_EQ(out.find("!launcher option="), std::string::npos) << out;
    EXPECT_EQ(archive_entry(), "");
  }
}

// An option whose value holds a sharing word (a Debian home's /usr/share)
// rules nothing out: the first run has the VM write the archive, the next
// maps it, and both print and end as java does.
TEST_P(Archive, AWordInAnOptionsValueKeepsIt) {
  std::string first = traced_run("first", "./shared");
  EXPECT_NE(first.find("!start-up archive: the VM writes "), std::string::npos) << first;
  std::string entry = archive_entry();
  ASSERT_FALSE(entry.empty()) << first;
  std::string next = traced_run("next", "./shared");
  EXPECT_NE(next.find("!start-up archive: " + work + "/cache/hull/" + entry + "/archive.jsa"), std::string::npos)
      << next;
}

// A jar whose manifest's Class-Path names a directory: with one on its
// class path the VM, asked for an archive, ends the run, so hullpack
// leaves the archive out and the package ends as java -jar does.
TEST_P(Archive, AClassPathDirectoryLeavesItOutAndTheRunEndsAsJavaDoes) {
  ASSERT_EQ(sh("rm -rf cpd && mkdir -p cpd/c && printf 'package p; public final class P { public static void "
               "main(String[] a) { System.out.println(\"dir\"); System.exit(3); } }' >cpd/P.java && " +
               quote(std::string(JAVA_HOME_PATH) + "/bin/javac") + " --release 8 -nowarn -d cpd/c cpd/P.java && "
               "printf 'Main-Class: p.P\\nClass-Path: ./\\n' >cpd/m.txt && " +
               quote(std::string(JAVA_HOME_PATH) + "/bin/jar") + " --create --file cpd/app.jar --manifest cpd/m.txt -C cpd/c . && " +
               quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out cpd/app --name Dir --jar cpd/app.jar "
               ">cpd/pack.txt 2>&1"),
            0);
  EXPECT_NE(read_text(work + "/cpd/pack.txt").find("start-up archives are off"), std::string::npos);
  for (const char* which : {"the first run", "the next"}) {
    SCOPED_TRACE(which);
    EXPECT_EQ(sh("cpd/app" + jvm() + " --hull-trace >cpd/run.out 2>cpd/run.err"), 3) << read_text(work + "/cpd/run.err");
    EXPECT_EQ(read_text(work + "/cpd/run.err"), "");
    EXPECT_NE(read_text(work + "/cpd/run.out").find("!start-up archive: none (startup.archive)"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Runtimes, Archive, testing::Values("default", "newest"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
