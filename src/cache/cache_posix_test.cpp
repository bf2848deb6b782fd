// The per-user cache on Linux: an entry written once and used after, a
// damaged one replaced, roots it refuses, and what a prune takes.
#include "cache/cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) { return hull_test::read_file_text(path); }

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next call looks at it. An existing file is cut to nothing first.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// lstat looks at the name itself, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

// Sets access and change time alike, on a link itself rather than its target. With 40 days
// file_age_hours gives 960, past the 720 hours of CACHE_UNUSED_DAYS. Call it after the last write
// to the path, since a write sets the time to now again.
void age_days(const std::string& path, int days) {
  struct timeval times[2] = {};
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - days * 24 * 3600;
  lutimes(path.c_str(), times);
}

// The same name in both encodings, one for the calls and one for paths: they must stay equal, and
// the part after the dash must stay 32 lowercase hex digits.
const char16_t ENTRY[] = u"sha256-0123456789abcdef0123456789abcdef";
const std::string ENTRY8 = "sha256-0123456789abcdef0123456789abcdef";

// Points XDG_CACHE_HOME into the test's temporary directory, so that the cache of the user running
// the tests is not touched. SetUp creates neither the root nor its parent: the first provide()
// does, unless a test makes them itself.
class PosixCache : public hull_test::TempDirTest {
 protected:
  PosixCache() : TempDirTest("hull-cache") {}
  void SetUp() override {
    TempDirTest::SetUp();
    root = work + "/cache/hull";
    entry = root + "/" + ENTRY8;
    const char* old = getenv("XDG_CACHE_HOME");
    // Copied, because the setenv below may invalidate the pointer getenv gave. `had` tells an
    // unset variable from an empty one, so TearDown can restore either.
    if (old) saved = old;
    had = old != nullptr;
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
  }
  void TearDown() override {
    if (had) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    TempDirTest::TearDown();
  }

  // The entry's directory, or "" with `why` when the cache was not used.
  std::string provide(const char16_t* name = ENTRY, std::string* why = nullptr) {
    // sizeof counts the closing NUL, so these files are 11 and 12 bytes long, the sizes the tests
    // expect in the record.
    static const uint8_t jar[] = "PK\x03\x04 a jar";
    static const uint8_t side[] = "PK the side";
    const CacheFile files[] = {{u"app.jar", jar, int32_t(sizeof jar), false}, {u"hull-boot.jar", side, int32_t(sizeof side), false}};
    char16_t* why16 = nullptr;
    char16_t* dir = cache_provide(name, files, 2, &why16);
    std::string out = dir ? utf8_text(dir) : "";
    if (why && why16) *why = utf8_text(why16);
    tracked_free(dir, __LINE__);
    tracked_free(why16, __LINE__);
    return out;
  }

  std::string root, entry, saved;
  bool had = false;
};

