// A package's files, written into the run's ResourceDir under Wine, and the
// environment the launcher shapes, seen through its trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "format/blocks.h"

namespace {


Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = uint8_t(seed >> 16);
  }
  return b;
}

}  // namespace

// Nested names, two files in one directory, an empty file and one of
// several MiB land byte for byte in the ResourceDir. A watcher holds them
// open from the moment they appear, so a cleanup copy cannot take them
// before they are compared; what is left is removed here.
TEST(Extraction, FilesLandByteIdenticalInTheResourceDir) {
  std::string dir = make_work_dir("extract");
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"lib/x/a.dll", pattern(3000, 1)}, {"sub/one.txt", pattern(10, 2)},
      {"sub/two.txt", pattern(20, 3)},   {"empty.txt", {}},
      {"big.bin", pattern(5 << 20, 4)},
  };
  std::string names;
  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/files/" + name;
    std::system(("mkdir -p " + shell_quote(path.substr(0, path.rfind('/')))).c_str());
    write_file(path, bytes);
    names += " " + shell_quote(name);
  }
  std::string exe = dir + "/App.exe", err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                                " --name Extract --files " + shell_quote(dir + "/files"),
                            &err))
      << err;

  std::string ready = dir + "/ready", found = dir + "/found", release = dir + "/release";
  std::string watcher = "cd " + shell_quote(dir) + " && " + wine_env() + " " +
                        shell_quote(std::string(HULL_WIN32_DIR) + "/resdir_watch.exe") + " " +
                        shell_quote(windows_path(ready)) + " " + shell_quote(windows_path(found)) + " " +
                        shell_quote(windows_path(release)) + names + " >watcher.log 2>&1 &";
  std::system(watcher.c_str());
  ASSERT_TRUE(wait_for(ready, 60)) << "the watcher did not start";

  // The watcher lets go when this test ends, however it ends.
  struct Release {
    std::string path;
    ~Release() { write_text(path, ""); }
  } let_go{release};
  RunResult r = run_exe(exe, {"--hull-trace"});
  EXPECT_EQ(0, r.exit_code) << r.out;
  ASSERT_TRUE(wait_for(found, 60)) << "the watcher never held the run's files\n" << r.out;
  Bytes where = read_file(found);
  std::string resdir(where.begin(), where.end());
  EXPECT_EQ(resdir, traced(r.out, "RESDIR="));
  std::string unix_resdir = unix_path(resdir);
  ASSERT_FALSE(unix_resdir.empty());
  for (const auto& [name, bytes] : files) {
    EXPECT_TRUE(read_file(unix_resdir + "/" + name) == bytes) << name;
    EXPECT_NE(std::string::npos, r.out.find("!file " + name + " len=" + std::to_string(bytes.size())))
        << name;
  }
  write_text(release, "");
  // Released, the files go with the cleanup copy's next attempt.
  for (int i = 0; i < 200 && access(unix_resdir.c_str(), F_OK) == 0; ++i) usleep(50000);
  EXPECT_NE(0, access(unix_resdir.c_str(), F_OK)) << "the cleanup copy left the ResourceDir";
  std::system(("rm -rf " + shell_quote(unix_resdir)).c_str());
}

namespace {

// A package whose one file record is renamed to `name` (of the same length
// as "zz/evil.txt"), as no packager would write it.
std::string with_record_name(const std::string& dir, const std::u16string& name) {
  write_text(dir + "/evil.txt", "must not be written\n");
  write_text(dir + "/good.txt", "written first if at all\n");
  std::string exe = dir + "/App.exe", err;
  EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                                " --name Evil --file aa.txt=" + shell_quote(dir + "/good.txt") +
                                " --file zz/evil.txt=" + shell_quote(dir + "/evil.txt"),
                            &err))
      << err;
  Bytes image = read_file(exe);
  for (size_t offset : block_offsets(image)) {
    if (block_type(image.data() + offset) != 'F') continue;
    Bytes plain = plain_payload(image, offset);
    if (plain[4] != 'z') continue;
    for (size_t i = 0; i < name.size(); ++i) {
      plain[4 + 2 * i] = uint8_t(name[i]);
      plain[5 + 2 * i] = uint8_t(name[i] >> 8);
    }
    rewrite_block(image, offset, 'F', plain);
  }
  write_file(exe, image);
  return exe;
}

}  // namespace

TEST(Extraction, NamesOutsideTheResourceDirAreRefusedBeforeAnyWrite) {
  const struct {
    const char* what;
    std::u16string name;
    const char* escape;  // where the file would land, relative to the ResourceDir
  } cases[] = {
      {"step up", u"../evil.txt", "../evil.txt"},
      {"leading separator", u"\\zz\\evil.tx", nullptr},
      {"drive", u"C:\\evil.txt", nullptr},
  };
  for (const auto& c : cases) {
    std::string exe = with_record_name(make_work_dir(std::string("evil ") + c.what), c.name);
    RunResult r = run_exe(exe, {"--hull-trace"});
    EXPECT_EQ(96, r.exit_code) << c.what << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find("96 The package holds a file named")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("!file ")) << c.what << ": nothing is written\n" << r.out;
    std::string resdir = unix_path(traced(r.out, "RESDIR="));
    ASSERT_FALSE(resdir.empty());
    if (c.escape) {
      EXPECT_NE(0, access((resdir + "/" + c.escape).c_str(), F_OK)) << c.what;
    }
    EXPECT_NE(0, access(unix_path("C:\\evil.txt").c_str(), F_OK)) << c.what;
    std::system(("rm -rf " + shell_quote(resdir)).c_str());
  }
}

// The search path starts with the run's two directories, after the old
// value the trace shows, and the option texts carry their tokens expanded:
// the first removed variable's value lives on only in option text A.
TEST(Environment, SearchPathIsRebuiltInFrontOfTheOldOne) {
  std::string dir = make_work_dir("environment");
  write_text(dir + "/a.txt", "a\n");
  std::string exe = dir + "/App.exe", err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                                " --name Env --file a.txt=" + shell_quote(dir + "/a.txt") +
                                " --set 'class.path=%RESDIR%\\lib;%CLASSPATH%' --set 'library.path=%EXEDIR%;%PATH%'",
                            &err))
      << err;
  setenv("CLASSPATH", "C:\\user\\own.jar", 1);
  RunResult r = run_exe(exe, {"--hull-trace"});
  unsetenv("CLASSPATH");
  ASSERT_EQ(0, r.exit_code) << r.out;
  std::string resdir = traced(r.out, "RESDIR=");
  std::string old_path = traced(r.out, "PATH=");
  EXPECT_NE(std::string::npos, resdir.find("\\HullRuns\\r")) << resdir;
  EXPECT_EQ(resdir + ";" + windows_path(dir) + ";" + old_path, traced(r.out, "new PATH="));
  EXPECT_EQ(resdir + "\\lib;C:\\user\\own.jar", traced(r.out, "option A=")) << r.out;
  EXPECT_EQ(windows_path(dir) + ";" + old_path, traced(r.out, "option B=")) << r.out;
  std::system(("rm -rf " + shell_quote(unix_path(resdir))).c_str());
}
