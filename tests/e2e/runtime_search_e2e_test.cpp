// The runtime search through hull.exe, where the registry changes: these
// tests run in a Wine prefix of their own (see CMakeLists.txt), with a
// recorder as the browser, so the download page can be seen being offered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

const char RUNTIMES[] = "HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Runs a Windows program in the test prefix; its output goes to a file of
// the test's own directory.
int wine(const std::string& dir, const std::string& args) {
  return std::system((wine_env() + " " + args + " >" + shell_quote(dir + "/wine.out") + " 2>&1").c_str());
}

// Each test starts with no runtime registered and a recorder as the
// browser of https, which writes what it was asked to open.
class RuntimeSearch : public testing::Test {
 protected:
  std::string dir_, browser_log_;
  void SetUp() override {
    ASSERT_NE(getenv("HULL_WINEPREFIX"), nullptr) << "run through own_prefix.sh: these tests change the registry";
    dir_ = make_work_dir("runtime search");
    wine(dir_, "reg delete " + shell_quote(RUNTIMES) + " /f " + registry_view());
    std::string browser = dir_ + "/browser.exe";
    std::system(("cp " + shell_quote(std::string(HULL_WIN32_DIR) + "/recorder.exe") + " " + shell_quote(browser)).c_str());
    browser_log_ = browser + ".log";
    ASSERT_EQ(0, wine(dir_, "reg add 'HKCR\\https\\shell\\open\\command' /ve /t REG_SZ /d " +
                      shell_quote("\"" + windows_path(browser) + "\" \"%1\"") + " /f"));
  }

  // A package whose installer is a command script with these lines.
  std::string package_with_installer(const std::string& script) {
    std::string setup = dir_ + "/setup.cmd", exe = dir_ + "/App.exe", err;
    write_text(setup, script);
    EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                                  " --name 'Search App' --installer " + shell_quote(setup),
                              &err))
        << err;
    return exe;
  }
  // The recorder makes its log and then writes its line: read once the
  // line is whole (ten seconds at most).
  std::string browser_log() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
      if (access(browser_log_.c_str(), F_OK) == 0) {
        try {
          Bytes b = read_file(browser_log_);
          text.assign(b.begin(), b.end());
        } catch (...) {
          text.clear();
        }
        if (!text.empty() && text.back() == '\n') break;
      }
      usleep(100000);
    }
    return text;
  }
};

}  // namespace

