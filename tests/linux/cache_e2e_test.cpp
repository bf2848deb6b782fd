// The per-user cache under real runs of the Linux launcher: what a killed
// first run, two first runs at once, a damaged entry and a cache that
// cannot be written leave for the next run, which must run as java -jar.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "format/blocks.h"
#include "format/records.h"
#include "linux_test_support.h"
#include "support/temp_dir.h"

namespace {

// The package at `path` with the value of `key` in its settings replaced
// by `value` of the same length, its block's checksum made anew: what a
// hand-altered package looks like. False when the key is not there.
bool set_in_settings(const std::string& path, const std::string& key, const std::string& value) {
  std::string text = read_text(path);
  std::vector<uint8_t> image(text.begin(), text.end());
  const int32_t size = int32_t(image.size());
  for (int32_t pos = scan_blocks(image.data(), 0, size); pos > 0;
       pos = scan_blocks(image.data(), pos + BLOCK_HEADER_SIZE + block_length(image.data() + pos), size)) {
    uint8_t* header = image.data() + pos;
    if (block_type(header) != BLOCK_SETTINGS) continue;
    const int32_t n = block_length(header);
    uint8_t* payload = header + BLOCK_HEADER_SIZE;
    uint32_t state = PAYLOAD_SEED;
    unscramble_bytes(payload, n, &state);
    std::string plain(reinterpret_cast<char*>(payload), size_t(n));
    size_t at = plain.find("\n" + key + "=");
    if (at == std::string::npos) return false;
    plain.replace(at + key.size() + 2, value.size(), value);
    std::copy(plain.begin(), plain.end(), payload);
    state = PAYLOAD_SEED;
    scramble_bytes(payload, n, &state);
    make_block_header(header, BLOCK_SETTINGS, payload_hash(payload, n), n);
    write_text(path, std::string(image.begin(), image.end()));
    return true;
  }
  return false;
}

class Cache : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-cache-e2e");
    if (work.empty()) return;
    // The three jars and one of 32 MiB stored, whose writing a kill can land in.
    const std::string jar = quote(std::string(JAVA_HOME_PATH) + "/bin/jar");
    const std::string one = quote(std::string(THREE_JARS_DIR) + "/one.jar");
    if (sh("mkdir -p blob && head -c 33554432 /dev/urandom >blob/blob.bin && " + jar +
           " --create --no-compress --file big.jar -C blob . && rm -rf blob && " + quote(HULLPACK_PATH) + " --stub " +
           quote(HULL_NATIVE_PATH) + " --out app --name Cached --jar " + one + " --jar big.jar >pack.txt 2>&1 && " +
           quote(JAVA_PATH) + " -cp " + one + ":big.jar eq3.Main >java.out 2>java.err") != 0)
      work.clear();
  }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  void SetUp() override {
    ASSERT_FALSE(work.empty()) << "the fixture could not be made";
    system(("chmod -R u+w " + quote(work + "/cache") + " 2>/dev/null; rm -rf " + quote(work + "/cache")).c_str());
    mkdir((work + "/cache").c_str(), 0700);
  }

  static int sh(const std::string& command) {
    std::string full = "cd " + quote(work) + " && env XDG_CACHE_HOME=" + quote(work + "/cache") + " sh -c " +
                       quote(command);
    int status = system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs the package once more and checks it printed what java printed.
  static void runs_as_java(const std::string& what) {
    EXPECT_EQ(sh("./app >run.out 2>run.err"), 0) << what << read_text(work + "/run.err");
    EXPECT_EQ(read_text(work + "/run.out"), read_text(work + "/java.out")) << what;
    EXPECT_EQ(read_text(work + "/run.err"), read_text(work + "/java.err")) << what;
  }
  // The entries (and leftovers) in the cache root.
  static std::string root_names() {
    sh("ls -A cache/hull >names.txt 2>/dev/null");
    return read_text(work + "/names.txt");
  }
  static std::string entry() {
    std::string names = root_names();
    size_t at = names.find("sha256-");
    return at == std::string::npos ? "" : work + "/cache/hull/" + names.substr(at, 39);
  }

  static std::string work;
};

std::string Cache::work;

