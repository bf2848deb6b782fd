// The run directory end to end: whatever stands at the names a run would
// take, a run uses a directory it made itself or stops with its numbered
// message, and nothing outside its own directory changes; runs that
// overlap (in a container, where every launch is pid 1) keep their own
// files; the leftovers of a killed run go with a later start, a live run's
// never.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "linux_test_support.h"
#include "support/temp_dir.h"

namespace {

// The value of the first "key=" line.
std::string line_value(const std::string& out, const std::string& key) {
  size_t at = out.rfind(key + "=", 0) == 0 ? 0 : out.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  if (out[at] == '\n') ++at;
  size_t from = at + key.size() + 1;
  return out.substr(from, out.find('\n', from) - from);
}

// Every entry below `root` (links not followed) with its type, mode and,
// for a file, its content.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> seen;
  std::string listing = work_listing(root);
  size_t at = 0, end;
  while ((end = listing.find('\n', at)) != std::string::npos) {
    std::string path = listing.substr(at, end - at);
    at = end + 1;
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) continue;
    std::string what = std::to_string(s.st_mode);
    if (S_ISREG(s.st_mode)) what += " " + read_text(path);
    seen[path] = what;
  }
  return seen;
}

struct Launch {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // "" unsets
  std::function<void(pid_t pid, uint32_t seconds)> plant;  // in the child, before the launcher starts
  std::string prefix = "";    // a program the launcher runs under (unshare)
  std::string snapshot = "";  // a directory listed to planted.txt once planted
};

// Every entry below `dir`: path, mode and type, one a line.
std::string snapshot_command(const std::string& dir, const std::string& to) {
  return "find " + quote(dir) + " -mindepth 1 -printf '%p %m %y\\n' | LC_ALL=C sort >" + quote(to);
}

