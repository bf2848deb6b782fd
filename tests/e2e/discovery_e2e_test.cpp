// The runtime search beyond the classic key, through each stub, where the
// registry changes: these tests run in a Wine prefix of their own (see
// CMakeLists.txt). Each stub is one row of HULL_DISCOVERY_STUBS, so a stub
// of another bitness is one more row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

// A stub, its bitness, a stand-in JVM library of that bitness and one of
// the other.
struct Stub {
  std::string name, path;
  int bits = 0;
  std::string own_library, other_library;
};

// "name|stub|bits|own library|other library", rows separated by "!".
std::vector<Stub> stubs() {
  std::vector<Stub> out;
  std::stringstream rows(HULL_DISCOVERY_STUBS);
  for (std::string row; std::getline(rows, row, '!');) {
    std::stringstream fields(row);
    Stub s;
    std::string bits;
    std::getline(fields, s.name, '|');
    std::getline(fields, s.path, '|');
    std::getline(fields, bits, '|');
    std::getline(fields, s.own_library, '|');
    std::getline(fields, s.other_library, '|');
    s.bits = std::atoi(bits.c_str());
    out.push_back(s);
  }
  return out;
}

// Every root the search reads, in both views.
const char* const ROOTS[] = {"HKLM\\SOFTWARE\\JavaSoft", "HKLM\\SOFTWARE\\Eclipse Adoptium",
                             "HKLM\\SOFTWARE\\AdoptOpenJDK", "HKLM\\SOFTWARE\\Microsoft\\JDK",
                             "HKLM\\SOFTWARE\\Azul Systems"};

class Discovery : public testing::TestWithParam<Stub> {
 protected:
  std::string dir_;
  const Stub& stub() { return GetParam(); }
  std::string own_view() { return stub().bits == 64 ? "/reg:64" : "/reg:32"; }
  std::string other_view() { return stub().bits == 64 ? "/reg:32" : "/reg:64"; }
  std::string other_word() { return stub().bits == 64 ? "32-bit" : "64-bit"; }

  void SetUp() override {
    ASSERT_NE(getenv("HULL_WINEPREFIX"), nullptr) << "run through own_prefix.sh: these tests change the registry";
    reset();
  }

  // A fresh directory, no runtime registered in either view, and a
  // recorder as the browser of https, which writes what it was asked to open.
  void reset() {
    dir_ = make_work_dir("discovery " + stub().name);
    std::string browser = dir_ + "/browser.exe";
    std::system(("cp " + shell_quote(std::string(HULL_WIN32_DIR) + "/recorder.exe") + " " + shell_quote(browser)).c_str());
    browser_log_ = browser + ".log";
    std::string script = "reg add HKCR\\https\\shell\\open\\command /ve /t REG_SZ /d \"\\\"" + windows_path(browser) +
                         "\\\" \\\"%%1\\\"\" /f\r\n";
    for (const char* root : ROOTS) {
      for (const char* view : {"/reg:32", "/reg:64"}) script += "reg delete \"" + std::string(root) + "\" /f " + view + "\r\n";
    }
    run_script(script);
  }
  std::string browser_log() {
    for (int i = 0; i < 100 && access(browser_log_.c_str(), F_OK) != 0; ++i) usleep(100000);
    if (access(browser_log_.c_str(), F_OK) != 0) return "";
    Bytes b = read_file(browser_log_);
    return std::string(b.begin(), b.end());
  }
  std::string browser_log_;

  // Runs the lines with Wine's command interpreter in one start; reg's own
  // lines print nothing to the test.
  void run_script(const std::string& lines) {
    std::string script = dir_ + "/reg.cmd";
    write_text(script, "@echo off\r\n" + lines);
    std::system((wine_env() + " cmd /c " + shell_quote(windows_path(script)) + " >" +
                 shell_quote(dir_ + "/reg.out") + " 2>&1")
                    .c_str());
  }
  std::string reg_add(const std::string& key, const std::string& value, const std::string& data,
                      const std::string& view) {
    return "reg add \"" + key + "\" /v " + value + " /t REG_SZ /d \"" + data + "\" /f " + view + "\r\n";
  }