// Killed while it wrote its entry, a run leaves only its temporary
// directory: nothing is published, and the next run writes the entry
// whole and runs.
TEST_F(Cache, AKilledFirstRunLeavesTheCacheUsable) {
  sh("./app >killed.out 2>&1 & pid=$!; "
     "for i in $(seq 3000); do ls -A cache/hull 2>/dev/null | grep -q '^[.]tmp-' && break; sleep 0.001; done; "
     "kill -9 $pid; wait $pid");
  std::string names = root_names();
  ASSERT_NE(names.find(".tmp-"), std::string::npos) << "the kill came after the write: " << names;
  EXPECT_EQ(names.find("sha256-"), std::string::npos) << names;
  runs_as_java("after the kill");
  ASSERT_NE(entry(), "");
  EXPECT_TRUE(exists(entry() + "/.hull-entry"));
  runs_as_java("from the entry");
}

// Two first runs at once both start; one entry is published, the other
// run's copy goes.
TEST_F(Cache, TwoFirstRunsAtOnceBothStart) {
  EXPECT_EQ(sh("./app >a.out 2>a.err & a=$!; ./app >b.out 2>b.err & b=$!; wait $a && wait $b"), 0)
      << read_text(work + "/a.err") << read_text(work + "/b.err");
  EXPECT_EQ(read_text(work + "/a.out"), read_text(work + "/java.out"));
  EXPECT_EQ(read_text(work + "/b.out"), read_text(work + "/java.out"));
  // The start-up archives' detached copies write beside the entries until they end.
  sh("i=0; while pgrep -f '^" + work + "/.* --hull-assemble-archive' >/dev/null && [ $i -lt 600 ]; do sleep 0.1; "
     "i=$((i+1)); done");
  std::string names = root_names();
  EXPECT_EQ(count_of(names, "sha256-"), 1u) << names;
  EXPECT_EQ(names.find(".tmp-"), std::string::npos) << names;
}

// A jar cut short or the record gone: the entry is written again.
TEST_F(Cache, ADamagedEntryIsRewritten) {
  runs_as_java("the first run");
  const std::string e = entry();
  ASSERT_NE(e, "");
  const off_t size = [&] {
    struct stat s;
    return stat((e + "/one.jar").c_str(), &s) == 0 ? s.st_size : off_t(-1);
  }();
  for (const std::string& damage : {"truncate -s 100 " + quote(e + "/one.jar"), "rm " + quote(e + "/.hull-entry")}) {
    ASSERT_EQ(sh(damage), 0) << damage;
    runs_as_java(damage);
    struct stat s;
    ASSERT_EQ(stat((e + "/one.jar").c_str(), &s), 0) << damage;
    EXPECT_EQ(s.st_size, size) << damage;
    EXPECT_TRUE(exists(e + "/.hull-entry")) << damage;
  }
}

