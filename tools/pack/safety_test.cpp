// hullpack against its own command line and inputs, as a careless or
// hostile user would drive it: it never harms an input or a special file,
// never hangs, and leaves nothing behind when it fails or is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <functional>
#include <thread>

#include "class_file_fixture.h"
#include "failure.h"
#include "inputs.h"
#include "listing.h"
#include "package_limits.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

class SafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_safety");
    write_file(dir / "hull.exe", fake_stub());
    write_file(dir / "app.cfg", "heap.mb=512\n");
    write_file(dir / "data.bin", "data");
    write_file(dir / "setup.exe", "installer");
    write_file(dir / "files/a.txt", "alpha");
    fs::create_directories(dir / "out");
  }
  void TearDown() override { fs::remove_all(dir); }

  // A package of everything above, into `out`, with `extra` options.
  std::string args(const fs::path& out, const std::string& extra = "") {
    return "--stub " + q(dir / "hull.exe") + " --out " + q(out) + " --name App --settings " + q(dir / "app.cfg") +
           " --files " + q(dir / "files") + " " + extra;
  }

  // No temporary output is left anywhere below the test directory.
  void expect_no_leftovers() {
    for (const auto& e : fs::recursive_directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".hullpack-"), std::string::npos) << e.path();
  }

  fs::path dir;
};

bool make_node(const fs::path& p, mode_t type) {
  return ::mknod(p.c_str(), type | 0644, type == S_IFCHR ? makedev(1, 5) : 0) == 0;
}

