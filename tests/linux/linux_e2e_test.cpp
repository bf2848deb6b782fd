// The native Linux launcher end to end: packages made by hullpack from
// build/host/hull, run against the machine's real HotSpot VM with the
// tests' own Java side on the class path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "linux_test_support.h"
#include "support/temp_dir.h"

namespace {

// The value of the first "key=" line the fixture printed.
std::string printed(const std::string& out, const std::string& key) {
  size_t at = out.find("\n" + key + "=");
  if (at == std::string::npos && out.compare(0, key.size() + 1, key + "=") == 0) at = 0;
  else if (at != std::string::npos) at += 1;
  if (at == std::string::npos) return "";
  size_t from = at + key.size() + 1;
  return out.substr(from, out.find('\n', from) - from);
}

struct RunResult {
  int exit_code = -1;
  std::string out, err;
};

// One work directory for the whole suite, removed at its end: the package,
// the user's cache directory, the VM's error files.
class Native : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-linux-e2e");
    ASSERT_FALSE(work.empty());
    cache = work + "/cache";
    mkdir(cache.c_str(), 0700);
    app = work + "/app";
    write_text(work + "/settings.txt", "jvm.options=-XX:ErrorFile=" + work + "/hs_err.log -XX:-CreateCoredumpOnCrash\n");
    std::string command = quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                          " --name Fixture --settings " + quote(work + "/settings.txt") + " --classes " +
                          quote(PACKAGED_CLASSES) + " --main-class demo.Hello --runtime-side " + quote(FIXTURE_JAR) +
                          " >" + quote(work + "/pack.txt") + " 2>&1";
    pack_status = system(command.c_str());
  }
  // A failure in the suite's set-up would only skip the tests: each test
  // fails instead when the package could not be made.
  void SetUp() override { ASSERT_EQ(pack_status, 0) << read_text(work + "/pack.txt"); }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }

  // Runs the package in the work directory, with the user's cache there and
  // no display, unless `env` says otherwise.
  static RunResult run(const std::string& args, const std::string& env = "", const std::string& jvm = HULL_TEST_JVM) {
    RunResult r;
    // Without core dumps a crashed VM ends with status 1, as java's does
    // then, rather than by its abort signal.
    std::string command = "ulimit -c 0 && cd " + quote(work) + " && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CACHE_HOME=" +
                          quote(cache) + " " + env + " timeout 120 " + quote(app) + " --hull-jvm=" + quote(jvm) +
                          " " + args + " >out.txt 2>err.txt";
    int status = system(command.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(work + "/out.txt");
    r.err = read_text(work + "/err.txt");
    return r;
  }

  static std::string work, cache, app;
  static int pack_status;
};

std::string Native::work, Native::cache, Native::app;
int Native::pack_status = -1;