// A hand-altered package whose settings name another package's entry,
// with a file of the same name and size (a jar carried whole; a file of an
// application directory), writes nothing under that name: it is refused
// with 99, and the other package runs its own content, before and after.
// Where the other's entry is there first, the altered one finds it whole
// and runs that content, never its own. --inspect refuses it.
TEST_F(Cache, AnEntryNamedByAnotherPackageIsNotWritten) {
  const std::string jar = quote(std::string(JAVA_HOME_PATH) + "/bin/jar");
  const std::string one = quote(std::string(THREE_JARS_DIR) + "/one.jar");
  ASSERT_EQ(sh("mkdir -p a/d b/d && head -c 1000 /dev/zero | tr '\\0' A >a/d/data.txt && "
               "head -c 1000 /dev/zero | tr '\\0' B >b/d/data.txt && touch -d 2020-01-01 a/d/data.txt b/d/data.txt && "
               "for p in a b; do " + jar + " --create --no-compress --file $p/data.jar -C $p/d . || exit 1; done && "
               "test $(stat -c %s a/data.jar) = $(stat -c %s b/data.jar) && " +
               quote(JAVA_PATH) + " -cp " + one + ":a/data.jar eq3.Main >java.out 2>java.err"),
            0);
  const struct {
    const char* key;
    const char* carried;  // hullpack's options, $p the package's directory
    const char* file;     // the file of the entry that differs
    const char* source;   // where package a has it from
    const char* what;     // as --inspect names it
  } kinds[] = {
      {"jars.entry", "--jar $p/data.jar", "data.jar", "a/data.jar", "the jars carried whole"},
      {"app.entry", "--app-dir $p/d", "data.txt", "a/d/data.txt", "the carried application directory"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.key);
    SetUp();
    ASSERT_EQ(sh(std::string("for p in a b; do ") + quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) +
                 " --out $p/app --name Crafted --jar " + one + " " + k.carried + " >$p/pack.txt 2>&1 || exit 1; done"),
              0)
        << read_text(work + "/b/pack.txt");
    sh(quote(HULLPACK_PATH) + " --inspect a/app | sed -n 's/^ *" + k.key + " = //p' >a/entry.txt");
    std::string named = read_text(work + "/a/entry.txt");
    named = named.substr(0, named.find('\n'));
    ASSERT_EQ(named.size(), 39u) << named;
    ASSERT_TRUE(set_in_settings(work + "/b/app", k.key, named));
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --inspect b/app >b/inspect.txt 2>&1"), 9) << read_text(work + "/b/inspect.txt");
    EXPECT_NE(read_text(work + "/b/inspect.txt").find(std::string("problem: 99 misnamed cache entry: ") + k.what),
              std::string::npos)
        << read_text(work + "/b/inspect.txt");
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --inspect a/app >a/inspect.txt 2>&1"), 0) << read_text(work + "/a/inspect.txt");

    EXPECT_EQ(sh("b/app >b/run.out 2>b/run.err"), 99) << read_text(work + "/b/run.err");
    EXPECT_NE(read_text(work + "/b/run.err").find("99 The package app is damaged: what it carries into the user's cache "
                                                   "is not the content its entry " + named + " was made from."),
              std::string::npos)
        << read_text(work + "/b/run.err");
    EXPECT_EQ(root_names().find(named), std::string::npos) << root_names();
    EXPECT_EQ(root_names().find(".tmp-"), std::string::npos) << root_names();
    for (const char* when : {"first", "after the altered one ran"}) {
      EXPECT_EQ(sh("a/app >a/run.out 2>a/run.err"), 0) << when << read_text(work + "/a/run.err");
      EXPECT_EQ(read_text(work + "/a/run.out"), read_text(work + "/java.out")) << when;
      EXPECT_EQ(read_text(work + "/cache/hull/" + named + "/" + k.file), read_text(work + "/" + k.source)) << when;
      sh("b/app >b/run.out 2>b/run.err");
    }
  }
}

// A cache that cannot be used does not stop the run: the jars go into the
// run's own directory, which the trace names, and the run is as java's.
TEST_F(Cache, ACacheThatCannotBeWrittenFallsBackToTheRunsDirectory) {
  const struct {
    const char* what;
    const char* make;
    const char* run;  // the run, in the state `make` left
  } cases[] = {
      {"a link for the root", "mkdir -p cache/elsewhere && ln -s elsewhere cache/hull", "./app"},
      {"a root open to others", "mkdir -p cache/hull && chmod 755 cache/hull", "./app"},
      // A read-only mount of its own, where the system allows one.
      {"a read-only cache", "unshare -m true", "unshare -m sh -c 'mount --bind cache cache && "
                                               "mount -o remount,bind,ro cache && ./app \"$@\"' run"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The read-only row is the last, so its skip leaves no row unrun.
    if (sh(c.make) != 0) GTEST_SKIP() << c.what << ": no mount namespace here (unshare -m is refused)";
    EXPECT_EQ(sh(std::string(c.run) + " --hull-trace >run.out 2>run.err"), 0) << c.what << read_text(work + "/run.err");
    const std::string out = read_text(work + "/run.out");
    EXPECT_NE(out.find("!jars in the run's directory: "), std::string::npos) << c.what << out;
    EXPECT_NE(out.find("/.hull-runs"), std::string::npos) << c.what << out;
    std::string java = read_text(work + "/java.out");
    EXPECT_NE(out.find(java), std::string::npos) << c.what;
    EXPECT_EQ(entry(), "") << c.what;
    sh("ls -A cache/elsewhere >elsewhere.txt 2>/dev/null");
    EXPECT_EQ(read_text(work + "/elsewhere.txt"), "") << c.what;
  }
}

}  // namespace
