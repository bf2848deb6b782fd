// Small applications packaged with the built-in Java side and run by the
// Linux launcher, against `java -cp` on the same classes and the same JDK:
// what they print, on which stream, and how they end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "linux_test_support.h"
#include "support/suite_dir.h"

namespace {

class Equivalence : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_suite_dir("hull-equivalence", &cache);
  }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  void SetUp() override { ASSERT_FALSE(work.empty()); }

  // A shell command in the work directory with the user's cache there and a
  // UTF-8 locale; its exit status.
  static int sh(const std::string& command) {
    return hull_test::run_in(work, "LC_ALL=C.UTF-8 XDG_CACHE_HOME=" + quote(cache), command);
  }
  // The package of `main_class`, with `jvm_option` when there is one. A
  // main class hullpack would refuse (it has no main to call) goes in as a
  // hand-made package would: the built-in Java side given as one's own,
  // which leaves the main method to the launcher's refusal.
  static std::string package(const std::string& name, const std::string& main_class, const std::string& jvm_option,
                             bool unchecked = false) {
    std::string out = work + "/" + name;
    std::string set = jvm_option.empty() ? "" : " --set " + quote("jvm.options=" + jvm_option);
    if (unchecked) set += " --runtime-side " + quote(BOOT_JAR);
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(out) +
                 " --name Equivalence --exe-name app --classes " + quote(EQUIVALENCE_CLASSES) + " --main-class " +
                 main_class + set + " >pack.txt 2>&1"),
              0)
        << read_text(work + "/pack.txt");
    return out;
  }

  static std::string work, cache;
};

std::string Equivalence::work, Equivalence::cache;

// The names in a directory, in byte order.
std::vector<std::string> listing_of(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A link that leads to a file: Groovy's links to packages not installed dangle.
bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// How standard error is compared.
enum class Err {
  same,       // byte for byte
  vm_lines,   // java's, without the lines its launcher adds ("Error: ...")
  substance,  // java's first line, without "Error: ", is in the report
};

// java's standard error without the lines of its launcher's own.
std::string without_launcher_lines(const std::string& err) {
  std::string kept;
  for (size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 7, "Error: ") != 0) kept += err.substr(at, end + 1 - at);
  }
  return kept;
}

// Arguments that are no UTF-8: a lone byte, a sequence cut short at the
// end, an overlong form, a surrogate's, one beyond U+10FFFF.
const char* const NOT_UTF8 =
    "\"$(printf '\\377')\" \"$(printf 'a\\303')\" \"$(printf '\\300\\257')\" \"$(printf '\\340\\200\\257')\" "
    "\"$(printf '\\355\\240\\200')\" \"$(printf '\\364\\220\\200\\200')\" \"$(printf '\\360\\237\\230')\" "
    "\"$(printf '\\341\\200\\300x')\" \"$(printf 'caf\\303\\251')\"";

// Standard output byte for byte and the exit codes, for each application.
// An uncaught exception and a VM that will not start end as under java,
// with status 1; a main the launcher cannot start gives its report's number
// where `java` gives 1.
TEST_F(Equivalence, PackagedApplicationsPrintAndEndAsUnderJavaCp) {
  const struct {
    const char* main_class;
    const char* args;
    const char* jvm_option;
    Err err;
    const char* java_err_has;
    int java_exit, hull_exit;
  } cases[] = {
      // The bottom frame, the frame count, sun.java.command, the arguments.
      {"eq.Facts", "one 'two words' \xC3\xA9t\xC3\xA9", "", Err::same, "", 0, 0},
      // What the VM itself prints for standard error (a warning) goes there.
      {"eq.Facts", "", "-XX:+UseBiasedLocking", Err::same, "UseBiasedLocking", 0, 0},
      {"eq.Thrower", "", "", Err::same, "Caused by: java.lang.IllegalArgumentException: the cause", 1, 1},
      {"eq.BadInit", "", "", Err::same, "java.lang.ExceptionInInitializerError", 1, 1},
      // The VM's own lines when it will not start, aborted (on standard
      // output, as HotSpot prints them there) or refused.
      {"eq.Facts", "", "-Xmx1k", Err::same, "", 1, 1},
      {"eq.Facts", "", "-XX:MaxHeapSize=abc", Err::vm_lines, "Invalid maximum heap size", 1, 1},
      {"eq.Facts", "", "-Xss1k", Err::vm_lines, "", 1, 1},
      // Every argument, and the units java makes of bytes that are no UTF-8.
      {"eq.Units", "$(seq 200)", "", Err::same, "", 0, 0},
      {"eq.Units", NOT_UTF8, "", Err::same, "", 0, 0},
      {"eq.NoMain", "", "", Err::substance, "", 1, 53},
      {"eq.NotStatic", "", "", Err::substance, "", 1, 53},
      {"eq.NotVoid", "", "", Err::substance, "", 1, 53},
  };
  int serial = 0;
  for (const auto& c : cases) {
    std::string what = std::string(c.main_class) + " " + c.args + " " + c.jvm_option;
    std::string app = package("app" + std::to_string(++serial), c.main_class, c.jvm_option, c.hull_exit == 53);
    int java = sh(quote(JAVA_PATH) + " " + c.jvm_option + " -cp " + quote(EQUIVALENCE_CLASSES) + " " + c.main_class +
                  " " + c.args + " >java.out 2>java.err");
    int hull = sh(quote(app) + " " + c.args + " >hull.out 2>hull.err");
    EXPECT_EQ(java, c.java_exit) << what << read_text(work + "/java.err");
    EXPECT_EQ(hull, c.hull_exit) << what << read_text(work + "/hull.err");
    EXPECT_EQ(read_text(work + "/hull.out"), read_text(work + "/java.out")) << what;
    std::string java_err = read_text(work + "/java.err"), hull_err = read_text(work + "/hull.err");
    EXPECT_NE(java_err.find(c.java_err_has), std::string::npos) << what << java_err;
    const std::string report = "Equivalence (app): " + std::to_string(c.hull_exit) + " ";
    // The report's message is one line, the explanation's sentences one each.
    const std::string explained = "\nEquivalence stopped with an error of its own.\nIts documentation or support can help.\n";
    auto ends_explained = [&](const std::string& text) {
      return text.size() >= explained.size() && text.compare(text.size() - explained.size(), explained.size(), explained) == 0;
    };
    if (c.err == Err::same) {
      EXPECT_EQ(hull_err, java_err) << what;
    } else if (c.err == Err::vm_lines) {
      EXPECT_NE(java_err.find("Error: "), std::string::npos) << what << java_err;
      EXPECT_EQ(hull_err, without_launcher_lines(java_err)) << what;
    } else {
      std::string line = java_err.substr(0, java_err.find('\n'));
      ASSERT_EQ(line.rfind("Error: ", 0), 0u) << what << java_err;
      line = line.substr(7, line.find_last_not_of(' ') - 6);
      EXPECT_EQ(hull_err.rfind(report, 0), 0u) << what << hull_err;
      EXPECT_NE(hull_err.find(line), std::string::npos) << what << "\n" << line << "\n" << hull_err;
      EXPECT_EQ(count_of(hull_err, "\n"), 3u) << what << hull_err;
      EXPECT_TRUE(ends_explained(hull_err)) << what << hull_err;
    }
  }
}