TEST_F(PosixCache, AnEntryIsWrittenOnceAndUsedAfter) {
  ASSERT_EQ(provide(), entry);
  // The length 11 takes in the NUL that provide() wrote as part of the file; a string built
  // without it would stop at 10 characters and not match.
  EXPECT_EQ(read_text(entry + "/app.jar"), std::string("PK\x03\x04 a jar", 11));
  EXPECT_EQ(read_text(entry + "/.hull-entry"), "11 app.jar\n12 hull-boot.jar\n");
  struct stat s;
  ASSERT_EQ(lstat(root.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(entry.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  // Used as it is: the same inode, nothing left beside it.
  ino_t first = s.st_ino;
  ASSERT_EQ(provide(), entry);
  ASSERT_EQ(lstat(entry.c_str(), &s), 0);
  // A rewritten entry is built in a new directory while the old one still exists, so it would show
  // another inode.
  EXPECT_EQ(s.st_ino, first);
  // ls -A also lists names that begin with a dot, so a temporary directory left behind would raise
  // the count above one.
  EXPECT_EQ(system(("test $(ls -A '" + root + "' | wc -l) -eq 1").c_str()), 0);
}

// Each damage the check sees is replaced by a complete entry, and nothing
// a link there points at is touched.
TEST_F(PosixCache, ADamagedEntryIsReplaced) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"a file cut short", [](const std::string& e) { truncate((e + "/app.jar").c_str(), 3); }},
      {"no record", [](const std::string& e) { unlink((e + "/.hull-entry").c_str()); }},
      {"another record", [](const std::string& e) { write_text(e + "/.hull-entry", "12 app.jar\n"); }},
      {"a file missing", [](const std::string& e) { unlink((e + "/hull-boot.jar").c_str()); }},
      {"a link for a file", [this](const std::string& e) {
         unlink((e + "/app.jar").c_str());
         write_text(work + "/victim", std::string("PK\x03\x04 a jar", 11));
         symlink((work + "/victim").c_str(), (e + "/app.jar").c_str());
       }},
      {"a link for the entry", [this](const std::string& e) {
         system(("rm -rf '" + e + "'").c_str());
         mkdir((work + "/elsewhere").c_str(), 0700);
         write_text(work + "/elsewhere/keep", "kept");
         symlink((work + "/elsewhere").c_str(), e.c_str());
       }},
      {"an empty directory", [](const std::string& e) { system(("rm -rf '" + e + "'/*  '" + e + "'/.hull-entry").c_str()); }},
      {"open to others", [](const std::string& e) { chmod(e.c_str(), 0755); }},
      {"a file one byte longer", [](const std::string& e) { write_text(e + "/app.jar", std::string("PK\x03\x04 a jar!", 12)); }},
      // A link whose target's name is as long as the file it stands for.
      {"a link of the file's size", [this](const std::string& e) {
         unlink((e + "/app.jar").c_str());
         write_text(work + "/vi", std::string("PK\x03\x04 a jar", 11));
         symlink("../../../vi", (e + "/app.jar").c_str());
       }},
      {"a link for the record", [this](const std::string& e) {
         unlink((e + "/.hull-entry").c_str());
         write_text(work + "/victim", "11 app.jar\n12 hull-boot.jar\n");
         symlink((work + "/victim").c_str(), (e + "/.hull-entry").c_str());
       }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(provide(), entry) << c.what;
    c.damage(entry);
    ASSERT_EQ(provide(), entry) << c.what;
    struct stat s;
    ASSERT_EQ(lstat(entry.c_str(), &s), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(s.st_mode)) << c.what;
    EXPECT_EQ(s.st_mode & 0777, 0700u) << c.what;
    EXPECT_EQ(read_text(entry + "/.hull-entry"), "11 app.jar\n12 hull-boot.jar\n") << c.what;
    ASSERT_EQ(lstat((entry + "/.hull-entry").c_str(), &s), 0) << c.what;
    EXPECT_TRUE(S_ISREG(s.st_mode)) << c.what;
    ASSERT_EQ(lstat((entry + "/app.jar").c_str(), &s), 0) << c.what;
    EXPECT_TRUE(S_ISREG(s.st_mode)) << c.what;
    EXPECT_EQ(s.st_size, 11) << c.what;
    EXPECT_EQ(system(("test $(ls -A '" + root + "' | wc -l) -eq 1").c_str()), 0) << c.what;
    if (exists(work + "/elsewhere")) {
      EXPECT_EQ(read_text(work + "/elsewhere/keep"), "kept");
    }
    system(("rm -rf '" + root + "' '" + work + "/elsewhere' '" + work + "/victim' '" + work + "/vi'").c_str());
  }
}

// A root the cache does not take: the caller writes into the run's own
// directory instead, and is told why.
TEST_F(PosixCache, ARootThatIsNotTheUsersAloneIsNotUsed) {
  const struct {
    const char* what;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"a link", [this] {
         mkdir((work + "/cache").c_str(), 0700);
         mkdir((work + "/other").c_str(), 0700);
         symlink((work + "/other").c_str(), root.c_str());
       }, "is not a directory of the user's alone"},
      {"open to others", [this] {
         system(("mkdir -p '" + root + "'").c_str());
         chmod(root.c_str(), 0755);
       }, "is not a directory of the user's alone"},
      {"read-only", [this] {
         system(("mkdir -p '" + root + "'").c_str());
         chmod(root.c_str(), 0500);
       }, "cannot be written"},
      {"no absolute cache directory", [] {
         setenv("XDG_CACHE_HOME", "relative", 1);
         setenv("HOME", "", 1);
       }, "no cache directory"},
  };
  const char* home = getenv("HOME");
  std::string saved_home = home ? home : "";
  std::string unmounted;
  // `check` in a child whose own mount namespace has the root bound
  // read-only: 0 when it held, 1 when not, 2 when there is no namespace.
  const auto read_only_child = [this](const std::function<bool()>& check) {
    pid_t child = fork();
    if (child == 0) {
      bool mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                     mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      _exit(!mounted ? 2 : check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  };
  for (const auto& c : cases) {
    c.make();
    std::string why;
    // Root may write anywhere: for root the root is made read-only by a
    // mount of its own, in a mount namespace of a child's own.
    if (std::string(c.what) == "read-only" && geteuid() == 0) {
      int code = read_only_child([&] {
        std::string got = provide(ENTRY, &why);
        return got.empty() && why.find(c.why) != std::string::npos;
      });
      if (code == 2) unmounted = "no mount namespace here for the read-only row (unshare is refused)";
      else EXPECT_EQ(code, 0) << c.what << ": used, or refused for another reason";
    } else {
      EXPECT_EQ(provide(ENTRY, &why), "") << c.what;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    EXPECT_FALSE(exists(work + "/other/" + ENTRY8)) << c.what;
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
    system(("chmod -R u+w '" + work + "/cache' 2>/dev/null; rm -rf '" + work + "/cache' '" + work + "/other'").c_str());
  }
  if (!unmounted.empty()) GTEST_SKIP() << unmounted;
}

// One removal per start at most: the old entry no run holds, or an old
// leftover; never a young entry, a held one, or the one in use.
TEST_F(PosixCache, APruneTakesOnlyWhatIsUnusedAndUnheld) {
  const std::string old_entry = root + "/sha256-00000000000000000000000000000000";
  const std::string young = root + "/sha256-11111111111111111111111111111111";
  const std::string leftover = root + "/.tmp-99-1";
  const std::string stranger = root + "/notes";
  // A damaged entry: its age is its directory's.
  const std::string recordless = root + "/sha256-44444444444444444444444444444444";
  ASSERT_EQ(provide(), entry);
  for (const std::string& d : {old_entry, young, leftover, stranger, recordless}) {
    mkdir(d.c_str(), 0700);
    write_text(d + "/.hull-entry", "1 a.jar\n");
    write_text(d + "/a.jar", "a");
  }
  unlink((recordless + "/.hull-entry").c_str());
  for (const std::string& d : {old_entry, leftover, stranger, entry, recordless}) {
    age_days(d + "/.hull-entry", 40);
    age_days(d, 40);
  }
  char16_t* root16 = utf16_text(root.c_str());
  char16_t* keep16 = utf16_text(ENTRY8.c_str());
  cache_prune(root16, keep16);
  EXPECT_EQ(int(!exists(old_entry)) + int(!exists(leftover)) + int(!exists(recordless)), 1) << "one per call";
  cache_prune(root16, keep16);
  cache_prune(root16, keep16);
  cache_prune(root16, keep16);
  EXPECT_FALSE(exists(old_entry));
  EXPECT_FALSE(exists(leftover));
  EXPECT_FALSE(exists(recordless));
  EXPECT_TRUE(exists(young + "/a.jar"));
  EXPECT_TRUE(exists(stranger + "/a.jar"));
  EXPECT_TRUE(exists(entry + "/app.jar"));
  // An old entry a run holds stays.
  mkdir(old_entry.c_str(), 0700);
  write_text(old_entry + "/.hull-entry", "1 a.jar\n");
  age_days(old_entry + "/.hull-entry", 40);
  char16_t* record16 = utf16_text((old_entry + "/.hull-entry").c_str());
  ASSERT_TRUE(hold_entry(record16));
  cache_prune(root16, keep16);
  EXPECT_TRUE(exists(old_entry + "/.hull-entry"));
  tracked_free(record16, __LINE__);
  // An old entry another run uses: renewed by the use, and held by it, so
  // that aged once more a prune leaves it.
  const char16_t used16[] = u"sha256-33333333333333333333333333333333";
  const std::string used = root + "/sha256-33333333333333333333333333333333";
  mkdir(used.c_str(), 0700);
  write_text(used + "/app.jar", std::string("PK\x03\x04 a jar", 11));
  write_text(used + "/hull-boot.jar", std::string("PK the side", 12));
  write_text(used + "/.hull-entry", "11 app.jar\n12 hull-boot.jar\n");
  struct stat s;
  ASSERT_EQ(stat(used.c_str(), &s), 0);
  ino_t inode = s.st_ino;
  age_days(used + "/.hull-entry", 30);
  ASSERT_EQ(provide(used16), used);
  ASSERT_EQ(stat((used + "/.hull-entry").c_str(), &s), 0);
  EXPECT_LT(time(nullptr) - s.st_mtime, 3600) << "renewed";
  ASSERT_EQ(stat(used.c_str(), &s), 0);
  EXPECT_EQ(s.st_ino, inode) << "used as it was";
  age_days(used + "/.hull-entry", 40);
  age_days(used, 40);
  // A directory a VM is still writing, two hours old: its run holds it.
  char16_t* why16 = nullptr;
  char16_t* writing16 = cache_begin_file(&why16);
  ASSERT_NE(writing16, nullptr);
  std::string writing = utf8_text(writing16);
  struct timeval hours_ago[2] = {};
  hours_ago[0].tv_sec = hours_ago[1].tv_sec = time(nullptr) - 2 * 3600;
  lutimes(writing.c_str(), hours_ago);
  for (int i = 0; i < 3; ++i) cache_prune(root16, keep16);
  EXPECT_TRUE(exists(used + "/app.jar"));
  EXPECT_TRUE(exists(writing));
  cache_drop_file(writing16);
  tracked_free(writing16, __LINE__);
  tracked_free(root16, __LINE__);
  tracked_free(keep16, __LINE__);
}

// A runtime image's entry: files below directories, programs executable
// and so marked in the record; a file deep inside removed is written again,
// and a prune takes the whole tree.
TEST_F(PosixCache, AnEntryOfDirectoriesAndProgramsIsWrittenCheckedAndPruned) {
  // The sizes below are counted by hand without the closing NUL: 8, 6 and 17. Changing a text
  // means changing its size and the expected record with it.
  static const uint8_t vm[] = "ELF vm", java[] = "ELF java", release[] = "JAVA_VERSION=\"17\"";
  const CacheFile files[] = {{u"bin/java", java, 8, true},
                             {u"lib/server/libjvm.so", vm, 6, false},
                             {u"release", release, 17, false}};
  char16_t* why16 = nullptr;
  // The first round ends by removing the library, so the second finds an entry whose record is
  // right but whose file is gone, and must give the same result.
  for (const char* round : {"written", "a file below removed"}) {
    char16_t* dir = cache_provide(ENTRY, files, 3, &why16);
    ASSERT_NE(dir, nullptr) << round << (why16 ? utf8_text(why16) : "");
    tracked_free(dir, __LINE__);
    EXPECT_EQ(read_text(entry + "/.hull-entry"), "8x bin/java\n6 lib/server/libjvm.so\n17 release\n") << round;
    EXPECT_EQ(read_text(entry + "/lib/server/libjvm.so"), "ELF vm") << round;
    EXPECT_EQ(access((entry + "/bin/java").c_str(), X_OK), 0) << round;
    struct stat s;
    ASSERT_EQ(stat((entry + "/release").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0111, 0u) << round;
    unlink((entry + "/lib/server/libjvm.so").c_str());
  }
  const std::string other = root + "/sha256-22222222222222222222222222222222";
  // A copy: this process holds the entry it was given.
  ASSERT_EQ(system(("cp -a '" + entry + "' '" + other + "'").c_str()), 0);
  // Aged after the copy, because cp -a carries over the young time of the original record.
  age_days(other + "/.hull-entry", 40);
  char16_t* root16 = utf16_text(root.c_str());
  cache_prune(root16, ENTRY);
  // rmdir refuses a directory that is not empty, so the name is gone only if the nested
  // directories went first.
  EXPECT_FALSE(exists(other));
  tracked_free(root16, __LINE__);
}

// An entry's link is written after its files, as a link, named in the
// record, and checked by its target: a link to elsewhere, or a file in its
// place, makes the entry written anew. A link listed before the directory
// a later file needs is still written last, so no file goes through it.
TEST_F(PosixCache, AnEntrysLinksAreWrittenLastAndCheckedByTheirTarget) {
  static const uint8_t text[] = "hello", target[] = "conf", other[] = "x";
  const CacheFile files[] = {{u"current", target, 4, false, true},
                             {u"conf/greeting.txt", text, 5, false},
                             {u"old", other, 1, false, true}};
  const struct {
    const char* what;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"written", [](const std::string&) {}},
      {"a link to elsewhere", [](const std::string& e) {
         unlink((e + "/current").c_str());
         symlink("elsewhere", (e + "/current").c_str());
       }},
      {"a file for the link", [](const std::string& e) {
         unlink((e + "/old").c_str());
         write_text(e + "/old", "x");
       }},
  };
  for (const auto& c : cases) {
    c.damage(entry);
    char16_t* why16 = nullptr;
    char16_t* dir = cache_provide(ENTRY, files, 3, &why16);
    ASSERT_NE(dir, nullptr) << c.what << (why16 ? utf8_text(why16) : "");
    tracked_free(dir, __LINE__);
    EXPECT_EQ(read_text(entry + "/.hull-entry"), "4l current\n5 conf/greeting.txt\n1l old\n") << c.what;
    char got[16] = {};
    EXPECT_EQ(readlink((entry + "/current").c_str(), got, sizeof got - 1), 4) << c.what;
    EXPECT_STREQ(got, "conf") << c.what;
    EXPECT_EQ(read_text(entry + "/current/greeting.txt"), "hello") << c.what;
    struct stat s;
    ASSERT_EQ(lstat((entry + "/old").c_str(), &s), 0) << c.what;
    EXPECT_TRUE(S_ISLNK(s.st_mode)) << c.what;
  }
}

TEST_F(PosixCache, EntryNamesHaveTheHashsShape) {
  EXPECT_TRUE(is_entry_name(ENTRY));
  // In turn: 31 digits, 33 digits, capitals, another prefix, a path of the right length, and no
  // name. The short one is refused at its closing NUL, so hex_name does not read past the end.
  for (const char16_t* bad : {u"sha256-0123456789abcdef0123456789abcde", u"sha256-0123456789abcdef0123456789abcdef0",
                              u"sha256-0123456789ABCDEF0123456789abcdef", u"sha1-0123456789abcdef0123456789abcdef",
                              u"sha256-../3456789abcdef0123456789abcdef", u""})
    EXPECT_FALSE(is_entry_name(bad)) << utf8_text(bad);
}

}  // namespace