TEST_F(SafetyTest, OutputThatIsNotARegularFileIsNeverReplaced) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;
    fs::file_type stays;
  } cases[] = {
      {"character device", [](const fs::path& p) { return make_node(p, S_IFCHR); }, fs::file_type::character},
      {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, fs::file_type::fifo},
      {"directory", [](const fs::path& p) { return fs::create_directory(p); }, fs::file_type::directory},
      {"symbolic link", [this](const fs::path& p) {
         fs::create_symlink(dir / "data.bin", p);
         return true;
       },
       fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path out = dir / "out" / "node";
    if (!c.make(out)) {
      // Only a machine that forbids device nodes even to root gets here.
      if (errno == EPERM) {
        std::cerr << "note: this machine does not let the test make a " << c.what << "\n";
        continue;
      }
      ADD_FAILURE() << "cannot make a " << c.what << " here";
      continue;
    }
    CliResult r = run_hullpack(dir, args(out));
    EXPECT_EQ(r.code, EXIT_WRITE) << r.err;
    EXPECT_NE(r.err.find("replaces only a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(fs::symlink_status(out).type(), c.stays);
    EXPECT_EQ(read_text(dir / "data.bin"), "data");
    fs::remove(out);
    expect_no_leftovers();
  }
}

TEST_F(SafetyTest, OutputIsNeverOneOfTheInputs) {
  fs::create_hard_link(dir / "hull.exe", dir / "hardlink.exe");
  const std::string stub = read_text(dir / "hull.exe");
  struct Case {
    const char* what;
    fs::path out;
    std::string extra;
  } cases[] = {
      {"the stub", dir / "hull.exe", ""},
      {"the stub by another spelling", dir / "out/../hull.exe", ""},
      {"the stub through a hard link", dir / "hardlink.exe", ""},
      {"the settings file", dir / "app.cfg", ""},
      {"a --file", dir / "data.bin", "--file x.bin=" + q(dir / "data.bin")},
      {"the installer", dir / "setup.exe", "--installer " + q(dir / "setup.exe")},
      {"a --data file", dir / "data.bin", "--data " + q(dir / "data.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = read_text(c.out);
    CliResult r = run_hullpack(dir, args(c.out, c.extra));
    EXPECT_EQ(r.code, EXIT_USAGE) << r.err;
    EXPECT_NE(r.err.find("never writes over what it reads"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(c.out), before);
    EXPECT_EQ(read_text(dir / "hull.exe"), stub);
    expect_no_leftovers();
  }
}

// An output inside the tree it packages, or a temporary file that a killed
// run left there, is not packaged by the next run.
TEST_F(SafetyTest, OutputInsideThePackagedTreeIsLeftOut) {
  fs::path out = dir / "files/App.exe";
  ASSERT_EQ(run_hullpack(dir, args(out)).code, EXIT_OK);
  const Bytes first = read_file(out);
  write_file(dir / "files/.App.exe.hullpack-AbC123", "left by a kill -9");
  CliResult again = run_hullpack(dir, args(out));
  ASSERT_EQ(again.code, EXIT_OK) << again.err;
  EXPECT_NE(again.err.find("skipped"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(out), first);
  CliResult listing = run_hullpack(dir, "--inspect " + q(out));
  EXPECT_EQ(listing.out.find("App.exe ("), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("hullpack-"), std::string::npos) << listing.out;
}

// Every input is checked to be a regular file before it is opened: a FIFO
// or a device would otherwise be read forever (the runs have a time limit).
TEST_F(SafetyTest, SpecialFilesAsInputsAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::vector<const char*> specials = {"fifo"};
  if (make_node(dir / "zero", S_IFCHR)) specials.push_back("zero");
  else EXPECT_EQ(errno, EPERM) << "cannot make a character device here";
  ASSERT_EQ(run_hullpack(dir, args(dir / "out/App.exe")).code, EXIT_OK);
  const std::string out = q(dir / "out/New.exe");
  const std::string base = "--out " + out + " --name App ";
  const std::string stub = "--stub " + q(dir / "hull.exe") + " ";
  for (const char* special : specials) {
    const std::string s = q(dir / special);
    const std::string cases[] = {
        base + "--stub " + s,
        base + stub + "--settings " + s,
        base + stub + "--data " + s,
        base + stub + "--file x=" + s,
        base + stub + "--installer " + s,
        "--inspect " + s,
    };
    for (const std::string& c : cases) {
      SCOPED_TRACE(c);
      CliResult r = run_hullpack(dir, c);
      EXPECT_EQ(r.code, EXIT_INPUT) << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
  }
  fs::create_symlink(dir / "fifo", dir / "files/pipe");
  EXPECT_EQ(run_hullpack(dir, args(dir / "out/New.exe")).code, EXIT_INPUT);
  EXPECT_FALSE(fs::exists(dir / "out/New.exe"));
}

// An input is looked at when the package is planned and opened once, when
// it is written: what opens then must be the file looked at, or the run
// stops (a FIFO put in its place is not waited on).
TEST_F(SafetyTest, InputChangedSinceItWasLookedAtIsRefused) {
  const fs::path f = dir / "input.bin";
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"grown", [&] { std::ofstream(f, std::ios::app) << "more"; }},
      {"replaced", [&] {
         write_file(dir / "other.bin", "12345678");
         fs::rename(dir / "other.bin", f);
       }},
      {"a FIFO", [&] {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
       }},
      {"removed", [&] { fs::remove(f); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    fs::remove(f);
    write_file(f, "12345678");
    const InputFile planned = input_file(f.string(), "the file");
    ::close(open_planned(f.string(), planned.id, planned.size));
    change();
    try {
      ::close(open_planned(f.string(), planned.id, planned.size));
      ADD_FAILURE() << "opened a changed input";
    } catch (const Failure& e) {
      EXPECT_EQ(e.code, EXIT_INPUT) << e.what();
    }
  }
}

// SIGINT or SIGTERM in the middle of a write removes the temporary output,
// then ends the run with that signal.
TEST_F(SafetyTest, InterruptedRunLeavesNothingBehind) {
  fs::path big = dir / "big.bin";
  write_file(big, "");
  fs::resize_file(big, int64_t(400) << 20);  // sparse: costs no disk until written
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::path out = dir / "out/Big.exe";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A shell may have started the tests with these ignored; hullpack
      // keeps an ignored signal ignored.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      std::string a = "--stub=" + (dir / "hull.exe").string();
      std::string o = "--out=" + out.string();
      std::string d = "--data=" + big.string();
      ::execl(HULLPACK_PATH, "hullpack", a.c_str(), o.c_str(), "--name=Big", d.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait until the temporary output has grown, then stop the run.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir / "out"))
        writing = writing || (e.path().filename().string().find(".hullpack-") != std::string::npos &&
                              fs::file_size(e.path(), ec) > (1 << 20) && !ec);
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "the run ended before it could be stopped";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists(out));
    expect_no_leftovers();
  }
}

// Links are packaged under their own names with their targets' content
// when the target lies inside the tree; anything else is refused.
TEST_F(SafetyTest, SymbolicLinksInsideTheTreeOnly) {
  write_file(dir / "files/lib/libx.so.1", "library");
  fs::create_symlink("libx.so.1", dir / "files/lib/libx.so");
  fs::create_directory_symlink("lib", dir / "files/lib64");
  fs::path out = dir / "out/App.exe";
  CliResult r = run_hullpack(dir, args(out));
  ASSERT_EQ(r.code, EXIT_OK) << r.err;
  std::string listing = run_hullpack(dir, "--inspect " + q(out)).out;
  for (const char* name : {"lib/libx.so (7 bytes)", "lib/libx.so.1 (7 bytes)", "lib64/libx.so (7 bytes)"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;

  write_file(dir / "outside.txt", "secret");
  struct Case {
    const char* what;
    const char* link;
    fs::path target;
    const char* says;
  } cases[] = {
      {"to a file outside", "files/out.txt", dir / "outside.txt", "outside"},
      {"to a directory outside", "files/up", dir, "outside"},
      {"dangling", "files/gone.txt", dir / "files/nothing", "does not exist"},
      {"back to its own directory", "files/lib/loop", dir / "files/lib", "links back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.target, dir / c.link);
    CliResult bad = run_hullpack(dir, args(dir / "out/Bad.exe"));
    EXPECT_EQ(bad.code, EXIT_INPUT) << bad.err;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "out/Bad.exe"));
    fs::remove(dir / c.link);
  }
}

// A deep tree ends in a numbered refusal at the name limit, not in a
// library exception or a walk that runs out of memory.
TEST_F(SafetyTest, DeepTreeIsRefusedWithItsNumber) {
  fs::path deep = dir / "files";
  for (int i = 0; i < 400; ++i) deep /= "d";
  fs::create_directories(deep);
  write_file(deep / "x", "bottom");
  for (const char* option : {"--files", "--main-class Deep --classes"}) {
    SCOPED_TRACE(option);
    CliResult r = run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(dir / "out/Deep.exe") +
                                        " --name Deep " + option + " " + q(dir / "files"));
    EXPECT_EQ(r.code, EXIT_NAME) << r.err;
    EXPECT_NE(r.err.find("nested too deep"), std::string::npos) << r.err;
  }
}

// The 32-bit launcher maps its whole file and copies each record it reads
// beside it: a package it could not hold is refused before anything is
// written, and --inspect says so of one made by hand.
TEST_F(SafetyTest, PackageAboveWhatThe32BitStubHoldsIsRefused) {
  fs::path big = dir / "big.bin";
  write_file(big, "");
  struct Case {
    const char* what;
    int64_t size;
    std::string option;
  } cases[] = {
      {"data beyond the limit", WIN32_PACKAGE_LIMIT, "--data "},
      {"a file whose copy passes the limit", WIN32_PACKAGE_LIMIT / 2, "--file big.bin="},
      {"a class whose copy passes the limit", WIN32_PACKAGE_LIMIT / 2, "--main-class Big --classes "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool is_class = c.option.find("--classes") != std::string::npos;
    fs::path input = is_class ? dir / "classes/Big.class" : big;
    // A class is read up to its interfaces, no further.
    write_file(input, is_class ? class_file("Big") : "");
    fs::resize_file(input, c.size);  // sparse: refused before anything is read
    CliResult r = run_hullpack(dir, args(dir / "out/Big.exe", c.option + q(input == big ? big : dir / "classes")));
    EXPECT_EQ(r.code, EXIT_TOO_LARGE) << r.err;
    EXPECT_NE(r.err.find("32-bit"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out/Big.exe"));
    fs::remove(input);
  }

  fs::path out = dir / "out/App.exe";
  ASSERT_EQ(run_hullpack(dir, args(out)).code, EXIT_OK);
  fs::resize_file(out, WIN32_PACKAGE_LIMIT + 1);  // longer files pass every other check
  CliResult listing = run_hullpack(dir, "--inspect " + q(out));
  EXPECT_EQ(listing.code, EXIT_INSPECT);
  EXPECT_NE(listing.out.find("problem: 82 "), std::string::npos) << listing.out;
}

}  // namespace
