// Packages with the built-in Java side, run by the native launcher on the
// machine's HotSpot VM, which the runtime search finds by itself: the demo
// against `java -cp` on the same classes, and hullctl against a running
// application.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_test_support.h"
#include "support/suite_dir.h"

namespace {

class RealSide : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = hull_test::make_suite_dir("hull-real-side", &cache);
  }
  static void TearDownTestSuite() {
    if (!work.empty()) hull_test::remove_temp_dir(work);
  }
  void SetUp() override { ASSERT_FALSE(work.empty()); }

  // Runs a shell command in the work directory with the user's cache there,
  // no display and a UTF-8 locale; returns its exit status.
  static int sh(const std::string& command) {
    return hull_test::run_in(work, "-u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 XDG_CACHE_HOME=" + quote(cache),
                             command);
  }
  static void package(const std::string& out, const std::string& options) {
    ASSERT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(out) + " " + options +
                 " >pack.txt 2>&1"),
              0)
        << read_text(work + "/pack.txt");
  }

  static std::string work, cache;
};

std::string RealSide::work, RealSide::cache;

// Same output, same error output, same exit code (the number of arguments)
// as `java -cp`, with arguments and a resource beyond ASCII.
TEST_F(RealSide, TheDemoPrintsAndEndsAsUnderJavaCp) {
  package(work + "/demo", "--name 'Hull Demo' --settings " + quote(DEMO_SETTINGS) + " --classes " +
                              quote(DEMO_CLASSES) + " --main-class demo.Main");
  const std::string args = " hello 'from Hull' 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82'";
  int java = sh(quote(JAVA_PATH) + " -cp " + quote(DEMO_CLASSES) + " demo.Main" + args + " >java.out 2>java.err");
  int hull = sh("./demo" + args + " >hull.out 2>hull.err");
  EXPECT_EQ(java, 3);
  EXPECT_EQ(hull, java);
  std::string out = read_text(work + "/java.out");
  EXPECT_NE(out.find("argument 2: Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos) << out;
  EXPECT_NE(out.find("service demo.greet.PoliteGreeter"), std::string::npos) << out;
  EXPECT_EQ(read_text(work + "/hull.out"), out);
  EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err"));
  EXPECT_TRUE(gone_soon(cache + "/.hull-runs"));
}

// Two jars, packaged from the first alone: its manifest gives the main
// class and the second jar; the classes, both service providers and the
// resource are there as under `java -cp`.
TEST_F(RealSide, TwoJarsRunAsUnderJavaCp) {
  package(work + "/jars-app", "--name 'Jars' --jar " + quote(std::string(JARS_DIR) + "/a.jar"));
  const std::string cp = quote(std::string(JARS_DIR) + "/a.jar:" + JARS_DIR + "/b.jar");
  EXPECT_EQ(sh(quote(JAVA_PATH) + " -cp " + cp + " app.Main >java.out 2>java.err"), 0);
  EXPECT_EQ(sh("./jars-app >hull.out 2>hull.err"), 0) << read_text(work + "/hull.err");
  std::string out = read_text(work + "/java.out");
  EXPECT_NE(out.find("provider app.First\nprovider lib.Second\n"), std::string::npos) << out;
  EXPECT_NE(out.find("by stream: a message from the second jar"), std::string::npos) << out;
  EXPECT_EQ(read_text(work + "/hull.out"), out);
  EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err"));
  // A path that holds the class path's separator still names the package.
  EXPECT_EQ(sh("mkdir -p 'odd:dir' && cp jars-app 'odd:dir/' && './odd:dir/jars-app' >odd.out 2>odd.err"), 0)
      << read_text(work + "/odd.out") << read_text(work + "/odd.err");
  EXPECT_EQ(read_text(work + "/odd.out"), out);
  // A directory of classes before the jars, as build tools leave them, is
  // the first entry of the class path.
  package(work + "/mixed", "--name 'Jars' --main-class app.Main --classes " + quote(std::string(JARS_DIR) + "/a") +
                               " --jar " + quote(std::string(JARS_DIR) + "/b.jar"));
  EXPECT_EQ(sh("./mixed >mixed.out 2>mixed.err"), 0) << read_text(work + "/mixed.err");
  EXPECT_EQ(read_text(work + "/mixed.out"), out);
  // The other mode, every class defined before the entry, gives the same.
  package(work + "/jars-eager", "--name 'Jars' --eager-jars --jar " + quote(std::string(JARS_DIR) + "/a.jar"));
  EXPECT_EQ(sh("./jars-eager >eager.out 2>eager.err"), 0) << read_text(work + "/eager.err");
  EXPECT_EQ(read_text(work + "/eager.out"), out);
}

// A multi-release jar whose manifest names a signed jar: the JVM chooses
// the versioned class as it does on the class path, and the signed jar's
// classes run though the package leaves its signature files out. With
// --eager-jars the multi-release jar is refused, not packaged wrong.
TEST_F(RealSide, MultiReleaseAndSignedJarsRunAsUnderJavaCp) {
  const std::string mr = quote(std::string(RELEASES_DIR) + "/mr.jar");
  package(work + "/releases", "--name 'Releases' --jar " + mr);
  EXPECT_EQ(sh(quote(JAVA_PATH) + " -cp " + mr + " mr.Main >java.out 2>java.err"), 0);
  EXPECT_EQ(sh("./releases >hull.out 2>hull.err"), 0) << read_text(work + "/hull.err");
  std::string out = read_text(work + "/java.out");
  EXPECT_EQ(out, "version: the copy for Java 9 and later\nsigned: from a signed jar\n");
  EXPECT_EQ(read_text(work + "/hull.out"), out);
  EXPECT_EQ(read_text(work + "/hull.err"), read_text(work + "/java.err"));
  EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out eager-releases --name R " +
               "--eager-jars --jar " + mr + " >eager.txt 2>&1"),
            10);
  EXPECT_NE(read_text(work + "/eager.txt").find("multi-release"), std::string::npos);
}

