#include "environment/environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "base/stored.h"
#include "base/syscalls.h"
#include "base/wine_test_support.h"

namespace {

namespace fs = std::filesystem;

// Cuts each unit to one char, so only ASCII text survives; it serves the comparison with the 8-bit
// listing of the started process.
std::string narrow8(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

std::u16string text(const char16_t* s) {
  return s ? s : u"<none>";
}

// Spelled out here rather than taken from `removed_variables`, so that a wrong entry there makes a
// test fail.
const char* const kSeven[] = {"CLASSPATH",        "JAVA_TOOL_OPTIONS",   "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS",
                              "IBM_JAVA_OPTIONS", "OPENJ9_JAVA_OPTIONS", "JAVA_HOME"};

std::u16string get(const char* name) {
  wchar_t buffer[40000];
  std::u16string n = u16(name);
  DWORD k = GetEnvironmentVariableW(w(n), buffer, 40000);
  return k ? std::u16string(reinterpret_cast<char16_t*>(buffer), k) : u"<none>";
}

void set(const char* name, const std::u16string& value) {
  std::u16string n = u16(name);
  SetEnvironmentVariableW(w(n), value == u"<none>" ? nullptr : w(value));
}

// Saves the variables the steps touch, the current directory and the wide
// mode, and puts them back after each test; gives each test a directory.
class Environment : public testing::Test {
 protected:
  // Saving comes before the assertion, since TearDown runs even when SetUp fails and would
  // otherwise restore blanks.
  void SetUp() override {
    saved_mode_ = wide_mode_cache;
    for (const char* name : kSeven) saved_[name] = get(name);
    saved_["PATH"] = get("PATH");
    saved_cwd_ = fs::current_path();
    std::u16string fresh = fresh_temp_dir("env");
    ASSERT_FALSE(fresh.empty());
    dir_ = fs::path(w(fresh));
    exe_dir_ = dir_.u16string();
  }
  void TearDown() override {
    wide_mode_cache = saved_mode_;
    for (const auto& [name, value] : saved_) set(name.c_str(), value);
    // Leaves the test directory first: Windows does not delete a directory that is a process's
    // current one, and the chdir case moves into it.
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  PreparedEnvironment prepare(const char* settings, char16_t* error = nullptr) {
    PreparedEnvironment out;
    error_ = error;
    prepare_environment(settings, resdir_.c_str(), exe_dir_.c_str(), module_path_.c_str(), {}, &error_, &out);
    return out;
  }

  WideMode saved_mode_ = WIDE_UNDECIDED;
  std::map<std::string, std::u16string> saved_;
  fs::path saved_cwd_;
  fs::path dir_;
  std::u16string resdir_ = u"C:\\res";
  std::u16string exe_dir_;
  std::u16string module_path_ = u"C:\\apps\\My App.exe";
  char16_t* error_ = nullptr;
};

class EnvBothModes : public Environment, public testing::WithParamInterface<WideMode> {
 protected:
  void SetUp() override {
    // The base must run first: it saves the mode that the next line overwrites, and TearDown puts
    // that one back.
    Environment::SetUp();
    wide_mode_cache = GetParam();
  }
};

// Values that fit are read; empty ones and those of 0x4000 units or more
// count as absent.
TEST_P(EnvBothModes, ReadsWritesAndRemoves) {
  const struct {
    std::u16string value;
    // NULL means the value itself is expected back, which spares repeating the long one.
    const char16_t* read;
  } cases[] = {
      {u"plain value", u"plain value"},
      {std::u16string(ENV_BUFFER_UNITS - 1, u'v'), nullptr},  // longest that fits, checked below
      {std::u16string(ENV_BUFFER_UNITS, u'v'), u"<none>"},
      {u"", u"<none>"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(0, env_set("HULL_ENV_TEST", c.value.c_str()));
    std::u16string expected = c.read ? c.read : c.value;
    EXPECT_EQ(expected, text(env_get("HULL_ENV_TEST"))) << c.value.size() << " units";
  }
  EXPECT_NE(0, env_set("HULL_ENV_TEST", nullptr));
  EXPECT_EQ(u"<none>", get("HULL_ENV_TEST"));
  EXPECT_EQ(u"<none>", text(env_get("HULL_ENV_TEST")));
}

INSTANTIATE_TEST_SUITE_P(Modes, EnvBothModes, testing::Values(WIDE_YES, WIDE_NO));

TEST_F(Environment, ShapesTheOptionsAndTheSearchPath) {
  for (const char* name : kSeven) set(name, u"user's own");
  // The user's variable is taken as it is: a token inside it stays.
  set("CLASSPATH", u"C:\\mine.jar;%EXEPATH%");
  set("PATH", u"C:\\windows");
  PreparedEnvironment out = prepare(
      "\nclass.path=%EXEPATH%;%CLASSPATH%;%RESDIR%\\a.jar;%EXEDIR%\\b.jar;%CLASSPATH%\n"
      "library.path=%PATH%|%RESDIR%|%EXEDIR%|%CLASSPATH%|%EXEPATH%\n");
  EXPECT_EQ(nullptr, error_);
  EXPECT_EQ(u"C:\\apps\\My App.exe;C:\\mine.jar;%EXEPATH%;C:\\res\\a.jar;" + exe_dir_ +
                u"\\b.jar;C:\\mine.jar;%EXEPATH%",
            text(out.class_path_option));
  // Option B knows only the two directory tokens and %PATH%, so %CLASSPATH% and %EXEPATH% stay as
  // written.
  EXPECT_EQ(u"C:\\windows|C:\\res|" + exe_dir_ + u"|%CLASSPATH%|%EXEPATH%", text(out.library_path_option));
  for (const char* name : kSeven) EXPECT_EQ(u"<none>", get(name)) << name;
  EXPECT_EQ(u"C:\\res;" + exe_dir_ + u";C:\\windows", get("PATH"));
  EXPECT_FALSE(out.abort_quiet);
}

// An executable whose path holds ";" goes on the class path by its short
// name, which names the same file and would not split the entry.
TEST_F(Environment, AnExecutablePathWithTheSeparatorGoesByItsShortName) {
  const fs::path odd = dir_ / "one;two";
  fs::create_directories(odd);
  // The file has to exist: a short name belongs to a directory entry, and `fs::equivalent` needs
  // both paths to resolve.
  std::ofstream(odd / "App.exe") << "x";
  module_path_ = (odd / "App.exe").u16string();
  PreparedEnvironment out = prepare("\nclass.path=%EXEPATH%\n");
  const std::u16string entry = text(out.class_path_option);
  EXPECT_EQ(entry.find(u';'), std::u16string::npos) << fs::path(w(entry)).string();
  EXPECT_TRUE(fs::equivalent(fs::path(w(entry)), odd / "App.exe"));
}

TEST_F(Environment, AbsentValuesDeleteTheirTokens) {
  set("CLASSPATH", u"<none>");
  set("PATH", u"<none>");
  PreparedEnvironment out = prepare("\nclass.path=[%CLASSPATH%]\nlibrary.path=[%PATH%]\n");
  EXPECT_EQ(u"[]", text(out.class_path_option));
  EXPECT_EQ(u"[]", text(out.library_path_option));
  // Both separators are written even when there is no old value, hence the trailing ";".
  EXPECT_EQ(u"C:\\res;" + exe_dir_ + u";", get("PATH"));
  // A search path too long to read counts as absent.
  set("PATH", std::u16string(ENV_BUFFER_UNITS, u'p'));
  out = prepare("\nlibrary.path=[%PATH%]\n");
  EXPECT_EQ(u"[]", text(out.library_path_option));
  EXPECT_EQ(u"C:\\res;" + exe_dir_ + u";", get("PATH"));
  // No settings text at all: empty options.
  out = prepare(nullptr);
  EXPECT_EQ(u"", text(out.class_path_option));
}

// The settings flags: a value, even "0", counts; an empty one does not.
TEST_F(Environment, AbortQuietAndWorkingDirectory) {
  const struct {
    const char* settings;
    bool quiet;
    bool moved;
  } cases[] = {
      {"\nabort.quiet=0\n", true, false},
      {"\nabort.quiet=\nchdir=\n", false, false},
      {"\nchdir=yes\n", false, true},
      {"\napp.tag=x\n", false, false},
  };
  for (const auto& c : cases) {
    // Undoes the move of the case before, so that `moved` reflects this case alone.
    fs::current_path(saved_cwd_);
    PreparedEnvironment out = prepare(c.settings);
    EXPECT_EQ(c.quiet, out.abort_quiet) << c.settings;
    EXPECT_EQ(c.moved, fs::current_path() == dir_) << c.settings;
  }
}

// After an earlier failure only the removals and the abort flag apply.
TEST_F(Environment, AnEarlierErrorLeavesAllButRemovalsAndTheAbortFlag) {
  for (const char* name : kSeven) set(name, u"user's own");
  set("PATH", u"C:\\windows");
  char16_t earlier[] = u"93 earlier";
  PreparedEnvironment out = prepare("\nclass.path=x\nabort.quiet=1\nchdir=1\n", earlier);
  // Compares pointers, not texts: the very same message must still be there.
  EXPECT_EQ(earlier, error_);
  EXPECT_EQ(nullptr, out.class_path_option);
  EXPECT_EQ(nullptr, out.library_path_option);
  EXPECT_TRUE(out.abort_quiet);
  for (const char* name : kSeven) EXPECT_EQ(u"<none>", get(name)) << name;
  EXPECT_EQ(u"C:\\windows", get("PATH"));
  EXPECT_EQ(saved_cwd_, fs::current_path());
  // Without settings (the settings stage failed): removals all the same.
  set("JAVA_HOME", u"C:\\jdk");
  out = prepare(nullptr, earlier);
  EXPECT_EQ(u"<none>", get("JAVA_HOME"));
  EXPECT_FALSE(out.abort_quiet);
}

// A process started afterwards inherits the shaped environment.
TEST_F(Environment, AStartedProcessInheritsTheShapedEnvironment) {
  for (const char* name : kSeven) set(name, u"user's own");
  set("PATH", u"C:\\windows\\system32");
  prepare("\n");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  fs::path helper = fs::path(self).parent_path() / "printenv.exe";
  fs::path listing = dir_ / "env.txt";
  std::u16string command = u"\"" + helper.u16string() + u"\" \"" + listing.u16string() + u"\"";
  Handle process = start_process(command.c_str());
  ASSERT_NE(nullptr, process) << helper.string();
  // The listing is read only once the process has ended, so it is complete.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 20000));
  CloseHandle(process);
  std::ifstream in(listing);
  std::map<std::string, std::string> child;
  for (std::string line; std::getline(in, line);) {
    // The search starts at 1 because Windows keeps entries whose names begin with "=":
    // "=C:=C:\work" yields the name "=C:", where a search from 0 would yield an empty one.
    size_t eq = line.find('=', 1);
    std::string name = line.substr(0, eq);
    // Windows ignores case in variable names, so "Path" is filed under "PATH" for the lookups
    // below.
    for (char& c : name) c = char(toupper(uint8_t(c)));
    child[name] = line.substr(eq + 1);
  }
  // An empty listing would let the absence checks below pass without proving anything.
  ASSERT_FALSE(child.empty());
  for (const char* name : kSeven) EXPECT_EQ(0u, child.count(name)) << name;
  EXPECT_EQ("C:\\res;" + narrow8(exe_dir_) + ";C:\\windows\\system32", child["PATH"]);
}

}  // namespace
