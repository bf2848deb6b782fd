// Which runtime a packaged application starts on, and what the launcher
// says when none fits: runtime trees of the test's own (release files and
// empty libraries) beside the machine's JDK 17 (and 25 where it is
// installed), reached through HULL_JAVA_ROOTS, JAVA_HOME and PATH, never
// the machine's own roots or home directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linux_test_support.h"

namespace {

const std::string JDK17 = "/usr/lib/jvm/java-17-openjdk-amd64";
const std::string JDK25 = "/usr/lib/jvm/temurin-25-jdk-amd64";

struct Outcome {
  int code = -1;
  std::string out;
};

bool is_dir(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    if (!is_dir(JDK17)) GTEST_SKIP() << "no " << JDK17 << " on this machine";
    char pattern[] = "/tmp/hull-discovery-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    sh("mkdir -p " + quote(work_ + "/roots/jvm") + " " + quote(work_ + "/home") + " " + quote(work_ + "/empty") +
       " " + quote(work_ + "/src/demo"));
    fake("fake-11", "11.0.2");
    fake("fake-21", "21.0.1");
    sh("ln -s " + quote(JDK17) + " " + quote(work_ + "/roots/jvm/java-17"));
    write_text(work_ + "/src/demo/Hi.java",
               "package demo;\npublic class Hi {\n  public static void main(String[] a) {\n"
               "    String v = System.getProperty(\"java.version\");\n"
               "    System.out.println(\"hi from \" + (v.startsWith(\"1.\") ? v.split(\"[.]\")[1] : v.split(\"[.+-]\")[0]));\n"
               "  }\n}\n");
    ASSERT_EQ(sh(quote(JDK17 + "/bin/javac") + " --release 8 -d " + quote(work_ + "/classes") + " " +
                 quote(work_ + "/src/demo/Hi.java")), 0);
  }
  void TearDown() override {
    if (!work_.empty()) sh("rm -rf " + quote(work_));
  }

  int sh(const std::string& command) {
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A runtime tree that the search takes, whose library no VM loads.
  void fake(const std::string& name, const std::string& version) {
    std::string home = work_ + "/roots/jvm/" + name;
    sh("mkdir -p " + quote(home + "/lib/server") + " " + quote(home + "/bin"));
    write_text(home + "/release", "JAVA_VERSION=\"" + version + "\"\n");
    write_text(home + "/lib/server/libjvm.so", "");
    write_text(home + "/bin/java", "#!/bin/sh\n");
    chmod((home + "/bin/java").c_str(), 0755);
  }
  std::string pack(const std::string& options, std::string* out = nullptr) {
    std::string app = work_ + "/app", log = work_ + "/pack.txt";
    int code = sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                  " --name App " + options + " >" + quote(log) + " 2>&1");
    if (out != nullptr) *out = read_text(log);
    return code == 0 ? app : "";
  }
  // The package run with only the variables a row gives.
  Outcome run(const std::string& app, const std::string& java_home, const std::string& path, const std::string& roots,
          const std::string& switches = "--hull-trace") {
    std::string log = work_ + "/run.txt";
    std::string env = "env -i HOME=" + quote(work_ + "/home") + " LANG=C.UTF-8 PATH=" + quote(path) +
                      " HULL_JAVA_ROOTS=" + quote(roots) + (java_home.empty() ? "" : " JAVA_HOME=" + quote(java_home));
    Outcome r;
    r.code = sh(env + " " + quote(app) + " " + switches + " >" + quote(log) + " 2>&1");
    r.out = read_text(log);
    return r;
  }
  std::string root() const { return work_ + "/roots/jvm"; }
  std::string lib(const std::string& name) const { return root() + "/" + name + "/lib/server/libjvm.so"; }

  std::string work_;
};