TEST_F(RuntimeSearch, NoRuntimeAndNoInstallerOffersTheDownloadPage) {
  std::string exe = dir_ + "/App.exe", err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) + " --name 'Search App'",
                            &err))
      << err;
  RunResult r = run_exe(exe);
  EXPECT_EQ(r.exit_code, 10) << r.out;
  EXPECT_NE(r.out.find("10 App.exe needs Java 1.8 or later, and no Java runtime was found on this computer; it "
                       "carries no installer for one."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Its download page has been opened in your web browser"), std::string::npos) << r.out;
  EXPECT_EQ(browser_log(), "https://www.java.com/download/\n");
}

// The installer registers the stand-in, as a runtime installer would; the
// search after it finds that runtime and the application runs.
TEST_F(RuntimeSearch, TheInstallersRuntimeIsFoundAndUsed) {
  std::string lib = windows_path(std::string(HULL_WIN32_DIR) + "/standin-runtime/bin/client/jvm.dll");
  std::string exe = package_with_installer("@reg add \"" + std::string(RUNTIMES) +
                                           "\\1.8.0_402\" /v RuntimeLib /t REG_SZ /d \"" + lib + "\" /f " +
                                           registry_view() + "\r\n");
  std::string log = dir_ + "/standin.log";
  RunResult r = run_exe(exe, {"--hull-trace"}, "HULL_STANDIN_LOG=" + shell_quote(windows_path(log)));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(traced(r.out, "jvm="), lib) << r.out;
  EXPECT_NE(r.out.find("!installer ended"), std::string::npos) << r.out;
  Bytes calls = read_file(log);
  EXPECT_NE(std::string(calls.begin(), calls.end()).find("DestroyJavaVM"), std::string::npos);
}

// An installer that registers nothing is not run twice: the report opens
// the download page instead.
TEST_F(RuntimeSearch, AnInstallerThatRegistersNothingLeavesTheDownloadPage) {
  std::string exe = package_with_installer("@exit 0\r\n");
  RunResult r = run_exe(exe, {"--hull-trace"});
  EXPECT_EQ(r.exit_code, 11) << r.out;
  EXPECT_NE(r.out.find("11 The Java runtime installer has ended, but still no Java runtime"), std::string::npos)
      << r.out;
  size_t runs = 0;
  for (size_t at = 0; (at = r.out.find("!installer ended", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 1u) << r.out;
  EXPECT_EQ(browser_log(), "https://www.java.com/download/\n");
}

namespace {

// A runtime image of the stand-in: its library as bin\server\jvm.dll and a
// release file, as jlink lays one out.
std::string standin_image(const std::string& dir, const std::string& library) {
  const std::string image = dir + "/image";
  std::system(("mkdir -p " + shell_quote(image + "/bin/server") + " && cp " + shell_quote(library) + " " +
               shell_quote(image + "/bin/server/jvm.dll"))
                  .c_str());
  write_text(image + "/release", "IMPLEMENTOR=\"Hull tests\"\nJAVA_VERSION=\"17.0.2\"\n");
  return image;
}

}  // namespace

// With no runtime registered, a package that carries the stand-in's image
// loads it from the user's cache, and the next start from the same entry.
TEST_F(RuntimeSearch, ACarriedRuntimeRunsWithNoneRegistered) {
  const std::string image = standin_image(dir_, std::string(HULL_WIN32_DIR) + "/standin-runtime/bin/client/jvm.dll");
  std::string exe = dir_ + "/App.exe", err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                                " --name 'Carried' --runtime " + shell_quote(image),
                            &err))
      << err;
  std::string log = dir_ + "/standin.log";
  for (const char* start : {"the first start", "the next start"}) {
    RunResult r = run_exe(exe, {"--hull-trace"}, "HULL_STANDIN_LOG=" + shell_quote(windows_path(log)));
    EXPECT_EQ(r.exit_code, 0) << start << r.out;
    const std::string jvm = traced(r.out, "jvm=");
    EXPECT_NE(jvm.find("\\hull\\sha256-"), std::string::npos) << start << r.out;
    EXPECT_EQ(jvm.substr(jvm.size() - 19), "\\bin\\server\\jvm.dll") << start;
    EXPECT_EQ(traced(r.out, "runtime source: carried, "), jvm) << start << r.out;
    EXPECT_EQ(r.out.find("!cache: wrote") == std::string::npos, std::string(start) == "the next start") << r.out;
    Bytes calls = read_file(log);
    EXPECT_NE(std::string(calls.begin(), calls.end()).find("DestroyJavaVM"), std::string::npos) << start;
  }
}

// An image of the other bitness cannot be loaded into the stub's process:
// hullpack refuses it (12), naming both.
TEST_F(RuntimeSearch, AnImageOfTheOtherBitnessIsRefused) {
  const std::string image = standin_image(dir_, std::string(HULL_WIN32_DIR) + "/tests/standin/other_bitness_jvm.dll");
  std::string err;
  EXPECT_EQ(12, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(dir_ + "/App.exe") +
                                 " --name 'Carried' --runtime " + shell_quote(image),
                             &err));
  const std::string own = stub_bits() == 64 ? "64-bit Windows (x86-64)" : "32-bit Windows (i386)";
  const std::string other = stub_bits() == 64 ? "32-bit Windows (i386)" : "64-bit Windows (x86-64)";
  EXPECT_NE(err.find("bin/server/jvm.dll is a library for " + other + ", the stub is " + own), std::string::npos) << err;
}