// The mains java starts on the runtime that runs them: from 25 on the
// instance and no-argument forms in java's order of choice, before 25 only
// public static main(String[]), refused in java's words. Each class on
// JDK 25 and on JDK 17, the package made to run on that JDK: standard output
// and error and the exit code against that JDK's java (an instance main
// prints the main thread's bottom frame: its own, as under java).
TEST_F(Equivalence, MainsStartAsUnderTheJavaOfTheirRuntime) {
  const std::string jdk25 = "/usr/lib/jvm/temurin-25-jdk-amd64", jdk17 = "/usr/lib/jvm/java-17-openjdk-amd64";
  std::vector<std::string> jdks;
  for (const std::string& jdk : {jdk25, jdk17}) {
    if (exists(jdk + "/bin/java")) jdks.push_back(jdk);
  }
  if (jdks.empty()) GTEST_SKIP() << "neither JDK 25 (" << jdk25 << ") nor JDK 17 (" << jdk17 << ") is installed";
  // How each ends: 0 as under java, 53 java's refusal (java gives 1), 1 an
  // uncaught exception, as under java.
  const struct {
    const char* main_class;
    int on25, on17;
  } cases[] = {
      {"eq.StaticNoArgs", 0, 53},     {"eq.InstanceNoArgs", 0, 53},   {"eq.NotStatic", 0, 53},
      {"eq.Inherited", 0, 53},        {"eq.ArgumentsFirst", 0, 53},   {"eq.PrivateConstructor", 53, 53},
      {"eq.ThrowingConstructor", 1, 53}, {"eq.NoMain", 53, 53},      {"eq.NotVoid", 53, 53},
      {"eq.Facts", 0, 0},
  };
  int serial = 0;
  for (const auto& c : cases) {
    // What hullpack refuses goes in unchecked, as in the table above.
    const bool refused_by_hullpack = c.on25 == 53 && c.on17 == 53 && std::string(c.main_class) != "eq.PrivateConstructor";
    std::string app = package("mains" + std::to_string(++serial), c.main_class, "", refused_by_hullpack);
    for (const std::string& jdk : jdks) {
      const int expected = jdk == jdk25 ? c.on25 : c.on17;
      const std::string what = std::string(c.main_class) + " on " + jdk;
      int java = sh(quote(jdk + "/bin/java") + " -cp " + quote(EQUIVALENCE_CLASSES) + " " + c.main_class +
                    " one two >java.out 2>java.err");
      int hull = sh(quote(app) + " --hull-jvm=" + quote(jdk + "/lib/server/libjvm.so") +
                    " one two >hull.out 2>hull.err");
      const std::string java_err = read_text(work + "/java.err"), hull_err = read_text(work + "/hull.err");
      EXPECT_EQ(java, expected == 0 ? 0 : 1) << what << java_err;
      EXPECT_EQ(hull, expected) << what << hull_err;
      EXPECT_EQ(read_text(work + "/hull.out"), read_text(work + "/java.out")) << what;
      const std::string report = "Equivalence (app): " + std::to_string(expected) + " ";
      if (expected == 0 || expected == 1) {
        EXPECT_EQ(hull_err, java_err) << what;
      } else {
        // java's first line, without "Error: ", in the report's line, then
        // the explanation's lines.
        std::string line = java_err.substr(0, java_err.find('\n'));
        ASSERT_EQ(line.rfind("Error: ", 0), 0u) << what << java_err;
        line = line.substr(7, line.find_last_not_of(' ') - 6);
        EXPECT_EQ(hull_err.rfind(report, 0), 0u) << what << hull_err;
        EXPECT_NE(hull_err.substr(0, hull_err.find('\n')).find(line), std::string::npos)
            << what << "\n" << line << "\n" << hull_err;
        const std::string explained =
            "\nEquivalence stopped with an error of its own.\nIts documentation or support can help.\n";
        EXPECT_EQ(count_of(hull_err, "\n"), 3u) << what << hull_err;
        EXPECT_EQ(hull_err.substr(hull_err.size() - std::min(hull_err.size(), explained.size())), explained)
            << what << hull_err;
      }
    }
  }
  if (jdks.size() < 2) GTEST_SKIP() << "only " << jdks[0] << " is installed: the other JDK's rows did not run";
}