// One byte changed inside a block that carries a jar: the launcher refuses
// the package (91) before any of the application's code runs.
TEST_F(RealSide, ADamagedJarBlockIsRefusedBeforeTheApplicationRuns) {
  package(work + "/damaged", "--name 'Jars' --jar " + quote(std::string(JARS_DIR) + "/a.jar"));
  std::string image = read_text(work + "/damaged");
  // The first C block carries the first jar: one byte in the middle of it.
  std::string signature;
  for (int i = 0; i < 15; ++i) signature += char(74 + 3 * i / 2);
  size_t at = image.find(signature + "C");
  ASSERT_NE(at, std::string::npos);
  size_t next = image.find(signature + "C", at + 32);
  ASSERT_NE(next, std::string::npos);
  image[at + 32 + (next - at - 32) / 2] ^= 0x01;
  write_text(work + "/damaged", image);
  EXPECT_EQ(sh("./damaged >damaged.out 2>damaged.err"), 91);
  std::string err = read_text(work + "/damaged.err");
  EXPECT_NE(err.find("91 The application data inside the executable is damaged."), std::string::npos) << err;
  EXPECT_EQ(read_text(work + "/damaged.out"), "");
}

// The VM hands the print hook the stream it prints to: a log file of its
// own gets its text, which does not end up on standard output.
TEST_F(RealSide, TheVmsOwnLogFileGetsItsText) {
  const std::string log = work + "/class loads.log";
  package(work + "/logging", "--name Logging --classes " + quote(DEMO_CLASSES) + " --main-class demo.Main --set " +
                                 quote("jvm.options=\"-Xlog:class+load:file=" + log + "\""));
  EXPECT_EQ(sh("./logging >logging.out 2>logging.err"), 0);
  std::string logged = read_text(log);
  EXPECT_NE(logged.find("hull.boot.Loader"), std::string::npos) << logged.substr(0, 500);
  EXPECT_NE(logged.find("demo.greet.PoliteGreeter"), std::string::npos);
  std::string out = read_text(work + "/logging.out");
  EXPECT_EQ(out.find("class,load"), std::string::npos) << out.substr(0, 500);
  EXPECT_NE(out.find("Hello from the Hull demo"), std::string::npos) << out;
}