// Every end of the entry. An uncaught exception and a crash end as under
// java: its lines and status 1, no report. A numbered report is lines on
// standard error, never on standard output, which is the application's.
// Each run leaves nothing behind: its
// ResourceDir and the base directory are gone once the cleanup copy has run.
TEST_F(Native, EveryEndOfTheEntry) {
  const struct {
    const char* args;
    int exit_code;
    const char* out_has;
    const char* err_has;
    const char* report;  // NULL: none
  } cases[] = {
      {"text:7_seven", 7, "arg=text:7_seven", "", "7_seven"},
      // The box's line breaks, CR and LF alike, become one line break each.
      {"\"$(printf 'text:8_one\\r\\ntwo')\"", 8, "arg=text:8_one", "", "8_one\ntwo\n"},
      {"text:", 0, "resdir.exists=true", "", ""},
      {"null", 0, "resdir.exists=true", "", nullptr},
      // As the thread's own handler prints it, from the detached main thread.
      {"throw", 1, "arg=throw",
       "Exception in thread \"main\" java.lang.IllegalStateException: thrown by the fixture\n\tat hull.boot.Main.boot(",
       nullptr},
      {"exit:3", 3, "arg=exit:3", "", nullptr},
      // The package's own class, defined from memory, and its resource.
      {"packaged:demo.Hello", 4, "resources=1", "", "4 hello from a packaged class"},
      {"crash", 1, "A fatal error has been detected", "", nullptr},
  };
  for (const auto& c : cases) {
    RunResult r = run(std::string("--hull-trace ") + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args << "\n" << r.err;
    if (c.report) {
      EXPECT_EQ(count_of(r.err, std::string("Fixture (app): ") + c.report), 1u) << c.args << "\n" << r.err;
      if (*c.report) {
        EXPECT_EQ(r.out.find(std::string("\n") + c.report), std::string::npos) << c.args << "\n" << r.out;
      }
    } else {
      EXPECT_EQ(r.err.find("Fixture (app)"), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(r.out.find("======"), std::string::npos) << c.args << "\n" << r.out;
    // One exit procedure, whichever thread ended the run.
    EXPECT_EQ(count_of(r.out, "!shut down"), 1u) << c.args << "\n" << r.out;
    std::string resdir = printed(r.out, "resdir");
    ASSERT_EQ(resdir.rfind(cache + "/.hull-runs/r", 0), 0u) << c.args << "\n" << r.out;
    EXPECT_TRUE(gone_soon(resdir)) << c.args << ": " << resdir;
    EXPECT_TRUE(gone_soon(cache + "/.hull-runs")) << c.args;
  }
  // The fatal error reached the abort hook after the VM wrote its report.
  EXPECT_TRUE(exists(work + "/hs_err.log"));
}

// The entry returned null while a non-daemon thread still runs: destroying
// the VM waits for it, so its file is there when the launcher has ended.
TEST_F(Native, AThreadThatOutlivesTheEntryIsAwaited) {
  std::string mark = work + "/late-mark";
  RunResult r = run("linger:" + mark);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(exists(mark));
}

// What the entry's array carries, with non-ASCII in the cache directory and
// an argument: the texts reach Java as UTF-8 and name the same directory.
TEST_F(Native, ArgumentsAndPathsArriveWhole) {
  std::string cache_utf8 = work + "/cach\xC3\xA9-\xE2\x82\xAC";
  mkdir(cache_utf8.c_str(), 0700);
  std::string saved = cache;
  cache = cache_utf8;
  RunResult r = run("--hull-trace null 'two words' '\"quoted\"' \xC3\xA9t\xC3\xA9", "LC_ALL=C.UTF-8");
  cache = saved;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(printed(r.out, "flags"), "D");
  EXPECT_EQ(printed(r.out, "exe"), app);
  EXPECT_EQ(printed(r.out, "resdir.exists"), "true") << r.out;
  EXPECT_EQ(printed(r.out, "resdir").rfind(cache_utf8 + "/.hull-runs/r", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("arg=null\narg=two words\narg=\"quoted\"\narg=\xC3\xA9t\xC3\xA9\n"), std::string::npos) << r.out;
}

// A copy's switch typed by a user first on the line reaches main as an
// argument, as under java -jar; a package made with --no-launcher-switches
// gives main every argument, the runtime and trace switches too: a library
// named there is never loaded (the runtime comes from JAVA_HOME), and no
// trace is printed. The real copies (the cleanup's in every run here, the
// assembly's in the archive tests) still do their work.
TEST_F(Native, SwitchesTheApplicationGetsAsArguments) {
  const std::string off = work + "/app-off";
  std::string command = quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(off) +
                        " --name Fixture --no-launcher-switches --classes " + quote(PACKAGED_CLASSES) +
                        " --main-class demo.Hello --runtime-side " + quote(FIXTURE_JAR) + " >" +
                        quote(work + "/pack-off.txt") + " 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << read_text(work + "/pack-off.txt");
  const std::string evil = work + "/evil/lib/server/libjvm.so";
  const struct {
    const std::string* exe;
    std::vector<std::string> args;
  } cases[] = {
      {&app, {"--hull-cleanup", "x"}},
      {&app, {"--hull-cleanup", cache + "/.hull-runs/r1-2", "r1-2", "0000000000000801-00000000000a1b2c"}},
      {&app, {"--hull-assemble-archive", "archive-0123456789abcdef0123456789abcdef", "--hull-trace"}},
      {&app, {"--hull-assemble-archive", "x", "y"}},
      {&off, {"--hull-jvm=" + evil, "--hull-trace", "--hull-quiet"}},
      {&off, {"--hull-trace", "x"}},
  };
  for (const auto& c : cases) {
    std::string args, expected;
    for (const std::string& a : c.args) args += " " + quote(a), expected += "arg=" + a + "\n";
    std::string line = "cd " + quote(work) + " && env -u DISPLAY XDG_CACHE_HOME=" + quote(cache) + " JAVA_HOME=" +
                       quote(JAVA_HOME_PATH) + " timeout 120 " + quote(*c.exe) + args + " >out.txt 2>err.txt";
    int status = system(line.c_str());
    std::string out = read_text(work + "/out.txt"), err = read_text(work + "/err.txt");
    // The fixture knows no such behaviour: its 2, after it printed them all.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << args << "\n" << out << err;
    EXPECT_NE(out.find(expected), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(out.find("\n!"), std::string::npos) << args << "\n" << out;
    EXPECT_NE(err.find("2 unknown behaviour " + c.args[0]), std::string::npos) << args << "\n" << err;
  }
}

// Runtime problems: a numbered report as lines on standard error, and the
// download page: with a display it goes to the desktop's opener, and the
// report says it opened only when the opener did not fail; without one, or
// when the opener fails, the report gives its address.
TEST_F(Native, RuntimeProblemsOfferTheDownloadPage) {
  const std::string page = "https://www.java.com/download/";
  const std::string opened = "Its download page has been opened in your web browser";
  const std::string address = "Install one from its download page, " + page + ", then start this program again.\n";
  RunResult no_home = run("", "", work + "/libjvm.so");
  EXPECT_EQ(no_home.exit_code, 30) << no_home.out;

  std::string bin = work + "/bin";
  mkdir(bin.c_str(), 0700);
  const struct {
    const char* what;
    int opener_code;  // -1: no display
    bool says_opened;
  } rows[] = {{"no display", -1, false}, {"an opener that opens", 0, true}, {"an opener that finds no browser", 3, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    unlink((work + "/opened").c_str());
    write_text(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + quote(work + "/opened.tmp") + " && mv " +
                                      quote(work + "/opened.tmp") + " " + quote(work + "/opened") + "\nexit " +
                                      std::to_string(row.opener_code < 0 ? 0 : row.opener_code) + "\n");
    chmod((bin + "/xdg-open").c_str(), 0700);
    std::string env = "PATH=" + quote(bin) + ":\"$PATH\"" + (row.opener_code < 0 ? "" : " DISPLAY=:77");
    RunResult r = run("", env, work + "/jdk/lib/server/libjvm.so");
    EXPECT_EQ(r.exit_code, 31) << r.err;
    EXPECT_NE(r.err.find("Fixture (app): 31 "), std::string::npos) << r.err;
    // The report's sentences a line each: the explanation's last is the remedy.
    EXPECT_NE(r.err.find("\nFixture needs a Java runtime that suits it"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(opened) != std::string::npos, row.says_opened) << r.err;
    EXPECT_EQ(r.err.find("accepts.\n" + address) != std::string::npos, !row.says_opened) << r.err;
    EXPECT_EQ(exists(work + "/opened"), row.opener_code >= 0);
    if (row.opener_code >= 0) {
      EXPECT_EQ(read_text(work + "/opened"), page);
    }
  }
}

// A parent that blocks signals passes its mask on. HotSpot turns a read
// through null into a NullPointerException by catching SIGSEGV; a VM
// thread left with it blocked would end the process instead.
TEST_F(Native, SignalsBlockedByTheParentStillReachTheVm) {
  std::string jvm_switch = std::string("--hull-jvm=") + HULL_TEST_JVM;
  std::string cache_variable = "XDG_CACHE_HOME=" + cache;
  std::vector<std::string> args = {app, jvm_switch, "npe"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env = {cache_variable, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : {SIGSEGV, SIGBUS, SIGQUIT, SIGUSR2}) sigaddset(&blocked, s);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (work + "/npe.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (work + "/npe.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, app.c_str(), &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3) << read_text(work + "/npe.out") << read_text(work + "/npe.err");
  EXPECT_NE(read_text(work + "/npe.err").find("3 null pointers caught"), std::string::npos);
}

// The image: an x86-64 ELF executable that hullpack packages and inspects as
// it does the Windows stub, and that holds the launcher's texts only
// scrambled.
TEST_F(Native, TheImageIsAnElfThatHoldsNoPlainText) {
  std::string image = read_text(HULL_NATIVE_PATH);
  ASSERT_GT(image.size(), 64u);
  EXPECT_EQ(image.compare(0, 4, "\x7F" "ELF"), 0);
  EXPECT_EQ(image[4], 2);                              // 64-bit
  EXPECT_EQ(uint8_t(image[18]) | uint8_t(image[19]) << 8, 62);  // x86-64
  std::string command = quote(HULLPACK_PATH) + " --inspect " + quote(app) + " >" + quote(work + "/inspect.txt");
  EXPECT_EQ(system(command.c_str()), 0);
  for (const char* plain : {"carries no launch settings", "class.path", "abort.quiet", "--hull-trace",
                            "--hull-cleanup", "The Java VM has aborted", "status=%d live=%d", "XDG_CACHE_HOME",
                            ".hull-runs", "JAVA_TOOL_OPTIONS", "java.com/download", "hull/boot",
                            "Ljava/lang/String;", "JNI_CreateJavaVM", "DumpAllStacks", "java.class.path",
                            "-Xmx", "%JAVAHOME%", "uncaught Java exception", "calling the entry",
                            "HULL_JAVA_ROOTS", ".sdkman", "older than the program needs", "MaxRAMPercentage",
                            "UnsupportedClassVersionError"}) {
    EXPECT_EQ(image.find(plain), std::string::npos) << plain;
  }
}

}  // namespace