// The depth a main can recurse to, with -Xint so each call takes the same
// stack: the thread that runs main has the stack -Xss asks for, as under
// java, and without -Xss the VM's default, as java asks the VM for it.
TEST_F(Equivalence, MainsStackFollowsXss) {
  for (const char* size : {"", "-Xss256k", "-Xss4m", "-Xss512m"}) {
    const std::string options = std::string("-Xint ") + size;
    std::string app = package(std::string("depth") + size, "eq.Depth", options);
    int java = sh(quote(JAVA_PATH) + " " + options + " -cp " + quote(EQUIVALENCE_CLASSES) +
                  " eq.Depth >java.out 2>java.err");
    int hull = sh(quote(app) + " >hull.out 2>hull.err");
    ASSERT_EQ(java, 0) << size << read_text(work + "/java.err");
    ASSERT_EQ(hull, 0) << size << read_text(work + "/hull.err");
    const std::string java_out = read_text(work + "/java.out"), hull_out = read_text(work + "/hull.out");
    ASSERT_EQ(java_out.rfind("depth: ", 0), 0u) << java_out;
    ASSERT_EQ(hull_out.rfind("depth: ", 0), 0u) << hull_out;
    const double java_depth = std::stod(java_out.substr(7)), hull_depth = std::stod(hull_out.substr(7));
    EXPECT_LT(hull_depth, java_depth * 1.3) << size << ": java " << java_out << "package " << hull_out;
    EXPECT_GT(hull_depth * 1.3, java_depth) << size << ": java " << java_out << "package " << hull_out;
  }
}

