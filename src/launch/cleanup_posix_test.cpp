// The cleanup copy on Linux, run for real: the native launcher started in
// cleanup mode over a run directory made as a run makes it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

class CleanupCopy : public hull_test::TempDirTest {
 protected:
  CleanupCopy() : TempDirTest("hull-cleanup") {}
  void SetUp() override {
    TempDirTest::SetUp();
    base = work + "/cache/.hull-runs";
    mkdir((work + "/cache").c_str(), 0700);
    mkdir(base.c_str(), 0700);
  }

  // A run's files: nested directories, a file held open by nobody, and a
  // link out of the run to a file that is not the run's.
  std::string make_run(const std::string& name) {
    std::string dir = base + "/" + name;
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/lib").c_str(), 0700);
    mkdir((dir + "/lib/deep \xC3\xA9").c_str(), 0700);
    std::ofstream(dir + "/app.jar") << "jar";
    std::ofstream(dir + "/lib/deep \xC3\xA9/native.so") << "so";
    symlink((work + "/outside").c_str(), (dir + "/lib/link").c_str());
    return dir;
  }

  // The copy as the exit procedure starts it: the directory, its name, and
  // the identity the run recorded (by default the directory's own now),
  // with the ticket the run leaves beside the directory (none: the line
  // as anyone could type it).
  int cleanup(const std::string& dir, const std::string& name, std::string identity = "", bool ticket = true) {
    if (identity.empty()) identity = identity_of(dir);
    const std::string secret = "00112233445566778899aabbccddeeff";
    if (ticket) std::ofstream(dir.substr(0, dir.rfind('/')) + "/.hull-ticket-" + name) << secret;
    std::string command = "XDG_CACHE_HOME='" + work + "/cache' " + (ticket ? "HULL_TICKET=" + secret + " " : "") +
                          "'" + std::string(HULL_NATIVE_PATH) + "' --hull-cleanup '" + dir + "' '" + name + "' '" +
                          identity + "'";
    return system(command.c_str());
  }

  static std::string identity_of(const std::string& dir) {
    struct stat s;
    if (lstat(dir.c_str(), &s) != 0) return "-";
    char text[64];
    snprintf(text, sizeof(text), "%016llx-%016llx", (unsigned long long)s.st_dev, (unsigned long long)s.st_ino);
    return text;
  }

  std::string base;
};

TEST_F(CleanupCopy, DeletesTheRunAndTheEmptyBaseButNoLinkTarget) {
  std::ofstream(work + "/outside") << "keep";
  std::string dir = make_run("r123-4567");
  EXPECT_EQ(cleanup(dir, "r123-4567"), 0);
  EXPECT_FALSE(exists(dir));
  EXPECT_FALSE(exists(base)) << "the base goes with its last run";
  EXPECT_TRUE(exists(work + "/outside"));
}

// Typed without the run's ticket, the cleanup line is the application's:
// the bare launcher says it holds no package, and nothing is deleted.
TEST_F(CleanupCopy, WithoutItsTicketTheLineIsTheApplications) {
  std::string dir = make_run("r123-4567");
  int status = cleanup(dir, "r123-4567", "", false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 94);
  EXPECT_TRUE(exists(dir + "/app.jar"));
}

// Only a directory of a run's shape right below the base is deleted; the
// base stays while another run's directory is in it.
TEST_F(CleanupCopy, LeavesWhatNoRunMade) {
  std::string other = make_run("r1-2");
  std::string odd = make_run("not-a-run");
  EXPECT_EQ(cleanup(odd, "not-a-run"), 0);
  EXPECT_TRUE(exists(odd + "/app.jar"));
  std::string elsewhere = work + "/r5-6";
  mkdir(elsewhere.c_str(), 0700);
  EXPECT_EQ(cleanup(elsewhere, "r5-6"), 0);
  EXPECT_TRUE(exists(elsewhere));
  EXPECT_EQ(cleanup(other, "r1-2"), 0);
  EXPECT_FALSE(exists(other));
  EXPECT_TRUE(exists(base));
}

// The copy deletes only the directory the run made: one swapped for a link
// (to a directory of the user's) or for another directory since, or a
// command line without the identity, leaves everything where it is.
TEST_F(CleanupCopy, DeletesOnlyTheDirectoryTheRunMade) {
  std::string victim = work + "/victim";
  mkdir(victim.c_str(), 0700);
  std::ofstream(victim + "/r9-9.txt") << "keep";
  const struct {
    const char* what;
    std::function<std::string(const std::string& dir)> swap;  // returns the identity given
    const char* kept;  // what must still be in the directory's place
  } cases[] = {
      {"swapped for a link", [&](const std::string& dir) {
         std::string id = identity_of(dir);
         system(("rm -rf '" + dir + "'").c_str());
         symlink(victim.c_str(), dir.c_str());
         return id;
       }, "r9-9.txt"},
      {"swapped for another directory", [&](const std::string& dir) {
         std::string id = identity_of(dir);
         rename(dir.c_str(), (work + "/moved").c_str());
         mkdir(dir.c_str(), 0700);
         std::ofstream(dir + "/r9-9.txt") << "keep";
         return id;
       }, "r9-9.txt"},
      {"no identity", [&](const std::string&) { return std::string("-"); }, "app.jar"},
  };
  for (const auto& c : cases) {
    std::string dir = make_run("r9-9");
    std::string id = c.swap(dir);
    EXPECT_EQ(cleanup(dir, "r9-9", id), 0) << c.what;
    EXPECT_TRUE(exists(dir + "/" + c.kept)) << c.what;
    EXPECT_EQ(read_file(victim + "/r9-9.txt"), "keep") << c.what;
    system(("rm -rf '" + dir + "' '" + work + "/moved'").c_str());
  }
}

}  // namespace
