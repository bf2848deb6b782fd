#include "discovery/discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "discovery/version.h"

namespace {

namespace fs = std::filesystem;

std::string text(const char16_t* s) {
  if (s == nullptr) return "(null)";
  std::string out;
  for (; *s != 0; ++s) out += char(*s);
  return out;
}

enum Layout { MODERN, JDK8, NO_LIBRARY };

// Runtime trees in a directory of the test's own: a release file and an
// empty library file each, and an executable `java` where one is asked for.
class LinuxDiscovery : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hull-discovery-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    root_ = dir_ / "jvm";
    fs::create_directories(root_);
    fs::create_directories(dir_ / "empty-bin");
    root8_ = root_.string();
    set_runtime_roots(root8_.c_str());
    set_start_java_home("");
    no_java_ = (dir_ / "empty-bin").string();
    set_start_search_path(no_java_.c_str());
  }
  void TearDown() override {
    set_runtime_roots(nullptr);
    set_start_search_path(nullptr);
    set_start_java_home(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A runtime home under the root whose release file holds `release`;
  // returns its library's path.
  std::string make_runtime(const std::string& name, const std::string& release, Layout layout = MODERN) {
    fs::path home = root_ / name;
    fs::create_directories(home);
    std::ofstream(home / "release") << release;
    fs::path lib = home / (layout == JDK8 ? "jre/lib/amd64/server" : "lib/server");
    if (layout == NO_LIBRARY) return "(null)";
    fs::create_directories(lib);
    std::ofstream(lib / "libjvm.so").flush();
    return (lib / "libjvm.so").string();
  }
  std::string versioned(const std::string& name, const std::string& version, Layout layout = MODERN) {
    return make_runtime(name, "IMPLEMENTOR=\"Test\"\nJAVA_RUNTIME_VERSION=\"0.1\"\nJAVA_VERSION=\"" +
                                  version + "\"\nOS_NAME=\"Linux\"\n", layout);
  }
  // An executable `java` at `home`/`below`, the start-up search path leading to it.
  fs::path make_java(const fs::path& home, const std::string& below = "bin") {
    fs::path bin = home / below;
    fs::create_directories(bin);
    std::ofstream(bin / "java") << "#!/bin/sh\n";
    fs::permissions(bin / "java", fs::perms::owner_all);
    return bin;
  }
  void use_search_path(const std::string& path) {
    search_path_ = path;
    set_start_search_path(search_path_.c_str());
  }

  std::string search(const char16_t* min, const char16_t* max) {
    return text(runtime_search(java_version(min, 0), java_version(max, 9999)));
  }

  fs::path dir_, root_;
  std::string root8_, no_java_, search_path_;
};

// Without a current runtime: the highest version in range whose library
// exists, JDK 8's layout included.
TEST_F(LinuxDiscovery, BestInRange) {
  std::string jdk8 = versioned("java-8", "1.8.0_402", JDK8);
  std::string jdk11 = versioned("java-11", "11.0.22");
  std::string jdk17 = versioned("java-17", "17.0.2");
  std::string jdk21 = versioned("java-21", "21");
  std::string jdk25 = versioned("jdk-25", "25-ea");
  struct Case {
    const char16_t* min;
    const char16_t* max;
    std::string expected;
  };
  const Case cases[] = {
      {u"1.8", u"9999", jdk25}, {u"1.8", u"17", jdk17},   {u"11", u"11", jdk11},
      {u"1.8", u"1.8", jdk8},   {u"11", u"20", jdk17},    {u"22", u"24", "(null)"},
      {u"26", u"9999", "(null)"}, {u"17.0.3", u"20", "(null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, search(c.min, c.max)) << "case " << (&c - cases);
}

// The current runtime wins when it lies in the range, whatever else is
// there; outside the range the best in range is taken. It is found through
// links, as the system's alternatives link /usr/bin/java.
TEST_F(LinuxDiscovery, CurrentFirst) {
  std::string jdk11 = versioned("java-11", "11.0.22");
  std::string jdk21 = versioned("java-21", "21.0.1");
  make_java(root_ / "java-11");
  fs::create_directories(dir_ / "usr-bin");
  fs::create_symlink(root_ / "java-11" / "bin" / "java", dir_ / "usr-bin" / "java");
  // A relative element comes first: it is passed over, though from the
  // current directory it leads to another runtime's `java`.
  make_java(root_ / "java-21");
  fs::create_directory_symlink(root_ / "java-21" / "bin", dir_ / "relative");
  use_search_path("relative:" + no_java_ + ":" + (dir_ / "usr-bin").string() + ":" +
                  (root_ / "java-21" / "bin").string());
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);

  char16_t* library = nullptr;
  EXPECT_EQ("11.0.22", text(current_runtime(&library)));
  EXPECT_EQ(jdk11, text(library));
  EXPECT_EQ(jdk11, search(u"1.8", u"9999"));
  EXPECT_EQ(jdk21, search(u"17", u"9999"));
  EXPECT_EQ("(null)", search(u"22", u"9999"));
  fs::current_path(saved);
}

// A JDK 8 whose `java` lies in jre/bin: its release file and its library
// are found from the home above jre/.
TEST_F(LinuxDiscovery, CurrentJdk8BelowJre) {
  std::string jdk8 = versioned("java-8", "1.8.0_402", JDK8);
  versioned("java-17", "17.0.2");
  use_search_path(make_java(root_ / "java-8", "jre/bin").string());
  char16_t* library = nullptr;
  EXPECT_EQ("1.8.0_402", text(current_runtime(&library)));
  EXPECT_EQ(jdk8, text(library));
  EXPECT_EQ(jdk8, search(u"1.8", u"9999"));
  // A home that is itself named jre, without a release file here or above:
  // its version is unknown, and its library is its own, not one looked for
  // in the directory above.
  const std::string own = versioned("app/jre", "17.0.2");
  fs::remove(root_ / "app/jre/release");
  use_search_path(make_java(root_ / "app/jre").string());
  set_runtime_roots((dir_ / "none").string().c_str());
  RuntimeSearch found;
  const std::string d8 = dir_.string();
  const std::u16string exe_dir(d8.begin(), d8.end());
  EXPECT_EQ("(null)", text(find_jvm("\n", exe_dir.c_str(), nullptr, &found)));
  const std::string message = text(no_runtime_message(&found, u"app", false));
  EXPECT_NE(message.find("- Java ? (64-bit), " + own + " through "), std::string::npos) << message;
  EXPECT_NE(message.find("its version is unknown"), std::string::npos) << message;
}

// A current runtime whose library is missing is no current runtime, and
// a `java` that is not executable is not the system's `java`.
TEST_F(LinuxDiscovery, CurrentWithoutLibraryOrNotExecutable) {
  versioned("java-11", "11.0.22", NO_LIBRARY);
  std::string jdk17 = versioned("java-17", "17.0.2");
  use_search_path(make_java(root_ / "java-11").string());
  EXPECT_EQ(jdk17, search(u"1.8", u"9999"));

  fs::path bin = make_java(root_ / "java-17");
  fs::permissions(bin / "java", fs::perms::owner_read | fs::perms::owner_write);
  use_search_path(bin.string());
  char16_t* library = nullptr;
  EXPECT_EQ("(null)", text(current_runtime(&library)));
}

// What is passed over: entries without a release file or a version line, a
// higher version without its library or with a directory in its place, the
// lookalike key of the runtime's
// full version; a link to another entry counts once, under the entry's own
// name, while a link out of the root is a runtime of its own; of equal
// versions the first by name wins.
TEST_F(LinuxDiscovery, SkipsAndLinks) {
  fs::create_directories(root_ / "openjdk-30");
  make_runtime("no-version", "JAVA_RUNTIME_VERSION=\"40.0.1\"\nIMPLEMENTOR=\"x\"\n");
  versioned("java-30", "30", NO_LIBRARY);
  fs::create_directories(root_ / "java-31" / "lib/server/libjvm.so");
  std::ofstream(root_ / "java-31" / "release") << "JAVA_VERSION=\"31\"\n";
  std::string b = versioned("b-jdk-21", "21.0.2");
  std::string c = versioned("c-jdk-21", "21.0.2");
  fs::create_directory_symlink("c-jdk-21", root_ / "a-default-java");
  std::ofstream(root_ / ".jdk.jinfo") << "name=x\n";
  EXPECT_EQ(b, search(u"1.8", u"9999"));
  fs::remove_all(root_ / "b-jdk-21");
  EXPECT_EQ(c, search(u"1.8", u"9999")) << "the link names c-jdk-21 again";
  EXPECT_EQ("(null)", search(u"22", u"9999"));

  // A link to a runtime elsewhere is that runtime, under the link's name.
  fs::path elsewhere = dir_ / "opt" / "jdk-22";
  fs::create_directories(elsewhere / "lib/server");
  std::ofstream(elsewhere / "release") << "JAVA_VERSION=\"22.0.1\"\n";
  std::ofstream(elsewhere / "lib/server/libjvm.so").flush();
  fs::create_directory_symlink(elsewhere, root_ / "jdk-22");
  EXPECT_EQ((root_ / "jdk-22/lib/server/libjvm.so").string(), search(u"22", u"9999"));
}

// Unquoted values with CRLF line ends, and a last line without its end.
TEST_F(LinuxDiscovery, ReleaseFileForms) {
  std::string a = make_runtime("a", "JAVA_VERSION=11.0.2\r\nX=1\r\n");
  EXPECT_EQ(a, search(u"11", u"11"));
  std::string b = make_runtime("b", "X=1\nJAVA_VERSION=\"17.0.1\"");
  EXPECT_EQ(b, search(u"17", u"17"));
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Nothing seen at all: the message names every place looked in, the
// settings' own runtime first when they name one, the roots expanded and
// joined (a relative one is none), at most eight of them, and the whole
// cut to what a box shows; and it says how to point at a runtime.
TEST_F(LinuxDiscovery, NoRuntimeNamesWhereItLooked) {
  const std::string other = (dir_ / "other").string();
  const std::string intro =
      "10 app needs Java 1.8 or later, and no Java runtime was found on this computer; it carries no installer for "
      "one. It looked for one in these places:";
  const std::string advice = "\r\nTo use a Java runtime that is installed elsewhere, set JAVA_HOME to its home directory.";
  const std::string own = "\r\n- the program's own Java runtime, " + dir_.string() + "/jre/lib/server/libjvm.so";
  const std::string sources = "\r\n- JAVA_HOME (not set)\r\n- the first java on the search path (PATH)";
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += (i ? ":/r" : "/r") + std::to_string(i);
  const struct {
    const char* what;
    std::string roots, settings, expected;
  } rows[] = {
      {"two roots and a relative one", root8_ + ":relative:" + other, "\n",
       intro + sources + "\r\n- the runtime directories in " + root8_ + " or " + other + advice},
      {"the settings' own runtime", root8_, "\njre.path=jre/lib/server/libjvm.so\n",
       intro + own + sources + "\r\n- the runtime directories in " + root8_ + advice},
      {"ten roots", ten, "\n",
       intro + sources + "\r\n- the runtime directories in /r0, /r1, /r2, /r3, /r4, /r5, /r6, /r7 and 2 more" +
           advice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    set_runtime_roots(row.roots.c_str());
    RuntimeSearch search;
    std::u16string exe_dir = wide(dir_.string());
    EXPECT_EQ("(null)", text(find_jvm(row.settings.c_str(), exe_dir.c_str(), nullptr, &search)));
    EXPECT_EQ(row.expected, text(no_runtime_message(&search, u"app", false)));
  }
  // Roots long enough to fill a screen: the list is cut.
  std::string long_roots;
  for (int i = 0; i < 8; ++i) long_roots += (i ? ":/" : "/") + std::string(2000, char('a' + i));
  set_runtime_roots(long_roots.c_str());
  RuntimeSearch search;
  ASSERT_EQ("(null)", text(find_jvm("\n", u"/x", nullptr, &search)));
  std::string message = text(no_runtime_message(&search, u"app", false));
  EXPECT_LT(message.size(), 2000u);
  EXPECT_NE(std::string::npos, message.find("/aaaaaaaa")) << message.substr(0, 400);
  EXPECT_NE(std::string::npos, message.find("...\r\nTo use a Java runtime")) << message.substr(message.size() - 200);
}

// A switch directory is a runtime's home, its library found as below any
// home, a separator at its end or not; one with none is message 31 naming
// the paths tried, and the roots are not asked, though they hold one.
TEST_F(LinuxDiscovery, TheSwitchTakesARuntimesHome) {
  versioned("java-17", "17.0.2");
  fs::create_directories(root_ / "empty" / "lib" / "server" / "libjvm.so");
  const std::string empty = (root_ / "empty").string();
  const struct {
    const char* what;
    std::string home, library;
  } rows[] = {
      {"modern", (root_ / "java-21").string(), versioned("java-21", "21")},
      {"a JDK 8, the home ending in a separator", (root_ / "java-8").string() + "//", versioned("java-8", "1.8.0_402", JDK8)},
      {"none below it (a directory named like the library)", empty + "/", "(null)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RuntimeSearch search;
    std::u16string home = wide(row.home);
    EXPECT_EQ(row.library, text(find_jvm("\n", u"/x", &home[0], &search)));
    if (row.library != "(null)") continue;
    EXPECT_EQ("31 The directory " + empty + "/ given by --hull-jvm= holds no Java runtime library: there is no " + empty +
                  "/lib/server/libjvm.so or " + empty + "/jre/lib/amd64/server/libjvm.so.",
              text(no_runtime_message(&search, u"app", false)));
  }
}

// The machine's own JDKs under /usr/lib/jvm and the `java` this test was
// started with.
TEST(LinuxDiscoveryMachine, RealJdk) {
  if (!fs::is_directory("/usr/lib/jvm")) GTEST_SKIP() << "no /usr/lib/jvm";
  // The package managers' root alone: a home directory's runtimes are the user's.
  struct Restore {
    ~Restore() {
      set_runtime_roots(nullptr);
      set_start_java_home(nullptr);
    }
  } restore;
  set_runtime_roots("/usr/lib/jvm");
  set_start_search_path(nullptr);
  set_start_java_home("");
  std::string best = text(runtime_search(parse_version(u"1.8", 0), parse_version(u"9999", 9999)));
  ASSERT_NE("(null)", best);
  EXPECT_TRUE(fs::is_regular_file(best)) << best;
  EXPECT_EQ(0u, best.rfind("/usr/lib/jvm/", 0)) << best;
  EXPECT_TRUE(best.size() > 20 && best.compare(best.size() - 20, 20, "lib/server/libjvm.so") == 0) << best;

  char16_t* library = nullptr;
  char16_t* version = current_runtime(&library);
  std::error_code error;
  fs::path java;
  const char* path = getenv("PATH");
  for (std::string p = path ? path : ""; !p.empty();) {
    std::string element = p.substr(0, p.find(':'));
    p = p.find(':') == std::string::npos ? "" : p.substr(p.find(':') + 1);
    if (!element.empty() && element[0] == '/' && access((element + "/java").c_str(), X_OK) == 0) {
      java = fs::canonical(element + "/java", error);
      break;
    }
  }
  if (java.empty()) {
    EXPECT_EQ("(null)", text(version));
    return;
  }
  fs::path home = java.parent_path().parent_path();
  ASSERT_NE("(null)", text(version)) << java;
  EXPECT_GT(parse_version(version, 0), parse_version(u"1.8", 0));
  EXPECT_EQ((home / "lib/server/libjvm.so").string(), text(library));
  EXPECT_EQ(text(library), text(runtime_search(0, parse_version(nullptr, 9999)))) << "the current one comes first";
}

}  // namespace