// Applications of jars packaged with --jar, each jar carried whole, against
// java -jar or java -cp on the same JDK: standard output and error byte for
// byte, and the exit codes, on the first run (which writes the cache) and
// on the next (which uses it).
TEST_F(Equivalence, ApplicationsOfJarsPrintAndEndAsUnderJava) {
  const std::string rhino = "/usr/share/java/js.jar";
  ASSERT_TRUE(exists(rhino)) << "Rhino (Debian's rhino) is not installed; scripts/setup.sh installs it";
  std::string groovy_options, groovy_path;
  for (const std::string& name : listing_of("/usr/share/groovy/lib")) {
    const std::string jar = "/usr/share/groovy/lib/" + name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".jar") != 0 || !readable(jar)) continue;
    groovy_options += " --jar " + quote(jar);
    groovy_path += (groovy_path.empty() ? "" : ":") + jar;
  }
  ASSERT_FALSE(groovy_path.empty()) << "Groovy (Debian's groovy) is not installed; scripts/setup.sh installs it";
  write_text(work + "/hello.js", "var a = [3, 1, 2].sort();\nprint('sorted ' + a.join(','));\n");
  write_text(work + "/thrower.js", "print('before');\nthrow new Error('thrown by the script');\n");
  write_text(work + "/lines.txt", "first line\nsecond line\n");
  write_text(work + "/ext.groovy",
             "println new File(args[0]).readLines()\n"
             "println java.nio.file.Paths.get(args[0]).readLines()\n"
             "def name = 'META-INF/services/org.codehaus.groovy.runtime.ExtensionModule'\n"
             "println 'extension modules: ' + Thread.currentThread().contextClassLoader.getResources(name).toList().size()\n"
             "println 'groovy ' + GroovySystem.class.package.implementationVersion\n");
  const std::string three = std::string(THREE_JARS_DIR) + "/one.jar";
  const struct {
    const char* what;
    std::string pack;  // hullpack's options
    std::string java;  // java's, before the arguments
    const char* args;
    int exit_code;
    const char* out_has;
  } cases[] = {
      {"Rhino, a script", "--jar " + quote(rhino), "-jar " + quote(rhino), "hello.js", 0, "sorted 1,2,3\n"},
      {"Rhino, -e with an exit code", "--jar " + quote(rhino), "-jar " + quote(rhino), "-e 'print(6 * 7); quit(7)'", 7,
       "42\n"},
      {"Rhino, a thrown error", "--jar " + quote(rhino), "-jar " + quote(rhino), "thrower.js", 3, "before\n"},
      {"Groovy, an extension method", "--main-class groovy.ui.GroovyMain" + groovy_options,
       "-cp " + quote(groovy_path) + " groovy.ui.GroovyMain", "ext.groovy lines.txt", 0, "extension modules: 5\n"},
      {"three jars", "--jar " + quote(three), "-jar " + quote(three), "", 0,
       "provider eq3.OneService\nprovider eq3b.Two\nshared: the first jar's\n"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    std::string app = work + "/jars" + std::to_string(++serial);
    ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                 " --name Equivalence --exe-name app " + c.pack + " >pack.txt 2>&1"),
              0)
        << c.what << read_text(work + "/pack.txt");
    int java = sh(quote(JAVA_PATH) + " " + c.java + " " + c.args + " </dev/null >java.out 2>java.err");
    int cold = sh(quote(app) + " " + c.args + " </dev/null >cold.out 2>cold.err");
    int hull = sh(quote(app) + " " + c.args + " </dev/null >hull.out 2>hull.err");
    const std::string out = read_text(work + "/java.out"), err = read_text(work + "/java.err");
    EXPECT_EQ(java, c.exit_code) << c.what << err;
    EXPECT_NE(out.find(c.out_has), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(hull, java) << c.what << read_text(work + "/hull.err");
    EXPECT_EQ(cold, java) << c.what << read_text(work + "/cold.err");
    EXPECT_EQ(read_text(work + "/hull.out"), out) << c.what;
    EXPECT_EQ(read_text(work + "/cold.out"), out) << c.what;
    EXPECT_EQ(read_text(work + "/hull.err"), err) << c.what;
  }
  // The three jars' lines as java -jar gives them: every jar's copy of the
  // resource in class path order, each class's own jar and manifest.
  const std::string out = read_text(work + "/hull.out");
  EXPECT_NE(out.find("common.txt in one.jar: from the first jar\ncommon.txt in two.jar: from the second jar\n"
                     "common.txt in three.jar: from the third jar\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("eq3b.Two: second 2.0 from two.jar\n"), std::string::npos) << out;
}

// Jars that java runs though not every class entry sits at its class's
// path: Jython's precompiled Lib/*$py.class, a loader of the jar's own
// reading BOOT-INF/classes/ or WEB-INF/classes/ (an executable war), and
// Groovy's lib directory, whose jars name several main classes, so that
// one must be given. Each is packaged in one hullpack command and run
// against its own java command on each JDK there is, 17 and 25: standard
// output and error byte for byte and the exit code, on the first run with
// that runtime (which writes the cache, and on 25 records the start-up
// archive) and on the next.
TEST_F(Equivalence, JarsOfTheirOwnLayoutRunAsUnderJava) {
  const std::string jython = "/usr/share/java/jython.jar";
  ASSERT_TRUE(exists(jython)) << "Jython (Debian's jython) is not installed; scripts/setup.sh installs it";
  std::string groovy_path;
  for (const std::string& name : listing_of("/usr/share/groovy/lib")) {
    const std::string jar = "/usr/share/groovy/lib/" + name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".jar") != 0 || !readable(jar)) continue;
    groovy_path += (groovy_path.empty() ? "" : ":") + jar;
  }
  ASSERT_FALSE(groovy_path.empty()) << "Groovy (Debian's groovy) is not installed; scripts/setup.sh installs it";
  // The directory holds Groovy's, Ant's and Ivy's launchers: none is taken by order.
  const std::string refused = work + "/groovy-guessed";
  EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(refused) +
               " --name Groovy --jar /usr/share/groovy/lib >pack.txt 2>&1"),
            10);
  const std::string said = read_text(work + "/pack.txt");
  for (const char* part : {"groovy.ui.GroovyMain of ", "org.apache.tools.ant.launch.Launcher of ", "--main-class"})
    EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
  EXPECT_FALSE(exists(refused));

  write_text(work + "/ok.py", "import json, re\nprint json.dumps({'a': [1, 2]}), re.sub('b', 'c', 'abc')\n"
                              "from java.util import ArrayList\nl = ArrayList(); l.add(5); print l\n"
                              "import sys; sys.exit(5)\n");
  write_text(work + "/raises.py", "import sys\nprint 'args', sys.argv[1:]\ndef f(x):\n"
                                  "    raise ValueError('bad %s' % x)\nf(3)\n");
  // Jython keeps no package cache in either (its default, said in both).
  const std::string no_cache = "-Dpython.cachedir.skip=true";
  const std::string nested = NESTED_JARS_DIR;
  const std::string said_nested = "loaded by nest.Start$NestedLoader\ngreeting: hello from the nested classes\n"
                                  "on the class path: false\n";
  const struct {
    const char* what;
    std::string pack;  // hullpack's options
    std::string java;  // java's, before the arguments
    const char* args;
    int exit_code;
    std::string out_has;
  } cases[] = {
      {"Jython, -c", "--jar " + quote(jython) + " --java-options " + no_cache, no_cache + " -jar " + quote(jython),
       "-c 'print 6*7'", 0, "42\n"},
      {"Jython, a script", "--jar " + quote(jython) + " --java-options " + no_cache, no_cache + " -jar " + quote(jython),
       "ok.py one", 5, "{\"a\": [1, 2]} acc\n[5]\n"},
      {"Jython, a raised error", "--jar " + quote(jython) + " --java-options " + no_cache,
       no_cache + " -jar " + quote(jython), "raises.py y", 1, "args ['y']\n"},
      {"BOOT-INF/classes", "--jar " + quote(nested + "/boot.jar"), "-jar " + quote(nested + "/boot.jar"), "a 'b c'", 0,
       said_nested + "argument: a\nargument: b c\n"},
      {"WEB-INF/classes, an exit code", "--jar " + quote(nested + "/app.war"), "-jar " + quote(nested + "/app.war"), "fail",
       4, said_nested + "argument: fail\n"},
      {"Groovy's lib directory", "--jar /usr/share/groovy/lib --main-class groovy.ui.GroovyMain",
       "-cp " + quote(groovy_path) + " groovy.ui.GroovyMain", "-e 'println([3, 1, 2].sort()); System.exit(6)'", 6,
       "[1, 2, 3]\n"},
  };
  std::vector<std::string> homes{JAVA_HOME_PATH};
  const std::string jdk25 = "/usr/lib/jvm/temurin-25-jdk-amd64";
  if (exists(jdk25 + "/bin/java")) homes.push_back(jdk25);
  else std::printf("no %s: the rows run on %s alone\n", jdk25.c_str(), JAVA_HOME_PATH);
  int serial = 0;
  for (const auto& c : cases) {
    std::string app = work + "/own" + std::to_string(++serial);
    ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                 " --name Equivalence --exe-name app " + c.pack + " >pack.txt 2>&1"),
              0)
        << c.what << read_text(work + "/pack.txt");
    for (const std::string& home : homes) {
      const std::string what = std::string(c.what) + " on " + home;
      int java = sh(quote(home + "/bin/java") + " " + c.java + " " + c.args + " </dev/null >java.out 2>java.err");
      const std::string runtime = "JAVA_HOME=" + quote(home) + " ";
      int first = sh(runtime + quote(app) + " " + c.args + " </dev/null >first.out 2>first.err");
      int warm = sh(runtime + quote(app) + " " + c.args + " </dev/null >warm.out 2>warm.err");
      const std::string out = read_text(work + "/java.out"), err = read_text(work + "/java.err");
      EXPECT_EQ(java, c.exit_code) << what << err;
      EXPECT_NE(out.find(c.out_has), std::string::npos) << what << "\n" << out;
      for (const char* run : {"first", "warm"}) {
        EXPECT_EQ(std::string(run) == "first" ? first : warm, java) << what << " " << run;
        EXPECT_EQ(read_text(work + "/" + run + ".out"), out) << what << " " << run;
        EXPECT_EQ(read_text(work + "/" + run + ".err"), err) << what << " " << run;
      }
    }
  }
}