  // A runtime home with a copy of a stand-in library, a java.exe and a
  // release file; returns its Windows path.
  std::string make_home(const std::string& name, const std::string& release, const std::string& library,
                        const std::string& below = "bin/server") {
    std::string home = dir_ + "/" + name;
    std::string lib_dir = home + "/" + below;
    std::system(("mkdir -p " + shell_quote(lib_dir) + " && cp " + shell_quote(library) + " " +
                 shell_quote(lib_dir + "/jvm.dll"))
                    .c_str());
    write_text(lib_dir + "/../java.exe", "x");
    if (!release.empty()) write_text(home + "/release", "JAVA_VERSION=\"" + release + "\"\n");
    return windows_path(home);
  }
  std::string library_of(const std::string& home, const std::string& below = "bin\\server") {
    return home + "\\" + below + "\\jvm.dll";
  }

  std::string package(const std::string& settings) {
    std::string exe = dir_ + "/App.exe", err, file = dir_ + "/settings.txt";
    write_text(file, settings);
    EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(stub().path) + " --out " + shell_quote(exe) +
                                  " --name 'Search App' --settings " + shell_quote(file),
                              &err))
        << err;
    return exe;
  }
  // Runs the package traced, with the stand-in's log; `env` as for run_exe.
  RunResult run(const std::string& exe, const std::string& env = "") {
    return run_exe(exe, {"--hull-trace"}, "HULL_STANDIN_LOG=" + shell_quote(windows_path(dir_ + "/standin.log")) + " " + env);
  }
  void expect_ran_on(const RunResult& r, const std::string& library, const std::string& what) {
    EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.out;
    EXPECT_EQ(traced(r.out, "jvm="), library) << what << "\n" << r.out;
  }
};

// Each registry layout in the stub's own view, as its installer writes it
// with reg: the runtime is found and its library loaded, the version read
// from the key's name (or the release file, for Zulu) inside the package's
// range.
TEST_P(Discovery, EachRegistryLayoutRuns) {
  struct Row {
    const char* name;
    const char* release;
    const char* key;
    const char* value;
    bool value_is_library;
    const char* settings;
    const char* source;  // the number the trace gives it
  };
  const Row rows[] = {
      {"JavaSoft JDK", "", "HKLM\\SOFTWARE\\JavaSoft\\JDK\\17.0.2", "RuntimeLib", true, "java.min=17\n", "1"},
      {"JavaSoft JRE", "", "HKLM\\SOFTWARE\\JavaSoft\\JRE\\11.0.22", "JavaHome", false, "java.min=11\njava.max=11\n", "2"},
      {"Eclipse Adoptium", "17.0.9", "HKLM\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", false,
       "java.min=17.0.9\njava.max=17.0.9\n", "4"},
      {"AdoptOpenJDK", "11.0.11", "HKLM\\SOFTWARE\\AdoptOpenJDK\\JRE\\11.0.11.9\\openj9\\MSI", "Path", false,
       "java.min=11\n", "5"},
      {"Microsoft", "21.0.1", "HKLM\\SOFTWARE\\Microsoft\\JDK\\21.0.1\\hotspot\\MSI", "Path", false, "java.min=21\n", "6"},
      {"Azul Zulu", "17.0.9", "HKLM\\SOFTWARE\\Azul Systems\\Zulu\\zulu-17", "InstallationPath", false,
       "java.min=17.0.5\njava.max=17\n", "7"},
  };
  for (const Row& row : rows) {
    reset();
    std::string home = make_home("home", row.release, stub().own_library);
    run_script(reg_add(row.key, row.value, row.value_is_library ? library_of(home) : home, own_view()));
    RunResult r = run(package(row.settings));
    expect_ran_on(r, library_of(home), row.name);
    EXPECT_EQ(traced(r.out, "runtime source "), std::string(row.source) + ": " + library_of(home)) << row.name;
  }
}

// JAVA_HOME and the search path as the stub was started with them, though
// the launch removes the first and puts its own directories in front of
// the second before the VM starts; a JDK 8 found so (1.8.0_402) lies in a
// range of java.min=8.
TEST_P(Discovery, JavaHomeAndSearchPathAtStart) {
  std::string jdk8 = make_home("jdk8", "1.8.0_402", stub().own_library, "jre/bin/server");
  std::string exe = package("java.min=8\njava.max=8\n");
  RunResult r = run(exe, "JAVA_HOME=" + shell_quote(jdk8));
  expect_ran_on(r, library_of(jdk8, "jre\\bin\\server"), "JAVA_HOME");
  EXPECT_EQ(traced(r.out, "runtime source "), "8: " + library_of(jdk8, "jre\\bin\\server"));
  std::string jdk21 = make_home("jdk21", "21", stub().own_library);
  exe = package("java.min=21\n");
  r = run(exe, "WINEPATH=" + shell_quote(jdk21 + "\\bin"));
  expect_ran_on(r, library_of(jdk21), "the search path");
  EXPECT_EQ(traced(r.out, "runtime source "), "9: " + library_of(jdk21));
  size_t at = traced(r.out, "new PATH=").find(jdk21 + "\\bin");
  EXPECT_TRUE(at != std::string::npos && at > 0) << "the launcher's own directories come first\n" << r.out;
  r = run(package("java.min=22\n"), "JAVA_HOME=" + shell_quote(jdk8) + " WINEPATH=" + shell_quote(jdk21 + "\\bin"));
  EXPECT_EQ(r.exit_code, 10) << r.out;
}

