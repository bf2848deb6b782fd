// A package that carries its runtime (hullpack --jlink) on a machine where
// no other source gives one: started with no JAVA_HOME, no java on PATH and
// the runtime roots pointed at an empty directory, it prints what java -jar
// prints in the same environment (java named by its path), its java.home is the cache entry, and later starts write nothing.
// Then what the cache may meet: a damaged image, two first starts at once,
// a cache that cannot be written, and a package whose runtime is damaged.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "linux_test_support.h"
#include "support/temp_dir.h"

namespace {

const std::string RHINO = "/usr/share/java/js.jar";
const std::string SCRIPT =
    "var s = new java.lang.StringBuilder();\n"
    "for (var i = 0; i < 5; i++) s.append(i * i).append(' ');\n"
    "print('squares: ' + s);\n"
    "print(java.util.Arrays.asList('b', 'a', 'c').stream().sorted().toArray().join(','));\n"
    "print(JSON.stringify({carried: true, n: 3}));\n"
    "java.lang.System.err.println('to the error stream');\n";

class CarriedRuntime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_temp_dir("hull-runtime-e2e");
    if (work.empty()) return;
    write_text(work + "/script.js", SCRIPT);
    if (sh("mkdir nojava", false) != 0) work.clear();
  }
  static void TearDownTestSuite() {
    if (!work.empty()) system(("chmod -R u+w " + quote(work) + " 2>/dev/null; rm -rf " + quote(work)).c_str());
  }
  void SetUp() override {
    ASSERT_FALSE(work.empty()) << "the fixture could not be made";
    system(("chmod -R u+w " + quote(work + "/home") + " 2>/dev/null; rm -rf " + quote(work + "/home")).c_str());
    ASSERT_EQ(sh("mkdir home", false), 0);
  }

  // `clean`: as on a machine without Java, HOME the test's own.
  static int sh(const std::string& command, bool clean = true) {
    const std::string env = clean ? "env -i HOME=" + quote(work + "/home") + " HULL_JAVA_ROOTS=" +
                                        quote(work + "/nojava") + " "
                                  : "";
    int status = system(("cd " + quote(work) + " && " + env + "sh -c " + quote(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Packages with the JDK the tests run on, reached through JAVA_HOME.
  static void package(const std::string& out, const std::string& options) {
    ASSERT_EQ(sh("JAVA_HOME=" + quote(JAVA_HOME_PATH) + " " + quote(HULLPACK_PATH) + " --stub " +
                     quote(HULL_NATIVE_PATH) + " --out " + out + " " + options + " --jlink >pack.txt 2>&1",
                 false),
              0)
        << read_text(work + "/pack.txt");
  }
  static std::string rhino_package() {
    if (!exists(work + "/rhino")) package("rhino", "--name Rhino --jar " + RHINO);
    return work + "/rhino";
  }
  // The cache's runtime entry: the directory with a release file.
  static std::string runtime_entry() {
    sh("for d in home/.cache/hull/sha256-*; do [ -f \"$d/release\" ] && echo \"$d\"; done >entry.txt");
    std::string e = read_text(work + "/entry.txt");
    while (!e.empty() && e.back() == '\n') e.pop_back();
    return e.empty() ? "" : work + "/" + e;
  }
  static void runs_as_java_jar(const std::string& what, const std::string& run = "./rhino") {
    EXPECT_EQ(sh(run + " script.js >run.out 2>run.err"), 0) << what << read_text(work + "/run.err");
    EXPECT_EQ(read_text(work + "/run.out"), read_text(work + "/java.out")) << what;
    EXPECT_EQ(read_text(work + "/run.err"), read_text(work + "/java.err")) << what;
  }
  static std::string traced(const std::string& run = "./rhino") {
    sh(run + " --hull-trace script.js >trace.txt 2>&1");
    return read_text(work + "/trace.txt");
  }

  static std::string work;
};

std::string CarriedRuntime::work;

// Rhino with its runtime, against java -jar on the system's JDK: the same
// output, java.home the cache entry, and the second start writes nothing.
TEST_F(CarriedRuntime, RhinoRunsWhereNoJavaIsFound) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  rhino_package();
  ASSERT_EQ(sh(quote(JAVA_PATH) + " -jar " + quote(RHINO) + " script.js >java.out 2>java.err"), 0);
  ASSERT_NE(read_text(work + "/java.out").find("squares: 0"), std::string::npos) << read_text(work + "/java.out");
  // The switch comes first: the carried runtime is then not even written.
  const std::string switched = traced("./rhino --hull-jvm=" + quote(HULL_TEST_JVM));
  EXPECT_NE(switched.find(std::string("!jvm=") + HULL_TEST_JVM), std::string::npos) << switched;
  EXPECT_EQ(switched.find("!runtime source: carried"), std::string::npos) << switched;
  EXPECT_EQ(runtime_entry(), "");
  const std::string first = traced();
  const std::string e = runtime_entry();
  ASSERT_NE(e, "") << first;
  EXPECT_NE(first.find("!cache: wrote " + e), std::string::npos) << first;
  EXPECT_NE(first.find("!runtime source: carried, " + e + "/lib/server/libjvm.so"), std::string::npos) << first;
  runs_as_java_jar("the second start");
  const std::string later = traced();
  EXPECT_EQ(later.find("!cache: wrote"), std::string::npos) << later;
  EXPECT_NE(later.find("!cache: " + e), std::string::npos) << later;
  EXPECT_EQ(sh("./rhino -e 'print(java.lang.System.getProperty(\"java.home\"))' >home.out"), 0);
  EXPECT_EQ(read_text(work + "/home.out"), e + "\n");
  // Its programs keep their executable bit.
  EXPECT_EQ(sh("test -x " + quote(e + "/bin/java") + " && test ! -x " + quote(e + "/release")), 0);
}

// jlink takes seconds: on a terminal (script gives hullpack one) a line
// says what runs and for how long, ended when it is done; in a file, as
// the packages above were made, nothing of it.
TEST_F(CarriedRuntime, LinkingShowsItsProgressOnATerminalAlone) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  if (sh("command -v script >script-path.txt", false) != 0)
    GTEST_SKIP() << "no script (util-linux) to give hullpack a terminal";
  rhino_package();
  EXPECT_EQ(read_text(work + "/pack.txt").find("hullpack: linking"), std::string::npos) << read_text(work + "/pack.txt");
  const std::string pack = "JAVA_HOME=" + quote(JAVA_HOME_PATH) + " " + quote(HULLPACK_PATH) + " --stub " +
                           quote(HULL_NATIVE_PATH) + " --out rhino-terminal --name Rhino --jar " + RHINO + " --jlink";
  ASSERT_EQ(sh("script -qec " + quote(pack) + " terminal.txt >script.out 2>&1 <script-path.txt", false), 0)
      << read_text(work + "/terminal.txt");
  const std::string shown = read_text(work + "/terminal.txt");
  EXPECT_NE(shown.find("\rhullpack: linking a Java runtime with jdeps and jlink, 1 s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rhullpack: linking a Java runtime with jdeps and jlink, done in "), std::string::npos) << shown;
}

// A file of the cached image removed or cut short is found at the next
// start, which writes the image again and runs.
TEST_F(CarriedRuntime, ADamagedCachedImageIsWrittenAgain) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  rhino_package();
  ASSERT_EQ(sh(quote(JAVA_PATH) + " -jar " + quote(RHINO) + " script.js >java.out 2>java.err"), 0);
  runs_as_java_jar("the first start");
  const std::string e = runtime_entry();
  ASSERT_NE(e, "");
  for (const std::string& damage : {"rm " + quote(e + "/lib/tzdb.dat"), "truncate -s 4096 " + quote(e + "/lib/modules"),
                                    "rm " + quote(e + "/.hull-entry")}) {
    ASSERT_EQ(sh(damage), 0) << damage;
    const std::string trace = traced();
    EXPECT_NE(trace.find("!cache: " + e + " was damaged and is replaced"), std::string::npos) << damage << trace;
    runs_as_java_jar(damage);
    EXPECT_TRUE(exists(e + "/lib/tzdb.dat")) << damage;
  }
}