class RunDirectory : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-rundir-e2e");
    ASSERT_FALSE(work.empty());
    app = work + "/app";
    write_text(work + "/data.txt", "packaged data\n");
    write_text(work + "/settings.txt", "jvm.options=-XX:ErrorFile=" + work + "/hs_err.log\n");
    std::string command = quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                          " --name Fixture --settings " + quote(work + "/settings.txt") + " --classes " +
                          quote(PACKAGED_CLASSES) + " --main-class demo.Hello --runtime-side " + quote(FIXTURE_JAR) +
                          " --file data.txt=" + quote(work + "/data.txt") + " >" + quote(work + "/pack.txt") + " 2>&1";
    pack_status = system(command.c_str());
  }
  void SetUp() override { ASSERT_EQ(pack_status, 0) << read_text(work + "/pack.txt"); }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }

  // Starts the package from the work directory, its output into
  // `name`.out and `name`.err; the plant runs in the launcher's own
  // process, so it sees the process id and uptime second the run will.
  static pid_t start(const std::string& name, const Launch& l) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(work.c_str()) != 0) _exit(120);
    for (const auto& e : l.env) e.second.empty() ? unsetenv(e.first.c_str()) : setenv(e.first.c_str(), e.second.c_str(), 1);
    unsetenv("DISPLAY");
    int out = open((work + "/" + name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((work + "/" + name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t ms = uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
    if (l.plant) l.plant(getpid(), (ms / 1000) & 0xFFFF);
    if (!l.snapshot.empty()) system(snapshot_command(l.snapshot, work + "/planted.txt").c_str());
    std::vector<std::string> args;
    if (!l.prefix.empty()) args = {"/usr/bin/unshare", "--pid", "--fork"};
    args.push_back(app);
    args.push_back(std::string("--hull-jvm=") + HULL_TEST_JVM);
    args.insert(args.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }

  static int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string out_of(const std::string& name) { return read_text(work + "/" + name + ".out"); }

  // Waits for the run's "resdir=" line.
  static std::string resdir_of(const std::string& name) {
    for (int i = 0; i < 200 && line_value(out_of(name), "resdir").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return line_value(out_of(name), "resdir");
  }

  static std::string work, app;
  static int pack_status;
};

std::string RunDirectory::work, RunDirectory::app;
int RunDirectory::pack_status = -1;

std::string name_at(uint32_t seconds, pid_t pid) {
  return "r" + std::to_string(seconds & 0xFFFF) + "-" + std::to_string(pid);
}

TEST_F(RunDirectory, NothingOutsideTheRunsOwnDirectoryChanges) {
  const std::string cache = work + "/cache", base = cache + "/.hull-runs", victim = work + "/victim";
  const std::string fallback = work + "/tmp/.hull-runs-" + std::to_string(geteuid());
  // Plants `make` at the names of this second and the next.
  auto at_names = [&](std::function<void(const std::string&)> make) {
    return [=](pid_t pid, uint32_t s) {
      for (uint32_t i = 0; i < 2; ++i) make(base + "/" + name_at(s + i, pid));
    };
  };
  const struct {
    const char* what;
    Launch launch;
    std::string base;  // where the ResourceDir must be, "" when the run stops
    int exit_code;
  } cases[] = {
      {"no ~/.cache", {{"null"}, {{"HOME", work + "/h1"}, {"XDG_CACHE_HOME", ""}}, nullptr, ""},
       work + "/h1/.cache/.hull-runs/", 0},
      {"a relative XDG_CACHE_HOME", {{"null"}, {{"HOME", work + "/h2"}, {"XDG_CACHE_HOME", "rel"}}, nullptr, ""},
       work + "/h2/.cache/.hull-runs/", 0},
      {"a directory at the name", {{"null"}, {{"XDG_CACHE_HOME", cache}}, at_names([](const std::string& p) {
         mkdir(p.c_str(), 0700);
       }), "", base}, base + "/", 0},
      {"a link at the name", {{"null"}, {{"XDG_CACHE_HOME", cache}}, at_names([&](const std::string& p) {
         symlink(victim.c_str(), p.c_str());
       }), "", base}, base + "/", 0},
      {"a file at the name", {{"null"}, {{"XDG_CACHE_HOME", cache}}, at_names([](const std::string& p) {
         write_text(p, "a file");
       }), "", base}, base + "/", 0},
      {"a world-writable directory at the name", {{"null"}, {{"XDG_CACHE_HOME", cache}}, at_names([](const std::string& p) {
         mkdir(p.c_str(), 0777);
         chmod(p.c_str(), 0777);
         write_text(p + "/uname", "#!/bin/sh\necho planted\n");
         chmod((p + "/uname").c_str(), 0755);
       }), "", base}, base + "/", 0},
      {"a link at an extracted file's name", {{"null"}, {{"XDG_CACHE_HOME", cache}}, at_names([&](const std::string& p) {
         mkdir(p.c_str(), 0700);
         symlink((victim + "/keep.txt").c_str(), (p + "/data.txt").c_str());
       }), "", base}, base + "/", 0},
      {"a fallback open to others", {{"null"}, {{"HOME", ""}, {"XDG_CACHE_HOME", ""}, {"TMPDIR", work + "/tmp"}},
       [&](pid_t, uint32_t) { mkdir(fallback.c_str(), 0777); chmod(fallback.c_str(), 0777); }, ""}, "", 24},
      {"a ResourceDir swapped for a link before cleanup", {{"swap:" + victim}, {{"XDG_CACHE_HOME", cache}}, nullptr, ""},
       base + "/", 0},
  };
  for (const auto& c : cases) {
    system(("rm -rf " + quote(cache) + " " + quote(victim) + " " + quote(work + "/h1") + " " + quote(work + "/h2") +
            " " + quote(work + "/tmp") + " " + quote(work + "/rel")).c_str());
    for (const std::string& d : {cache, victim, work + "/h1", work + "/h2", work + "/tmp"}) mkdir(d.c_str(), 0700);
    mkdir(base.c_str(), 0700);
    write_text(victim + "/keep.txt", "mine\n");
    std::map<std::string, std::string> before = tree_of(victim);
    unlink((work + "/planted.txt").c_str());
    int code = finish(start("row", c.launch));
    std::string planted = read_text(work + "/planted.txt");
    std::string out = out_of("row");
    EXPECT_EQ(code, c.exit_code) << c.what << "\n" << out << read_text(work + "/row.err");
    std::string resdir = line_value(out, "resdir");
    if (c.base.empty()) {
      // The report is on standard error.
      const std::string err = read_text(work + "/row.err");
      EXPECT_NE(err.find(std::to_string(c.exit_code) + " "), std::string::npos) << c.what << "\n" << out << err;
      EXPECT_EQ(resdir, "") << c.what;
    } else {
      EXPECT_EQ(resdir.rfind(c.base, 0), 0u) << c.what << ": " << resdir;
      EXPECT_EQ(planted.find(resdir + " "), std::string::npos) << c.what << ": took a planted name " << resdir;
      // A directory swapped for a link is no longer the run's: the link stays.
      if (c.launch.args[0].rfind("swap:", 0) != 0) {
        EXPECT_TRUE(gone_soon(resdir)) << c.what << ": " << resdir;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a cleanup copy to do harm
    EXPECT_EQ(tree_of(victim), before) << c.what;
    if (!c.launch.snapshot.empty()) {
      EXPECT_GE(count_of(planted, "\n"), 2u) << c.what << ": nothing planted";
      system(snapshot_command(base, work + "/after.txt").c_str());
      EXPECT_EQ(read_text(work + "/after.txt"), planted) << c.what;
    }
    EXPECT_FALSE(exists(work + "/rel")) << c.what;
  }
}

// In a container (here a pid namespace of its own per launch) every launch
// is pid 1 and the uptime is the host's: three overlapping launches still
// take three directories and each keeps its files until it ends.
TEST_F(RunDirectory, OverlappingLaunchesInAContainerKeepTheirOwnFiles) {
  if (system("/usr/bin/unshare --pid --fork /bin/true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare --pid --fork is not permitted here (no CAP_SYS_ADMIN or no user namespaces)";
  std::string cache = work + "/cache-ns";
  mkdir(cache.c_str(), 0700);
  std::vector<pid_t> pids;
  for (int i = 0; i < 3; ++i) {
    pids.push_back(start("ns" + std::to_string(i), {{"hold:" + std::to_string(3000 - 800 * i)}, {{"XDG_CACHE_HOME", cache}}, nullptr, "unshare"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  std::vector<std::string> dirs;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(finish(pids[i]), 0) << out_of("ns" + std::to_string(i));
    std::string out = out_of("ns" + std::to_string(i));
    EXPECT_EQ(line_value(out, "kept"), "true") << out;
    std::string resdir = line_value(out, "resdir");
    EXPECT_EQ(resdir.substr(resdir.size() - 2), "-1") << "pid 1 in its namespace: " << resdir;
    for (const std::string& d : dirs) EXPECT_NE(d, resdir);
    dirs.push_back(resdir);
  }
}

// A run killed with SIGKILL leaves its directory and its channel's names;
// the next start removes both once it is a minute old (made so here). A live run's directory is
// never touched, even when it looks old and its process id says nothing.
TEST_F(RunDirectory, AKilledRunIsSweptALiveOneNever) {
  std::string cache = work + "/cache-sweep";
  mkdir(cache.c_str(), 0700);
  Launch hold = {{"hold:60000"}, {{"XDG_CACHE_HOME", cache}}, nullptr, ""};
  pid_t killed = start("killed", hold);
  std::string killed_dir = resdir_of("killed");
  ASSERT_FALSE(killed_dir.empty()) << out_of("killed");
  kill(killed, SIGKILL);
  finish(killed);
  ASSERT_TRUE(exists(killed_dir + "/data.txt"));
  // Its channel's names outlive it too, in the system's shared memory.
  const std::string killed_name = killed_dir.substr(killed_dir.rfind('/') + 1);
  const std::string block = "/dev/shm/Hull.Ctl.SharedMem." + killed_name;
  const std::string semaphore = "/dev/shm/sem.Hull.Ctl.RequestSent." + killed_name;
  ASSERT_TRUE(exists(block)) << block;

  Launch live_hold = {{"hold:6000"}, {{"XDG_CACHE_HOME", cache}}, nullptr, ""};
  pid_t live = start("live", live_hold);
  std::string live_dir = resdir_of("live");
  ASSERT_FALSE(live_dir.empty()) << out_of("live");
  struct timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  for (const std::string& d : {killed_dir, live_dir}) utimes(d.c_str(), old);

  pid_t later = start("later", {{"--hull-trace", "null"}, {{"XDG_CACHE_HOME", cache}}, nullptr, ""});
  EXPECT_EQ(finish(later), 0) << out_of("later");
  EXPECT_NE(out_of("later").find("!swept " + killed_name + " ("), std::string::npos) << out_of("later");
  EXPECT_FALSE(exists(killed_dir));
  EXPECT_FALSE(exists(block)) << "the sweep left the killed run's channel";
  EXPECT_FALSE(exists(semaphore));
  EXPECT_TRUE(exists(live_dir + "/data.txt"));
  EXPECT_EQ(finish(live), 0) << out_of("live");
  EXPECT_EQ(line_value(out_of("live"), "kept"), "true") << out_of("live");
}

}  // namespace
