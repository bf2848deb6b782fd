// The sweep on Linux over a base made as runs make it: what it removes and
// what it never touches.
#include "launch/sweep.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

// A process id that was alive a moment ago and is no more.
pid_t dead_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class PosixSweep : public hull_test::TempDirTest {
 protected:
  PosixSweep() : TempDirTest("hull-sweep") {}
  void SetUp() override {
    TempDirTest::SetUp();
    const char* cache = getenv("XDG_CACHE_HOME");
    had_cache = cache != nullptr;
    if (cache) saved_cache = cache;
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
    base = work + "/cache/.hull-runs";
    system(("mkdir -p '" + base + "' '" + work + "/outside'").c_str());
    std::ofstream(work + "/outside/r1-1.txt") << "mine";
  }
  void TearDown() override {
    if (had_cache) setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    TempDirTest::TearDown();
  }

  // A run's directory with a file, a nested one and a link out of it, last
  // changed `age` seconds ago.
  std::string make_run(const std::string& name, int age) {
    std::string dir = base + "/" + name;
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/lib").c_str(), 0700);
    std::ofstream(dir + "/lib/a.so") << "so";
    symlink((work + "/outside").c_str(), (dir + "/out").c_str());
    struct timeval times[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
    utimes(dir.c_str(), times);
    return dir;
  }

  std::string base, saved_cache;
  bool had_cache = false;
};

TEST_F(PosixSweep, RemovesOnlyRunsThatAreOver) {
  std::string dead = std::to_string(dead_pid());
  std::string killed = make_run("r10-" + dead, 120);
  std::string young = make_run("r11-" + dead, 5);
  std::string live = make_run("r12-1", 120);  // pid 1 lives, and started long before
  std::string held = make_run("r13-" + dead, 120);
  std::string own = make_run("r14-" + dead, 120);
  std::string docs = make_run("docs", 120);
  std::string link = base + "/r15-" + dead;
  symlink((work + "/outside").c_str(), link.c_str());
  // The link's target as old as a dead run's directory: only the link
  // itself keeps the sweep out of it.
  struct timeval old_times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  utimes((work + "/outside").c_str(), old_times);
  int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  // Held shared is held too.
  std::string shared = make_run("r16-" + dead, 120);
  int shared_lock = open(shared.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(shared_lock, LOCK_SH | LOCK_NB), 0);

  std::u16string own16(own.begin() + int(base.size()) + 1, own.end());
  EXPECT_EQ(sweep_leftover_runs(own16.c_str()), 1);
  EXPECT_FALSE(exists(killed));
  for (const std::string& kept : {young, live, held, shared, own, docs, link})
    EXPECT_TRUE(exists(kept + "/lib/a.so") || exists(kept + "/r1-1.txt")) << kept;
  EXPECT_TRUE(exists(work + "/outside/r1-1.txt"));
  close(lock);
  close(shared_lock);
}

// Each start removes at most SWEEP_REMOVALS directories; later starts
// take the rest.
TEST_F(PosixSweep, WorkPerStartIsBounded) {
  std::string dead = std::to_string(dead_pid());
  for (int i = 0; i < SWEEP_REMOVALS + 2; ++i) make_run("r" + std::to_string(20 + i) + "-" + dead, 120);
  EXPECT_EQ(sweep_leftover_runs(u"r1-1"), SWEEP_REMOVALS);
  EXPECT_EQ(sweep_leftover_runs(u"r1-1"), 2);
  EXPECT_EQ(sweep_leftover_runs(u"r1-1"), 0);
}

}  // namespace