// Two first starts at once both run; one image is published and no
// temporary copy is left.
TEST_F(CarriedRuntime, TwoFirstStartsAtOnceBothRun) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  rhino_package();
  ASSERT_EQ(sh(quote(JAVA_PATH) + " -jar " + quote(RHINO) + " script.js >java.out 2>java.err"), 0);
  EXPECT_EQ(sh("./rhino script.js >a.out 2>a.err & a=$!; ./rhino script.js >b.out 2>b.err & b=$!; wait $a && wait $b"),
            0)
      << read_text(work + "/a.err") << read_text(work + "/b.err");
  EXPECT_EQ(read_text(work + "/a.out"), read_text(work + "/java.out"));
  EXPECT_EQ(read_text(work + "/b.out"), read_text(work + "/java.out"));
  sh("ls -A home/.cache/hull >names.txt");
  const std::string names = read_text(work + "/names.txt");
  EXPECT_EQ(count_of(names, "sha256-"), 2u) << names;  // the jars' and the runtime's
  EXPECT_EQ(names.find(".tmp-"), std::string::npos) << names;
  EXPECT_NE(runtime_entry(), "");
}

// A cache that cannot be written: the image goes into the run's own
// directory for this run, the trace says why, and the run is java's.
TEST_F(CarriedRuntime, AReadOnlyCacheSendsTheImageIntoTheRunsDirectory) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  rhino_package();
  ASSERT_EQ(sh(quote(JAVA_PATH) + " -jar " + quote(RHINO) + " script.js >java.out 2>java.err"), 0);
  if (sh("unshare -m true", false) != 0) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(sh("mkdir -p home/.cache/hull"), 0);
  const std::string ro =
      "unshare -m sh -c 'mount --bind home/.cache/hull home/.cache/hull && mount -o remount,bind,ro home/.cache/hull && "
      "./rhino \"$@\"' run";
  const std::string trace = traced(ro);
  EXPECT_NE(trace.find("!runtime in the run's directory: "), std::string::npos) << trace;
  EXPECT_NE(trace.find("!runtime source: carried, " + work + "/home/.cache/.hull-runs/"), std::string::npos) << trace;
  runs_as_java_jar("a read-only cache", ro);
  EXPECT_EQ(runtime_entry(), "");
}

