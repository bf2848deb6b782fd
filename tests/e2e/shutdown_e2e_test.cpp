// The way out of a launch, for real under Wine: one exit however many
// threads leave at once, and a cleanup copy that deletes the run's files
// once they are free and nothing that is not a run's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"

namespace {

// Wine keeps drive C in the prefix.
std::string linux_path(const std::string& windows) {
  std::string p = windows;
  if (p.compare(0, 3, "C:\\") == 0) p = std::string(HULL_WIN32_DIR) + "/wineprefix/drive_c/" + p.substr(3);
  if (p.compare(0, 3, "Z:\\") == 0) p = p.substr(2);
  for (char& c : p) if (c == '\\') c = '/';
  return p;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void remove_tree(const std::string& path) {
  std::system(("rm -rf '" + path + "'").c_str());
}

// Each test runs the helpers from its own directory: run_exe writes the
// output files beside the program.
std::string copy_in(const std::string& dir, const std::string& program) {
  std::string to = dir + "/" + program;
  write_file(to, read_file(std::string(HULL_WIN32_DIR) + "/" + program));
  return to;
}

std::string wine_temp(const std::string& probe) {
  RunResult r = run_exe(probe, {"temp"});
  std::string t = r.out.substr(0, r.out.find_first_of("\r\n"));
  EXPECT_TRUE(!t.empty() && t.back() == '\\') << r.out << r.err;
  return t;
}

// Waits up to `seconds` for `done`; the copy runs on after its parent ends.
template <typename Done>
bool wait_for(Done done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0, end;
  while ((end = text.find('\n', at)) != std::string::npos) {
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

std::string run_name_for(int serial) {
  return "r" + std::to_string(serial) + "-" + std::to_string(getpid());
}

}  // namespace

// Eight threads call the exit procedure at the same moment, each with a
// code of its own: one exit trace, one cleanup copy, the first one's code.
TEST(ExitRace, OneExitOneCleanupCopyAndTheFirstCode) {
  std::string dir = make_work_dir("exit race");
  std::string probe = copy_in(dir, "exit_probe.exe");
  std::string record = dir + "/record.txt";
  setenv("HULL_PROBE_RECORD", windows_path(record).c_str(), 1);
  // A directory that is there: the run leaves the copy's ticket beside it.
  std::system(("mkdir -p '" + dir + "/some where'").c_str());
  std::string resource_dir = windows_path(dir + "/some where") + "\\r1-2";
  for (const char* trace : {"1", "0"}) {
    SCOPED_TRACE(trace);
    unlink(record.c_str());
    RunResult r = run_exe(probe, {"race", "8", resource_dir, "r1-2", trace});
    ASSERT_GE(r.exit_code, 100) << r.out;
    ASSERT_LT(r.exit_code, 108) << r.out;
    bool traced = trace[0] == '1';
    EXPECT_EQ(count_of(r.out, "!shut down ["), traced ? 1u : 0u) << r.out;
    EXPECT_EQ(count_of(r.out, "!status="), traced ? 1u : 0u) << r.out;
    if (traced) {
      EXPECT_NE(r.out.find("!status=" + std::to_string(r.exit_code) + " live="), std::string::npos) << r.out;
    }
    ASSERT_TRUE(wait_for([&] { return exists(record); }, 20));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // room for a second copy to show
    Bytes b = read_file(record);
    std::string expected = windows_path(probe) + "|--hull-cleanup|" + resource_dir +
                           "|r1-2|0000000000000001-0000000000000002|ticket";
    EXPECT_EQ(lines_of(std::string(b.begin(), b.end())), std::vector<std::string>{expected});
  }
  unsetenv("HULL_PROBE_RECORD");
}

// Without a display the box returns at once, so every case ends; the box
// itself is seen in the unit tests.
TEST(AbortHook, EndsWith666AfterItsLineAndTheExitTrace) {
  std::string dir = make_work_dir("abort hook");
  std::string probe = copy_in(dir, "exit_probe.exe");
  for (const char* quiet : {"0", "1"}) {
    RunResult r = run_exe(probe, {"abort", quiet, "0"});
    EXPECT_EQ(r.exit_code, 666) << r.out;
    EXPECT_EQ(r.out.find("\r\n!VM abort hook ["), 0u) << r.out;
    size_t shut = r.out.find("\r\n!shut down [");
    EXPECT_NE(shut, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\n!status=666 live=", shut), std::string::npos) << r.out;
  }
  // Untraced, standard output stays the application's: nothing is added.
  RunResult r = run_exe(probe, {"abort", "1", "0", "0"});
  EXPECT_EQ(r.exit_code, 666) << r.out;
  EXPECT_EQ(r.out, "");
}

// A run that ends before it made its ResourceDir has nothing to clean.
TEST(ExitRace, NoResourceDirStartsNoCleanupCopy) {
  std::string dir = make_work_dir("exit no dir");
  std::string probe = copy_in(dir, "exit_probe.exe");
  std::string record = dir + "/record.txt";
  setenv("HULL_PROBE_RECORD", windows_path(record).c_str(), 1);
  RunResult r = run_exe(probe, {"race", "3", "-", "r1-2", "1"});
  EXPECT_GE(r.exit_code, 100) << r.out;
  EXPECT_EQ(count_of(r.out, "!shut down ["), 1u) << r.out;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(exists(record));
  unsetenv("HULL_PROBE_RECORD");
}

// The exiting process still holds a file of its ResourceDir when it starts
// the copy, as a launcher does whose VM has a library open.
TEST(CleanupCopy, DeletesAHeldFileOnceItIsReleased) {
  std::string dir = make_work_dir("cleanup held");
  std::string probe = copy_in(dir, "exit_probe.exe");
  std::string stub = copy_in(dir, HULL_STUB_NAME);
  std::string temp = wine_temp(probe);
  std::string name = run_name_for(7);
  RunResult r = run_exe(probe, {"hold", windows_path(stub), name, "3000"});
  remove_tree(linux_path(temp + name));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("copy exit=0 "), 0u) << r.out;
  EXPECT_NE(r.out.find(" left=0 deleted while held=0"), std::string::npos) << r.out;
  long ran = std::strtol(r.out.c_str() + r.out.find("ran=") + 4, nullptr, 10);
  long after = std::strtol(r.out.c_str() + r.out.find("after release=") + 14, nullptr, 10);
  EXPECT_GE(ran, 3000) << r.out;   // it waited for the file
  EXPECT_LT(after, 30000) << r.out;  // and went on within the budget
}

TEST(CleanupCopy, LeavesEveryDirectoryThatIsNotAResourceDir) {
  std::string dir = make_work_dir("cleanup refused");
  std::string probe = copy_in(dir, "exit_probe.exe");
  std::string stub = copy_in(dir, HULL_STUB_NAME);
  std::string temp = wine_temp(probe);
  std::string pid = std::to_string(getpid());
  struct Case {
    std::string dir;  // Windows path
    std::string name;
  } cases[] = {
      {windows_path(dir) + "\\r12-345", "r12-345"},                  // a RunName, but not in a run's place
      {temp + "hull-e2e-docs-" + pid, "hull-e2e-docs-" + pid},     // not a RunName
      {temp + run_name_for(8), run_name_for(9)},                     // another run's name
      {temp + "r1-" + pid + "\\sub", "sub"},
  };
  for (const Case& c : cases) {
    std::string keep = linux_path(c.dir) + "/keep.txt";
    std::system(("mkdir -p '" + linux_path(c.dir) + "'").c_str());
    write_text(keep, "mine\n");
    // With its ticket, as a run would start it: the copy's own checks refuse.
    const std::string secret = "00112233445566778899aabbccddeeff";
    const std::string parent = linux_path(c.dir.substr(0, c.dir.rfind('\\')));
    write_text(parent + "/.hull-ticket-" + c.name, secret);
    RunResult r = run_exe(stub, {"--hull-cleanup", c.dir, c.name, "-"}, "HULL_TICKET=" + secret);
    EXPECT_EQ(r.exit_code, 0) << c.dir << r.out;
    EXPECT_TRUE(exists(keep)) << c.dir;
    EXPECT_FALSE(exists(parent + "/.hull-ticket-" + c.name)) << c.dir;
    // Typed by anyone, the same line is the application's: the bare stub
    // says it holds no package.
    r = run_exe(stub, {"--hull-cleanup", c.dir, c.name, "-"});
    EXPECT_EQ(r.exit_code, 94) << c.dir << r.out;
    EXPECT_TRUE(exists(keep)) << c.dir;
  }
  remove_tree(linux_path(temp + "hull-e2e-docs-" + pid));
  remove_tree(linux_path(temp + run_name_for(8)));
  remove_tree(linux_path(temp + "r1-" + pid));
}

// A whole run: the files it extracted, in nested directories, are gone once
// the process and its cleanup copy have ended, and so is the base directory
// it left empty. The run gets a base directory of its own, as other tests
// make and remove theirs in the shared one at the same time.
TEST(CleanupCopy, AGoodRunLeavesNoResourceDirAndNoEmptyBase) {
  std::string dir = make_work_dir("cleanup good run");
  std::string probe = copy_in(dir, "exit_probe.exe");
  write_text(dir + "/a.dll", "a");
  write_text(dir + "/b.txt", std::string(300000, 'b'));
  write_text(dir + "/empty", "");
  std::string exe = dir + "/App.exe";
  std::string err;
  ASSERT_EQ(run_hullpack("--stub '" + stub_path() + "' --out '" + exe + "' --name Clean --file lib/x/a.dll='" +
                             dir + "/a.dll' --file lib/x/b.txt='" + dir + "/b.txt' --file empty='" + dir + "/empty'",
                         &err),
            0)
      << err;
  std::string appdata = dir + "/appdata";
  std::system(("mkdir -p '" + appdata + "'").c_str());
  RunResult r = run_exe(probe, {"appdata", windows_path(appdata), windows_path(exe), "--hull-trace"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string base = windows_path(appdata) + "\\HullRuns\\";
  size_t at = r.out.find("!RESDIR=" + base);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string resource_dir = r.out.substr(at + 8, r.out.find(" [", at) - at - 8);
  EXPECT_EQ(count_of(r.out, "\r\n!file "), 3u) << r.out;  // written, so there was something to remove
  EXPECT_TRUE(wait_for([&] { return !exists(linux_path(resource_dir)); }, 40)) << resource_dir;
  EXPECT_TRUE(wait_for([&] { return !exists(appdata + "/HullRuns"); }, 5));
  EXPECT_TRUE(exists(appdata));
}