// What java -jar reads from the main jar's manifest for the VM, one jar per
// attribute, each against java -jar on 17 and on 25 (whose rows are left
// out where it is not installed): standard output and error byte for byte
// and the exit code, on the first run and the next. A failing agent is
// java's error path, the one place the two differ by design: java.instrument
// prints the same trace, short of the frames of java's own launcher, and
// the report, with java's words, takes the place of java's last line.
TEST_F(Equivalence, TheMainJarsManifestActsAsUnderJavaJar) {
  const std::string jdk17 = JAVA_HOME_PATH, jdk25 = "/usr/lib/jvm/temurin-25-jdk-amd64";
  const bool have25 = exists(jdk25 + "/bin/java");
  const struct {
    const char* jar;
    bool on25;
    const char* out;  // what shows the attribute's effect
    int java_exit, hull_exit;
  } cases[] = {
      {"opens", false, "java.lang opened: true\njava.util opened: 0\n", 0, 0},
      {"opens", true, "java.lang opened: true\njava.util opened: 0\n", 0, 0},
      // A module or package the runtime lacks is passed over without a word.
      {"absent", false, "java.lang opened: true\njava.util opened: 0\n", 0, 0},
      {"absent", true, "java.lang opened: true\njava.util opened: 0\n", 0, 0},
      {"exports", false, "jdk.internal.misc exported: true\n", 0, 0},
      {"exports", true, "jdk.internal.misc exported: true\n", 0, 0},
      // 17 ignores the attribute and gets no option; on 25 the restricted
      // call warns without it.
      {"native", false, "no such library\n", 0, 0},
      {"native", true, "no such library\n", 0, 0},
      {"agent", false, "agentmain [] redefine true\nmain, the agent saw it load: true\nclass path entries: 1\n", 0, 0},
      {"agent", true, "agentmain [] redefine true\nmain, the agent saw it load: true\nclass path entries: 1\n", 0, 0},
      {"badagent", false, "", 1, 54},
      {"badagent", true, "", 1, 54},
  };
  int serial = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.jar) + (c.on25 ? " on 25" : " on 17");
    if (c.on25 && !have25) {
      std::cout << "[ SKIPPED  ] " << what << ": no Temurin 25 at " << jdk25 << "\n";
      continue;
    }
    const std::string jdk = c.on25 ? jdk25 : jdk17, jar = std::string(MANIFEST_JARS_DIR) + "/" + c.jar + ".jar";
    const std::string app = work + "/manifest" + std::to_string(++serial);
    ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                 " --name Equivalence --exe-name app --jar " + quote(jar) + " >pack.txt 2>&1"),
              0)
        << what << read_text(work + "/pack.txt");
    const std::string runtime = "JAVA_HOME=" + quote(jdk) + " PATH=" + quote(jdk + "/bin") + ":\"$PATH\" ";
    // java names the jar as it was given, the report by its file name.
    ASSERT_EQ(sh("cp " + quote(jar) + " ."), 0);
    int java = sh(quote(jdk + "/bin/java") + " -jar " + c.jar + ".jar </dev/null >java.out 2>java.err");
    int cold = sh(runtime + quote(app) + " </dev/null >cold.out 2>cold.err");
    int hull = sh(runtime + quote(app) + " </dev/null >hull.out 2>hull.err");
    const std::string out = read_text(work + "/java.out"), err = read_text(work + "/java.err");
    EXPECT_EQ(java, c.java_exit) << what << err;
    EXPECT_EQ(out, c.out) << what << err;
    EXPECT_EQ(cold, c.hull_exit) << what << read_text(work + "/cold.err");
    EXPECT_EQ(hull, c.hull_exit) << what << read_text(work + "/hull.err");
    for (const char* run : {"cold", "hull"}) {
      const std::string hull_out = read_text(work + "/" + run + ".out"), hull_err = read_text(work + "/" + run + ".err");
      EXPECT_EQ(hull_out, out) << what << " " << run;
      if (c.java_exit == 0) {
        EXPECT_EQ(hull_err, err) << what << " " << run;
        continue;
      }
      // Each line java.instrument printed is java's; java's last line is in
      // the report's message, which comes last with its explanation.
      const std::string java_last = err.substr(err.rfind('\n', err.size() - 2) + 1);
      EXPECT_EQ(java_last, std::string("error loading java agent in ") + c.jar + ".jar\n") << what << err;
      const size_t report_at = hull_err.find("Equivalence (app): " + std::to_string(c.hull_exit) + " ");
      ASSERT_NE(report_at, std::string::npos) << what << hull_err;
      EXPECT_TRUE(report_at == 0 || hull_err[report_at - 1] == '\n') << what << hull_err;
      const std::string report = hull_err.substr(report_at);
      const std::string message = report.substr(0, report.find('\n'));
      EXPECT_NE(message.find(java_last.substr(0, java_last.size() - 1)), std::string::npos) << what << report;
      EXPECT_EQ(count_of(report, "\n"), 3u) << what << report;
      EXPECT_NE(hull_err.find("Caused by: java.lang.IllegalStateException: the agent refuses\n"), std::string::npos)
          << what << hull_err;
      for (size_t at = 0, end; (end = hull_err.find('\n', at)) < report_at; at = end + 1) {
        const std::string line = hull_err.substr(at, end - at + 1);
        if (line.find(" more\n") == std::string::npos) {
          EXPECT_NE(err.find(line), std::string::npos) << what << line;
        }
      }
    }
  }
}