// A runtime block damaged in the file: the launcher refuses the package
// (91) before it writes anything into the cache.
TEST_F(CarriedRuntime, ADamagedRuntimeBlockIsRefusedBeforeAnythingIsWritten) {
  if (!exists(RHINO)) GTEST_SKIP() << "no " << RHINO;
  rhino_package();
  // The byte in the middle of the largest R block.
  ASSERT_EQ(sh("cp rhino damaged && " + quote(HULLPACK_PATH) + " --inspect rhino --json >blocks.json && python3 -c '"
               "import json; b = max((b for b in json.load(open(\"blocks.json\"))[\"blocks\"] if b[\"type\"] == \"R\"), "
               "key=lambda b: b[\"length\"]); at = b[\"offset\"] + 32 + b[\"length\"] // 2; "
               "f = open(\"damaged\", \"r+b\"); f.seek(at); c = f.read(1); f.seek(at); f.write(bytes([c[0] ^ 0x5A]))'",
               false),
            0);
  EXPECT_EQ(sh("./damaged script.js >run.out 2>run.err"), 91) << read_text(work + "/run.err");
  EXPECT_NE(read_text(work + "/run.err").find("91 "), std::string::npos) << read_text(work + "/run.err");
  sh("ls -A home/.cache/hull >names.txt 2>/dev/null");
  EXPECT_EQ(count_of(read_text(work + "/names.txt"), "sha256-"), 0u) << read_text(work + "/names.txt");
  sh("rm -f damaged blocks.json");
}

// The demo, linked from its classes: what java -cp prints, with arguments.
TEST_F(CarriedRuntime, TheDemoRunsWhereNoJavaIsFound) {
  package("demo", "--name 'Hull Demo' --settings " + quote(DEMO_SETTINGS) + " --classes " + quote(DEMO_CLASSES) +
                      " --main-class demo.Main");
  const std::string args = " hello 'from Hull'";
  const int java = sh(quote(JAVA_PATH) + " -cp " + quote(DEMO_CLASSES) + " demo.Main" + args + " >java.out 2>java.err");
  EXPECT_EQ(sh("./demo" + args + " >run.out 2>run.err"), java) << read_text(work + "/run.err");
  EXPECT_NE(read_text(work + "/java.out").find("service demo.greet.PoliteGreeter"), std::string::npos);
  EXPECT_EQ(read_text(work + "/run.out"), read_text(work + "/java.out"));
  EXPECT_EQ(read_text(work + "/run.err"), read_text(work + "/java.err"));
  const std::string trace = traced("./demo");
  EXPECT_NE(trace.find("!runtime source: carried, " + runtime_entry() + "/lib/server/libjvm.so"), std::string::npos)
      << trace;
  sh("rm -f demo");
}

}  // namespace