// A runtime of the other bitness only, in the other registry view or
// through JAVA_HOME: never loaded, and the message names it, where it was
// found and the bitness this program needs, then the remedy opens the
// download page.
TEST_P(Discovery, OtherBitnessOnlyIsNamed) {
  std::string home = make_home("other", "17.0.9", stub().other_library);
  std::string key = "HKLM\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI";
  run_script(reg_add(key, "Path", home, other_view()));
  std::string exe = package("java.min=17\n");
  RunResult r = run(exe);
  EXPECT_EQ(r.exit_code, 12) << r.out;
  std::string own_word = stub().bits == 64 ? "64-bit" : "32-bit";
  EXPECT_NE(r.out.find("12 App.exe needs a " + own_word +
                       " Java runtime of version 17 or later, and the only one in that range found here is " +
                       other_word() +
                       ":\r\n" + library_of(home) + " (version 17.0.9.9),\r\nfound in the registry at " +
                       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI (" + other_word() +
                       " view)."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("!jvm="), std::string::npos) << "no library is loaded\n" << r.out;
  EXPECT_EQ(browser_log(), "https://www.java.com/download/\n");

  reset();
  home = make_home("other", "17.0.9", stub().other_library);
  r = run(package("\n"), "JAVA_HOME=" + shell_quote(home));
  EXPECT_EQ(r.exit_code, 12) << r.out;
  EXPECT_NE(r.out.find("found through JAVA_HOME (" + home + ")"), std::string::npos) << r.out;
}

// Nothing found at all: the message names every registry key in both
// views, JAVA_HOME as the stub started with it and the search path, and
// how to point it at a runtime; the browser started, the explanation says
// so. --hull-jvm= takes a runtime's home, and a directory with none is 31
// naming the paths tried.
TEST_P(Discovery, WhereItLookedAndTheSwitchToAHome) {
  const std::string nowhere = windows_path(dir_) + "\\nowhere";
  RunResult r = run(package("\n"), "JAVA_HOME=" + shell_quote(nowhere));
  EXPECT_EQ(r.exit_code, 10) << r.out;
  const std::string own_word = stub().bits == 64 ? "64-bit" : "32-bit";
  const std::string views = " (" + own_word + " and " + other_word() + " views)\r\n";
  std::string places = "It looked for one in these places:\r\n";
  for (const char* key : {"JavaSoft\\Java Runtime Environment", "JavaSoft\\JDK", "JavaSoft\\JRE",
                          "JavaSoft\\Java Development Kit", "Eclipse Adoptium", "AdoptOpenJDK", "Microsoft\\JDK",
                          "Azul Systems\\Zulu"}) {
    places += "- the registry at HKEY_LOCAL_MACHINE\\SOFTWARE\\" + std::string(key) + views;
  }
  places += "- JAVA_HOME (" + nowhere + ")\r\n- every java.exe on the search path (PATH)\r\nTo use a Java runtime "
            "that is installed elsewhere, set JAVA_HOME to its home directory.";
  EXPECT_NE(r.out.find("carries no installer for one. " + places), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Its download page has been opened in your web browser"), std::string::npos) << r.out;
  EXPECT_EQ(browser_log(), "https://www.java.com/download/\n");

  const std::string home = make_home("home", "17.0.9", stub().own_library);
  r = run_exe(package("\n"), {"--hull-trace", "--hull-jvm=" + home});
  expect_ran_on(r, library_of(home), "a home");
  std::system(("mkdir -p " + shell_quote(dir_ + "/nowhere")).c_str());
  r = run_exe(package("\n"), {"--hull-jvm=" + nowhere});
  EXPECT_EQ(r.exit_code, 31) << r.out;
  EXPECT_NE(r.out.find("31 The directory " + nowhere + " given by --hull-jvm= holds no Java runtime library: there "
                       "is no " + nowhere + "\\bin\\server\\jvm.dll, " + nowhere + "\\bin\\client\\jvm.dll, " +
                       nowhere + "\\jre\\bin\\server\\jvm.dll or " + nowhere + "\\jre\\bin\\client\\jvm.dll."),
            std::string::npos)
      << r.out;
}

// Every runtime path the user gives relative to where they stand: the
// switch (a library or a home), JAVA_HOME and a PATH element, taken from
// the current directory as the stub started, though the chdir setting
// then makes the executable's directory the current one and the library
// loads from its own bin directory; jre.path is the executable's. A
// relative JAVA_HOME that leads nowhere is passed over like any other
// source, and the message names it as it was taken.
TEST_P(Discovery, RelativeRuntimePathsFromTheStartDirectory) {
  const std::string start = dir_ + "/start";
  make_home("start/rt", "17.0.9", stub().own_library);
  make_home("app/jrt", "17.0.9", stub().own_library);
  const std::string start_w = windows_path(start), app_w = windows_path(dir_ + "/app");
  const std::string settings_file = dir_ + "/settings.txt", exe = dir_ + "/app/App.exe";
  const struct {
    const char* name;
    const char* settings;
    std::vector<std::string> args;
    std::string env;
    int exit_code;
    std::string library;  // jvm= of the trace; empty: none loaded
    std::string said;     // in the output
  } rows[] = {
      {"switch library", "chdir=yes\n", {"--hull-jvm=rt\\bin\\server\\jvm.dll"}, "", 0,
       start_w + "\\rt\\bin\\server\\jvm.dll", ""},
      {"switch home", "chdir=yes\n", {"--hull-jvm=rt"}, "", 0, start_w + "\\rt\\bin\\server\\jvm.dll", ""},
      {"switch home, dot", "", {"--hull-jvm=.\\rt\\"}, "", 0, start_w + "\\.\\rt\\bin\\server\\jvm.dll", ""},
      {"JAVA_HOME", "chdir=yes\n", {}, "JAVA_HOME=rt", 0, start_w + "\\rt\\bin\\server\\jvm.dll",
       "runtime source 8: "},
      {"PATH element", "chdir=yes\n", {}, "WINEPATH='rt\\bin'", 0, start_w + "\\rt\\bin\\server\\jvm.dll",
       "runtime source 9: "},
      {"JAVA_HOME nowhere, then PATH", "chdir=yes\n", {}, "JAVA_HOME=nowhere WINEPATH='rt\\bin'", 0,
       start_w + "\\rt\\bin\\server\\jvm.dll", "runtime source 9: "},
      {"JAVA_HOME nowhere, named", "chdir=yes\n", {}, "JAVA_HOME=nowhere", 10, "<no line jvm=>",
       "- JAVA_HOME (" + start_w + "\\nowhere)\r\n"},
      {"jre.path", "chdir=yes\njre.path=jrt\\bin\\server\\jvm.dll\n", {}, "", 0,
       app_w + "\\jrt\\bin\\server\\jvm.dll", ""},
  };
  for (const auto& row : rows) {
    write_text(settings_file, row.settings);
    std::string err;
    ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub().path) + " --out " + shell_quote(exe) +
                                  " --name 'Search App' --settings " + shell_quote(settings_file),
                              &err))
        << err;
    // Started from another directory than the executable's.
    std::string command = "cd " + shell_quote(start) + " && HULL_WINEPREFIX=" + shell_quote(test_prefix()) + " " +
                          row.env + " " WINE_RUN_PATH " " + shell_quote(std::string(HULL_WIN32_DIR) + "/exitcode.exe") +
                          " " + shell_quote(windows_path(exe)) + " --hull-trace";
    for (const std::string& a : row.args) command += " " + shell_quote(a);
    command += " </dev/null >" + shell_quote(dir_ + "/run.out") + " 2>" + shell_quote(dir_ + "/run.err");
    std::system(command.c_str());
    const Bytes out_bytes = read_file(dir_ + "/run.out"), err_bytes = read_file(dir_ + "/run.err");
    const std::string out(out_bytes.begin(), out_bytes.end()), errors(err_bytes.begin(), err_bytes.end());
    const size_t at = errors.rfind("exit code=");
    const long long code = at == std::string::npos ? -1 : std::strtoll(errors.c_str() + at + 10, nullptr, 10);
    EXPECT_EQ(code, row.exit_code) << row.name << "\n" << out;
    EXPECT_EQ(traced(out, "jvm="), row.library) << row.name << "\n" << out;
    EXPECT_NE(out.find(row.said), std::string::npos) << row.name << "\n" << out;
  }
}

std::string stub_name(const testing::TestParamInfo<Stub>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stubs, Discovery, testing::ValuesIn(stubs()), stub_name);

}  // namespace