// A class of a --classes package has a code source, and it names the
// executable, where a jar's classes name the jar.
TEST_F(Equivalence, APackagedClassesCodeSourceIsTheExecutable) {
  std::string app = package("where", "eq.Facts", "");
  EXPECT_EQ(sh(quote(app) + " where >where.out 2>where.err"), 0) << read_text(work + "/where.err");
  std::string out = read_text(work + "/where.out");
  EXPECT_NE(out.find("bottom frame: eq.Facts.main\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sun.java.command: eq.Facts where\n"), std::string::npos) << out;
  EXPECT_NE(out.find("code source: file:" + app + "\n"), std::string::npos) << out;
}

// AWT names a window's class after the main thread's bottom frame: the
// packaged window's WM_CLASS is java's, read with xprop on an Xvfb display.
TEST_F(Equivalence, ASwingWindowHasJavasWindowClass) {
  if (sh("sh -c " + quote("command -v xvfb-run && command -v xprop") + " >tools.txt 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xprop (x11-utils) is not installed";
  if (!exists(std::string(JAVA_HOME_PATH) + "/lib/libawt_xawt.so"))
    GTEST_SKIP() << "the JDK at " << JAVA_HOME_PATH << " has no X11 toolkit (a headless runtime)";
  if (sh("timeout 60 xvfb-run -a true >xvfb.txt 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb display could be started: " << read_text(work + "/xvfb.txt");
  std::string app = package("window", "eq.Window", "");
  // Each window is asked for its class once it is shown (a window can be
  // found by its name a moment before its class is set), then let go.
  std::string script;
  for (std::string who : {"java", "hull"}) {
    std::string start = who == "java" ? quote(JAVA_PATH) + " -cp " + quote(EQUIVALENCE_CLASSES) + " eq.Window"
                                      : quote(app);
    script += start + " hull-window-" + who + " done-" + who + " >" + who + ".out 2>&1 & pid=$!; " +
              "for i in $(seq 200); do xprop -name hull-window-" + who + " WM_CLASS >wm-" + who +
              ".txt 2>>xprop.txt && grep -q 'WM_CLASS(STRING)' wm-" + who + ".txt && break; sleep 0.1; done; " +
              "touch done-" + who + "; wait $pid; ";
  }
  sh("timeout 120 xvfb-run -a sh -c " + quote(script) + " >xvfb.txt 2>&1");
  std::string java_class = read_text(work + "/wm-java.txt");
  EXPECT_NE(java_class.find("\"eq-Window\""), std::string::npos) << java_class << read_text(work + "/java.out");
  EXPECT_EQ(read_text(work + "/wm-hull.txt"), java_class) << read_text(work + "/hull.out");
}

// A JavaFX application without main, and one with a main, with JavaFX
// given in jvm.options as its documentation tells users to give it to
// java: each starts, prints and ends as under java, on an Xvfb display. As
// java does, the package hands both to java's own JavaFX helper, so the
// one with main finds the toolkit running and the helper at the bottom of
// its stack.
TEST_F(Equivalence, JavaFxApplicationsStartAsUnderJava) {
  const std::string fx = "/usr/share/openjfx/lib";
  if (!exists(fx + "/javafx.controls.jar")) GTEST_SKIP() << "no JavaFX at " << fx << " (Debian's openjfx)";
  if (sh("sh -c " + quote("command -v xvfb-run") + " >tools.txt 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  if (sh("timeout 60 xvfb-run -a true >xvfb.txt 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb display could be started: " << read_text(work + "/xvfb.txt");
  const std::string modules = "--module-path " + fx + " --add-modules javafx.controls";
  ASSERT_EQ(sh(quote(std::string(JAVA_HOME_PATH) + "/bin/javac") + " " + modules + " -d fx-classes " +
               quote(FX_SOURCES "/fx/Hello.java") + " " + quote(FX_SOURCES "/fx/WithMain.java") + " >javac.txt 2>&1"),
            0)
      << read_text(work + "/javac.txt");
  const std::string app = work + "/fx-app";
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
               " --name Equivalence --exe-name app --classes fx-classes --main-class fx.Hello --set " +
               quote("jvm.options=" + modules) + " >pack.txt 2>&1"),
            0)
      << read_text(work + "/pack.txt");
  int java = sh("timeout 120 xvfb-run -a " + quote(JAVA_PATH) + " " + modules + " -cp fx-classes fx.Hello one 'two words'"
                " >java.out 2>java.err");
  int hull = sh("timeout 120 xvfb-run -a " + quote(app) + " one 'two words' >hull.out 2>hull.err");
  const std::string out = read_text(work + "/java.out");
  EXPECT_EQ(java, 0) << read_text(work + "/java.err");
  EXPECT_EQ(out, "init on JavaFX-Launcher\nstart on JavaFX Application Thread with [one, two words]\nstop\n");
  EXPECT_EQ(hull, java) << read_text(work + "/hull.err");
  EXPECT_EQ(read_text(work + "/hull.out"), out);
  EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err"));

  const std::string with_main = work + "/fx-main";
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(with_main) +
               " --name Equivalence --exe-name app --classes fx-classes --main-class fx.WithMain --set " +
               quote("jvm.options=" + modules) + " >pack.txt 2>&1"),
            0)
      << read_text(work + "/pack.txt");
  java = sh("timeout 120 xvfb-run -a " + quote(JAVA_PATH) + " " + modules + " -cp fx-classes fx.WithMain one"
            " >java.out 2>java.err");
  hull = sh("timeout 120 xvfb-run -a " + quote(with_main) + " one >hull.out 2>hull.err");
  EXPECT_EQ(java, 0) << read_text(work + "/java.err");
  EXPECT_EQ(read_text(work + "/java.out"), "main, bottom frame sun.launcher.LauncherHelper$FXHelper.main\n"
                                           "the toolkit runs before launch\nstart with [one]\n");
  EXPECT_EQ(hull, java) << read_text(work + "/hull.err");
  EXPECT_EQ(read_text(work + "/hull.out"), read_text(work + "/java.out"));
  EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err"));

  // Without JavaFX's modules: java cannot load the class, and the package
  // says what is missing rather than asking for a newer Java (52, not 32).
  const std::string bare = work + "/fx-bare";
  ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(bare) +
               " --name Equivalence --exe-name app --classes fx-classes --main-class fx.Hello >pack.txt 2>&1"),
            0)
      << read_text(work + "/pack.txt");
  java = sh(quote(JAVA_PATH) + " -cp fx-classes fx.Hello >java.out 2>java.err");
  hull = sh(quote(bare) + " >hull.out 2>hull.err");
  const std::string missing = "java.lang.NoClassDefFoundError: javafx/application/Application";
  EXPECT_EQ(java, 1);
  EXPECT_NE(read_text(work + "/java.err").find(missing), std::string::npos) << read_text(work + "/java.err");
  EXPECT_EQ(hull, 52) << read_text(work + "/hull.err");
  const std::string err = read_text(work + "/hull.err");
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_NE(err.find("Equivalence (app): 52 The application's class fx.Hello cannot be defined: a class it extends or "
                     "implements is missing (above). A JavaFX application needs JavaFX's modules"),
            std::string::npos) << err;
  EXPECT_EQ(err.find("download"), std::string::npos) << err;
  EXPECT_EQ(read_text(work + "/hull.out"), "");
}

