// The cleanup copy on Linux, run for real: the native launcher started in
// cleanup mode over a run directory made as a run makes it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

class CleanupCopy : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hull-cleanup-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    work = buffer.data();
    base = work + "/cache/.hull-runs";
    mkdir((work + "/cache").c_str(), 0700);
    mkdir(base.c_str(), 0700);
  }
  void TearDown() override { system(("rm -rf '" + work + "'").c_str()); }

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

  int cleanup(const std::string& dir, const std::string& name) {
    std::string command = "XDG_CACHE_HOME='" + work + "/cache' '" + std::string(HULL_NATIVE_PATH) +
                          "' --hull-cleanup '" + dir + "' '" + name + "'";
    return system(command.c_str());
  }

  std::string work, base;
};

TEST_F(CleanupCopy, DeletesTheRunAndTheEmptyBaseButNoLinkTarget) {
  std::ofstream(work + "/outside") << "keep";
  std::string dir = make_run("r123-4567");
  EXPECT_EQ(cleanup(dir, "r123-4567"), 0);
  EXPECT_FALSE(exists(dir));
  EXPECT_FALSE(exists(base)) << "the base goes with its last run";
  EXPECT_TRUE(exists(work + "/outside"));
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

}  // namespace