// What the application finds around it, beside what `java -cp` finds:
// without a library.path setting no library loads from the current
// directory (no "-Djava.library.path=" naming it), PATH is as the process
// got it, so a program lying beside the application does not pass for a
// command; with library.path=%EXEDIR% the library beside it loads.
TEST_F(RealSide, TheLibraryPathAndPathAreAsUnderJavaCp) {
  const std::string here = work + "/standing here";
  mkdir(here.c_str(), 0700);
  mkdir((work + "/beside").c_str(), 0700);
  for (const std::string& dir : {here, work + "/beside"}) {
    ASSERT_EQ(sh("cp " + quote(PROBE_LIBRARY) + " " + quote(dir + "/libzzz.so")), 0);
    write_text(dir + "/hullprobe-cmd", "#!/bin/sh\necho planted\n");
    chmod((dir + "/hullprobe-cmd").c_str(), 0700);
  }
  package(work + "/beside/probe", "--name Probe --classes " + quote(WAITER_CLASSES) + " --main-class demo.Probe");
  package(work + "/beside/probe-lib", "--name Probe --classes " + quote(WAITER_CLASSES) +
                                          " --main-class demo.Probe --set 'library.path=%EXEDIR%'");
  const std::string path = "/usr/bin:/bin";
  const auto run = [&](const std::string& program) {
    sh("sh -c " + quote("cd " + quote(here) + " && PATH=" + path + " " + program + " zzz hullprobe-cmd >probe.out 2>probe.err"));
    return read_text(here + "/probe.out");
  };
  std::string java_cp = run(quote(JAVA_PATH) + " -cp " + quote(WAITER_CLASSES) + " demo.Probe");
  ASSERT_NE(java_cp.find("library=refused\nPATH=" + path + "\ncommand=not found\n"), std::string::npos) << java_cp;
  std::string packaged = run("../beside/probe");
  EXPECT_NE(packaged.find("library=refused\n"), std::string::npos) << packaged;
  EXPECT_NE(packaged.find("\nPATH=" + path + "\ncommand=not found\n"), std::string::npos) << packaged;
  std::string with_setting = run("../beside/probe-lib");
  EXPECT_NE(with_setting.find("library.path=" + work + "/beside\nlibrary=loaded\nPATH=" + path +
                              "\ncommand=not found\n"),
            std::string::npos)
      << with_setting;
}