// The splash screen as java shows it: a jar's SplashScreen-Image under
// java -jar, an image of -splash: under java -cp, none without either. The
// application finds it (java.awt.SplashScreen), its size, an image URL that
// reads (the entry in the jar the package runs from, in the user's cache,
// where java names the jar it was given; the file the package wrote, where
// java names the one given), and the first window closes it; before that
// window, the screen shows the image's pixels (a 64x32 image of one
// colour), as many as under java. On a display scaled by 2 (GDK_SCALE) the
// splash library looks for the variant images/splash@2x.png (128x64, of
// another colour) as a file of the current directory, java then takes it
// from the jar, and the package from its own copy: shown where that file
// is, the plain image elsewhere, as under java. On an Xvfb display, with
// the JDK's X11 toolkit.
TEST_F(Equivalence, ASplashScreenShowsAsUnderJava) {
  if (sh("sh -c " + quote("command -v xvfb-run") + " >tools.txt 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  if (!exists(std::string(JAVA_HOME_PATH) + "/lib/libawt_xawt.so") ||
      !exists(std::string(JAVA_HOME_PATH) + "/lib/libsplashscreen.so"))
    GTEST_SKIP() << "the JDK at " << JAVA_HOME_PATH << " has no X11 toolkit or splash library (a headless runtime)";
  if (sh("timeout 60 xvfb-run -a true >xvfb.txt 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb display could be started: " << read_text(work + "/xvfb.txt");
  const std::string jar = std::string(SPLASH_DIR) + "/splash.jar", classes = std::string(SPLASH_DIR) + "/classes";
  ASSERT_EQ(sh("mkdir -p scaled/images plain && cp " + quote(classes + "/images/splash@2x.png") + " scaled/images/"), 0);
  const std::string scaled = "cd scaled && GDK_SCALE=2 ", plain = "cd plain && GDK_SCALE=2 ";
  const struct {
    const char* what;
    std::string pack, java;
    std::string java_url, hull_url_ends;  // empty: no splash
    std::string before;                   // the directory and environment
    const char* shot;                     // the image's pixels, the variant's
  } cases[] = {
      {"a jar's SplashScreen-Image", "--jar " + quote(jar), "-jar " + quote(jar),
       "jar:file:" + jar + "!/images/splash.png", "/splash.jar!/images/splash.png", "", "2048 0\n"},
      {"a jar's, scaled by 2", "--jar " + quote(jar), "-jar " + quote(jar), "jar:file:" + jar + "!/images/splash.png",
       "/splash.jar!/images/splash.png", scaled, "0 8192\n"},
      {"a jar's, scaled by 2, no variant in the directory", "--jar " + quote(jar), "-jar " + quote(jar),
       "jar:file:" + jar + "!/images/splash.png", "/splash.jar!/images/splash.png", plain, "2048 0\n"},
      {"--splash", "--classes " + quote(classes) + " --main-class sp.Main --splash " + quote(SPLASH_IMAGE),
       "-splash:" + quote(SPLASH_IMAGE) + " -cp " + quote(classes) + " sp.Main", std::string("file:") + SPLASH_IMAGE,
       "/splash.png", "", "2048 0\n"},
      {"--splash, scaled by 2", "--classes " + quote(classes) + " --main-class sp.Main --splash " + quote(SPLASH_IMAGE),
       "-splash:" + quote(SPLASH_IMAGE) + " -cp " + quote(classes) + " sp.Main", std::string("file:") + SPLASH_IMAGE,
       "/splash.png", plain, "0 8192\n"},
      {"none", "--classes " + quote(classes) + " --main-class sp.Main", "-cp " + quote(classes) + " sp.Main", "", "", "",
       "0 0\n"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    const std::string app = work + "/splash" + std::to_string(++serial);
    ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(app) +
                 " --name Equivalence --exe-name app " + c.pack + " >pack.txt 2>&1"),
              0)
        << c.what << read_text(work + "/pack.txt");
    // The application waits for the file "go" before its window: the
    // screen is taken once it has said what it sees of its splash.
    const auto run = [&](const std::string& start, const std::string& who) {
      const std::string out = quote(work + "/" + who);
      const std::string script = "rm -f go; (" + c.before + start + " " + quote(work + "/go") + " >" + out + ".out 2>" +
                                 out + ".err) & pid=$!; for i in $(seq 300); do grep -q 'reads\\|splash: false' " +
                                 out + ".out && break; sleep 0.1; done; sleep 0.5; " + quote(JAVA_PATH) + " -cp " +
                                 quote(SPLASH_DIR "/shot") + " Shot >" + out + ".shot 2>&1; touch go; wait $pid";
      return sh("timeout 120 xvfb-run -a -s '-screen 0 320x240x24' sh -c " + quote(script));
    };
    int java = run(quote(JAVA_PATH) + " " + c.java, "java");
    int hull = run(quote(app), "hull");
    EXPECT_EQ(java, 0) << c.what << read_text(work + "/java.err");
    EXPECT_EQ(hull, 0) << c.what << read_text(work + "/hull.err");
    EXPECT_EQ(read_text(work + "/java.shot"), c.shot) << c.what;
    EXPECT_EQ(read_text(work + "/hull.shot"), read_text(work + "/java.shot")) << c.what;
    const std::string java_out = read_text(work + "/java.out"), hull_out = read_text(work + "/hull.out");
    EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err")) << c.what;
    if (c.java_url.empty()) {
      EXPECT_EQ(java_out, "splash: false\nafter the window: false\n") << c.what;
      EXPECT_EQ(hull_out, java_out) << c.what;
      continue;
    }
    const std::string rest = "size: 64x32\nreads: true\nafter the window: false\n";
    EXPECT_EQ(java_out, "splash: true\nurl: " + c.java_url + "\n" + rest) << c.what;
    // The same lines, the URL naming where the package has the image.
    const size_t url_at = hull_out.find("url: "), url_end = hull_out.find('\n', url_at);
    ASSERT_NE(url_end, std::string::npos) << c.what << hull_out;
    const std::string url = hull_out.substr(url_at + 5, url_end - url_at - 5);
    EXPECT_EQ(hull_out.substr(0, url_at) + hull_out.substr(url_end + 1), "splash: true\n" + rest) << c.what;
    EXPECT_EQ(url.rfind(c.java_url.substr(0, c.java_url.find(':', 4) + 1), 0), 0u) << c.what << url;
    EXPECT_EQ(url.substr(url.size() - std::min(url.size(), c.hull_url_ends.size())), c.hull_url_ends) << c.what << url;
  }
}

}  // namespace