// (runtimes, java.min/java.max, JAVA_HOME, PATH) -> the runtime taken, or
// the message's range and list. JAVA_HOME and the search path come first,
// each only in range; then the best in range under the roots.
TEST_F(Discovery, TheRuntimeChosenOrTheRuntimesNamed) {
  const bool have25 = is_dir(JDK25);
  if (have25) sh("ln -s " + quote(JDK25) + " " + quote(root() + "/temurin-25"));
  const std::string best = have25 ? lib("temurin-25") : lib("fake-21");
  const std::string nowhere = work_ + "/nowhere";
  const struct {
    const char* what;
    std::string range;  // --set options
    std::string java_home, path;
    std::string taken;               // "source N: library" traced, or empty
    int code;                        // the run's exit code
    std::vector<std::string> says;   // in the output
  } rows[] = {
      {"the best of the roots", "", "", "/empty", "runtime source 2: " + best, have25 ? 0 : 31, {}},
      {"JAVA_HOME in range", "", JDK17, "/empty", "runtime source 0: " + JDK17 + "/lib/server/libjvm.so", 0,
       {"hi from 17"}},
      {"JAVA_HOME below java.min: traced, and the roots' best taken", "--set java.min=21", JDK17, "/empty",
       "runtime source 2: " + best, have25 ? 0 : 31,
       {"runtime passed over:", "through JAVA_HOME (" + JDK17 + "): older than the program needs"}},
      {"the search path's java in range", "", "", JDK17 + "/bin", "runtime source 1: " + JDK17 + "/lib/server/libjvm.so",
       0, {"hi from 17"}},
      {"the search path's java outside the range", "--set java.min=17 --set java.max=17", "",
       root() + "/fake-11/bin:/usr/bin", "runtime source 2: " + root() + "/java-17/lib/server/libjvm.so", 0,
       {"hi from 17", "- Java 11.0.2 (64-bit), " + lib("fake-11") + " through "}},
      {"a range of one feature", "--set java.min=11 --set java.max=11", "", "/empty",
       "runtime source 2: " + lib("fake-11"), 31, {}},
      {"none fits: the range and every runtime seen", "--set java.min=99", nowhere, "/empty", "", 10,
       {"10 app needs Java 99 or later, and it carries no installer for one. The Java runtimes found on this "
        "computer do not fit:",
        "- Java ? (64-bit), through JAVA_HOME (" + nowhere + "): no Java runtime there",
        "- Java 11.0.2 (64-bit), " + lib("fake-11") + " in " + root() + ": older than the program needs",
        "- Java 21.0.1 (64-bit), " + lib("fake-21") + " in " + root() + ": older",
        "- Java 17.", root() + "/java-17/lib/server/libjvm.so in " + root(),
        "https://www.java.com/download/"}},
      {"above java.max", "--set java.min=8 --set java.max=10", "", "/empty", "", 10,
       {"needs Java 8 to 10", lib("fake-11") + " in " + root() + ": newer than the program takes"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string packed;
    std::string app = pack("--classes " + quote(work_ + "/classes") + " --main-class demo.Hi " + row.range, &packed);
    ASSERT_FALSE(app.empty()) << packed;
    Outcome r = run(app, row.java_home, row.path, root());
    EXPECT_EQ(r.code, row.code) << r.out;
    if (!row.taken.empty()) {
      EXPECT_NE(r.out.find(row.taken + " ["), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("runtime source "), std::string::npos) << r.out;
    }
    for (const std::string& s : row.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  }
  // No runtime at all: "none" only then, with where the search looked, a
  // line each on standard error, and how to point it at a runtime.
  std::string app = pack("--classes " + quote(work_ + "/classes") + " --main-class demo.Hi");
  Outcome r = run(app, "", "/empty", work_ + "/empty:" + work_ + "/home");
  EXPECT_EQ(r.code, 10) << r.out;
  EXPECT_NE(r.out.find("App (app): 10 app needs Java 1.8 or later, and no Java runtime was found on this computer; it "
                       "carries no installer for one. It looked for one in these places:\n- JAVA_HOME (not set)\n"
                       "- the first java on the search path (PATH)\n- the runtime directories in " + work_ +
                       "/empty or " + work_ + "/home\nTo use a Java runtime that is installed elsewhere, set "
                       "JAVA_HOME to its home directory.\n"),
            std::string::npos) << r.out;
}

// --hull-jvm= takes a runtime's home as well as its library: the library
// below it is loaded; a directory with none is message 31 naming the paths
// it tried, the search not asked, though JAVA_HOME has a runtime.
TEST_F(Discovery, TheSwitchTakesARuntimesHome) {
  std::string app = pack("--classes " + quote(work_ + "/classes") + " --main-class demo.Hi");
  const std::string empty = work_ + "/empty";
  const struct {
    const char* what;
    std::string home;
    int code;
    std::string says;
  } rows[] = {
      {"a JDK's home", JDK17, 0, "hi from 17"},
      {"a home ending in a separator", JDK17 + "/", 0, "jvm=" + JDK17 + "/lib/server/libjvm.so"},
      {"a directory with no runtime", empty, 31,
       "31 The directory " + empty + " given by --hull-jvm= holds no Java runtime library: there is no " + empty +
           "/lib/server/libjvm.so or " + empty + "/jre/lib/amd64/server/libjvm.so."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Outcome r = run(app, JDK17, "/empty", root(), "--hull-trace --hull-jvm=" + quote(row.home));
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("runtime source "), std::string::npos) << r.out;
  }
  // A relative path is the user's, from where the process started, though
  // the chdir setting makes the executable's directory the current one.
  std::string moving = pack("--classes " + quote(work_ + "/classes") + " --main-class demo.Hi --set chdir=yes");
  ASSERT_EQ(sh("mkdir -p " + quote(work_ + "/start") + " && ln -sfn " + quote(JDK17) + " " + quote(work_ + "/rel-jdk")), 0);
  const std::string log = work_ + "/relative.txt";
  const int code = sh("cd " + quote(work_ + "/start") + " && env -i HOME=" + quote(work_ + "/home") +
                      " LANG=C.UTF-8 PATH=/empty HULL_JAVA_ROOTS=" + quote(root()) + " " + quote(moving) +
                      " --hull-trace --hull-jvm=../rel-jdk >" + quote(log) + " 2>&1");
  const std::string out = read_text(log);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("jvm=" + work_ + "/start/../rel-jdk/lib/server/libjvm.so"), std::string::npos) << out;
  EXPECT_NE(out.find("hi from 17"), std::string::npos) << out;
}

// Classes for Java 21 make a package that asks for 21: refused on 17 by
// the search, and on 17 by the VM when the switch insists, in one message
// with both versions; a runtime of 25, where there is one, runs it.
TEST_F(Discovery, AJarForJava21AsksForJava21) {
  // javac 17 cannot write Java 21 classes: one for 8 with the version of 21
  // is what the VM and hullpack read alike (class files only grow).
  std::string cls = work_ + "/classes/demo/Hi.class";
  ASSERT_EQ(sh("printf '\\000\\101' | dd of=" + quote(cls) + " bs=1 seek=6 conv=notrunc status=none"), 0);
  ASSERT_EQ(sh(quote(JDK17 + "/bin/jar") + " --create --file " + quote(work_ + "/app21.jar") + " --main-class demo.Hi -C " +
               quote(work_ + "/classes") + " ."), 0);
  std::string packed;
  std::string app = pack("--jar " + quote(work_ + "/app21.jar"), &packed);
  ASSERT_FALSE(app.empty()) << packed;
  std::string inspect_log = work_ + "/inspect.txt";
  sh(quote(HULLPACK_PATH) + " --inspect " + quote(app) + " >" + quote(inspect_log));
  EXPECT_NE(read_text(inspect_log).find("java: 21 or later (java.min)"), std::string::npos) << read_text(inspect_log);

  Outcome r = run(app, JDK17, "/empty", work_ + "/empty");
  EXPECT_EQ(r.code, 10) << r.out;
  EXPECT_NE(r.out.find("needs Java 21 or later"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("- Java 17."), std::string::npos) << r.out;

  r = run(app, "", "/empty", work_ + "/empty", "--hull-jvm=" + JDK17 + "/lib/server/libjvm.so");
  EXPECT_EQ(r.code, 32) << r.out;
  EXPECT_NE(r.out.find("32 The application's class demo.Hi needs Java 21 or later (class file version 65); the Java "
                       "runtime " + JDK17),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" is Java 17."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("UnsupportedClassVersionError"), std::string::npos) << r.out;

  // A lower java.min is kept, with a warning that names the class.
  app = pack("--jar " + quote(work_ + "/app21.jar") + " --set java.min=17", &packed);
  EXPECT_NE(packed.find("java.min=17 is below what the classes need: the class \"demo.Hi\" (class file version 65) "
                        "needs Java 21"), std::string::npos) << packed;

  if (!is_dir(JDK25)) GTEST_SKIP() << "no " << JDK25 << " on this machine to run it on";
  app = pack("--jar " + quote(work_ + "/app21.jar"));
  sh("ln -s " + quote(JDK25) + " " + quote(root() + "/temurin-25"));
  r = run(app, JDK17, "/empty", root());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("hi from 25"), std::string::npos) << r.out;
}

// A folder the locale cannot name is said to be so (83), not called a
// badly assembled package: the JVM would decode its name as '?' and find
// nothing there. A UTF-8 locale runs the same file.
TEST_F(Discovery, APathTheLocaleCannotNameIsSaidSo) {
  std::string dir = work_ + "/d\xC3\xA9";
  sh("mkdir -p " + quote(dir));
  std::string packed;
  std::string app = pack("--classes " + quote(work_ + "/classes") + " --main-class demo.Hi", &packed);
  ASSERT_FALSE(app.empty()) << packed;
  ASSERT_EQ(sh("mv " + quote(app) + " " + quote(dir + "/app")), 0);
  std::string log = work_ + "/locale.txt";
  int code = sh("env -i HOME=" + quote(work_ + "/home") + " LC_ALL=C JAVA_HOME=" + quote(JDK17) + " " +
                quote(dir + "/app") + " >" + quote(log) + " 2>&1");
  EXPECT_EQ(code, 83) << read_text(log);
  EXPECT_NE(read_text(log).find("83 The path " + dir + "/app cannot be written in the character set of this "
                                "session's locale"),
            std::string::npos) << read_text(log);
  EXPECT_EQ(read_text(log).find("badly assembled"), std::string::npos) << read_text(log);
  Outcome r = run(dir + "/app", JDK17, "/empty", work_ + "/empty", "");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("hi from 17"), std::string::npos) << r.out;
}

}  // namespace