// While the application waits in its main, hullctl finds the run, reads its
// identity and gets a real HotSpot thread dump naming the main thread and
// the application's own; the worker that outlives main is awaited.
TEST_F(RealSide, HullctlAsksARunningApplication) {
  package(work + "/waiter", "--name Waiter --exe-name Waiter --classes " + quote(WAITER_CLASSES) +
                                " --main-class demo.Waiter");
  const std::string go = work + "/go", late = work + "/late";
  sh("sh -c " + quote("./waiter " + quote(go) + " " + quote(late) + " >waiter.out 2>&1; echo $? >waiter.status") +
     " &");
  const auto ctl = [&](const std::string& args) {
    int status = sh(quote(HULLCTL_PATH) + " " + args + " >ctl.out 2>&1");
    return std::make_pair(status, read_text(work + "/ctl.out"));
  };
  // Whatever happens, the application is let go at the end.
  struct LetGo {
    std::string path;
    ~LetGo() { write_text(path, ""); }
  } let_go{go};

  std::string run_name, listed;
  for (int i = 0; i < 200 && run_name.empty(); ++i) {
    listed = ctl("list").second;
    size_t at = listed.find("  Waiter [PID=");
    if (at == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    size_t start = listed.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    run_name = listed.substr(start, at - start);
  }
  ASSERT_FALSE(run_name.empty()) << listed << read_text(work + "/waiter.out");
  auto identity = ctl("identity " + run_name);
  EXPECT_EQ(identity.first, 0);
  EXPECT_EQ(identity.second.find("Waiter [PID="), 0u) << identity.second;

  // A path with a blank and a letter beyond ASCII: UTF-8 on both sides.
  mkdir((work + "/dump dir \xC3\xA9").c_str(), 0700);
  const std::string dump = work + "/dump dir \xC3\xA9/thread stacks.txt";
  auto dumped = ctl("dump " + run_name + " " + quote(dump));
  EXPECT_EQ(dumped.first, 0) << dumped.second;
  std::string stacks = read_text(dump);
  EXPECT_NE(stacks.find("Full thread dump"), std::string::npos) << stacks;
  EXPECT_NE(stacks.find("\"main\""), std::string::npos) << stacks;
  EXPECT_NE(stacks.find("\"app-worker\""), std::string::npos) << stacks;
  EXPECT_NE(stacks.find("demo.Waiter.main"), std::string::npos) << stacks;

  // A FIFO with a reader that never reads: refused at once, nothing
  // written, and the VM is not held (the next dump is written).
  const std::string fifo = work + "/stacks fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto refused = ctl("--timeout=5000 dump " + run_name + " " + quote(fifo));
  EXPECT_EQ(refused.first, 5) << refused.second;
  EXPECT_NE(refused.second.find(fifo + " is a FIFO, not a regular file; nothing was written"), std::string::npos)
      << refused.second;
  char byte;
  EXPECT_GE(0, read(reader, &byte, 1));
  close(reader);
  unlink(dump.c_str());
  EXPECT_EQ(ctl("dump " + run_name + " " + quote(dump)).first, 0);
  EXPECT_NE(read_text(dump).find("\"main\""), std::string::npos);

  write_text(go, "");
  std::string status;
  for (int i = 0; i < 600 && status.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = read_text(work + "/waiter.status");
  }
  EXPECT_EQ(status, "0\n") << read_text(work + "/waiter.out");
  EXPECT_TRUE(exists(late)) << "the worker that outlived main was not awaited";
}

// After a dump was refused into a FIFO, SIGTERM still ends the run as it
// ends a java process (status 143): no VM thread is held in a write.
TEST_F(RealSide, ARunEndsOnSigtermAfterADumpToAFifo) {
  package(work + "/waiter2", "--name Waiter2 --exe-name Waiter2 --classes " + quote(WAITER_CLASSES) +
                                 " --main-class demo.Waiter");
  const std::string go = work + "/go2", late = work + "/late2";
  sh("sh -c " + quote("./waiter2 " + quote(go) + " " + quote(late) + " >waiter2.out 2>&1; echo $? >waiter2.status") +
     " &");
  struct LetGo {
    std::string path;
    ~LetGo() { write_text(path, ""); }
  } let_go{go};
  const auto ctl = [&](const std::string& args) {
    int status = sh(quote(HULLCTL_PATH) + " " + args + " >ctl2.out 2>&1");
    return std::make_pair(status, read_text(work + "/ctl2.out"));
  };
  std::string run_name, listed;
  for (int i = 0; i < 200 && run_name.empty(); ++i) {
    listed = ctl("list").second;
    size_t at = listed.find("  Waiter2 [PID=");
    if (at == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    size_t start = listed.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    run_name = listed.substr(start, at - start);
  }
  ASSERT_FALSE(run_name.empty()) << listed << read_text(work + "/waiter2.out");
  std::string identity = ctl("identity " + run_name).second;
  int pid = atoi(identity.c_str() + identity.find("[PID=") + 5);
  ASSERT_GT(pid, 1) << identity;
  const std::string fifo = work + "/fifo2";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_EQ(ctl("dump " + run_name + " " + quote(fifo)).first, 5);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  std::string status;
  for (int i = 0; i < 200 && status.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = read_text(work + "/waiter2.status");
  }
  close(reader);
  EXPECT_EQ(status, "143\n") << read_text(work + "/waiter2.out");
}

}  // namespace
