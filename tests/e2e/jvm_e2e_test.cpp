// Packaged executables that find their runtime, create the VM, define their
// classes and call their entry, on the stand-in JVM library under Wine.
// The stand-in's call log shows what reached the VM; its script plays each
// way a Java application can end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "class_file_fixture.h"
#include "e2e_harness.h"
#include "format/blocks.h"
#include "format/records.h"

namespace {

struct Package {
  std::string dir, exe, log;
};

Package package_app(const std::string& name, const std::string& options = "") {
  Package p;
  p.dir = make_work_dir(name);
  p.exe = p.dir + "/App.exe";
  p.log = p.dir + "/standin.log";
  std::system(("mkdir -p " + shell_quote(p.dir + "/classes/demo") + " " + shell_quote(p.dir + "/classes/res")).c_str());
  // Util first in the package: Main extends it.
  write_text(p.dir + "/classes/demo/Main.class", hullpack_test::class_file("demo/Main", "demo/Util"));
  write_text(p.dir + "/classes/demo/Util.class", hullpack_test::class_file("demo/Util"));
  write_text(p.dir + "/classes/res/app.properties", "k=v\n");
  std::string err;
  EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(p.exe) +
                                " --name 'JVM App' --main-class demo.Main --classes " + shell_quote(p.dir + "/classes") + " " +
                                options,
                            &err))
      << err;
  return p;
}

std::string standin_env(const Package& p, const std::string& script) {
  return "HULL_STANDIN_LOG=" + shell_quote(windows_path(p.log)) + " HULL_STANDIN_SCRIPT=" + shell_quote(script);
}

std::vector<std::string> log_lines(const Package& p, const std::string& prefix) {
  std::vector<std::string> lines;
  Bytes all;
  try {
    all = read_file(p.log);
  } catch (...) {
    return lines;
  }
  std::string text(all.begin(), all.end()), line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    line.clear();
  }
  return lines;
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
  return n;
}

}  // namespace

// Every way the application can end, with the exit code, what is printed
// and that the process ends exactly once. The window stub prints its report
// on standard output (and shows its box); main, when the entry names the
// main class, is the launcher's own call.
TEST(Jvm, EachEndOfTheApplicationHasItsCodeAndReport) {
  Package p = package_app("ends");
  const std::string lib = windows_path(std::string(HULL_WIN32_DIR) + "/standin-runtime/bin/client/jvm.dll");
  const std::string uncaught = "50 The application ended with an uncaught Java exception (Java runtime " + lib + ").";
  const struct {
    const char* script;
    int64_t exit_code;
    std::string printed;  // "" : no report at all
    bool destroyed;
  } cases[] = {
      {"entry=null", 0, "", true},
      {"", 0, "", true},
      {"entry=print:hello from Java", 0, "", true},
      {"entry=main:demo/Main", 0, "", true},
      {"entry=text:77 The application refuses this input.", 77, "77 The application refuses this input.", false},
      {"entry=text:", 0, "=====", false},
      // As java ends after an uncaught exception: the VM is destroyed too.
      {"entry=throw", 50, uncaught, true},
      {"entry=main:demo/Main;main=throw", 50, uncaught, true},
      {"entry=exit:42", 42, "", false},
      {"entry=main:demo/Main;main=exit:43", 43, "", false},
      {"entry=print:bye|abort", 666, "666 ", false},
      {"create=-3", 40, "40 The Java VM could not be created (error -3) with " + lib + ".", false},
      {"define_fail=demo/Util", 32, "cannot load the application's class demo.Util;", false},
      // The fixture's classes are Java 8's: the VM's refusal is told with
      // the version the class says and the one the VM itself reports.
      {"too_new=demo/Util", 32, "32 The application's class demo.Util needs Java 8 or later (class file version 52); "
                                "the Java runtime ", false},
      {"too_new=demo/Util", 32, " is Java 1.8.0_standin.", false},
      {"no_loader", 97, "97 The package is badly assembled: its Java class loader cannot be found.", false},
      {"missing=hull/boot/Main", 33, "33 The Java runtime " + lib + " cannot find the application's start class", false},
  };
  for (const auto& c : cases) {
    unlink(p.log.c_str());
    RunResult r = run_exe(p.exe, {"--hull-trace"}, standin_env(p, c.script));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script << "\n" << r.out;
    EXPECT_EQ(count(r.out, "\r\n!status="), 1u) << c.script << "\n" << r.out;
    if (c.printed.empty()) {
      EXPECT_EQ(r.out.find("====="), std::string::npos) << c.script << "\n" << r.out;
    } else {
      EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.script << "\n" << r.out;
    }
    EXPECT_EQ(log_lines(p, "DestroyJavaVM").size(), c.destroyed ? 1u : 0u) << c.script;
    bool main_called = std::string(c.script).find("main:") != std::string::npos;
    EXPECT_EQ(log_lines(p, "CallStaticVoidMethod"),
              main_called ? std::vector<std::string>{"CallStaticVoidMethod class:demo/Main main ([Ljava/lang/String;)V"}
                          : std::vector<std::string>{})
        << c.script;
  }
}

// The thread that creates the VM and calls main has the stack the options
// ask for, reserved: -Xss, or -XX:ThreadStackSize in KiB, the last one
// winning; without one what the library's 1.1 defaults answer, and where
// that is 0 (HotSpot on Windows) the executable's own default.
TEST(Jvm, TheVmsThreadHasTheStackTheOptionsAskFor) {
  const int64_t MiB = int64_t(1) << 20;
  const struct {
    const char* options;
    const char* script;
    int64_t reserve;  // 0: the executable's default
    bool asks_defaults;
  } cases[] = {
      {"", "", 0, true},
      {"", "default_stack=3145728", 3 * MiB, true},
      {"-Xss4m", "default_stack=3145728", 4 * MiB, false},
      {"-Xss4m -Xmx64m -XX:ThreadStackSize=6144", "", 6 * MiB, false},
      {"-XX:ThreadStackSize=6144 -Xss5M", "", 5 * MiB, false},
      {"-Xss0", "default_stack=3145728", 3 * MiB, true},
      {"-Xss64m", "", 64 * MiB, false},
  };
  std::string default_reserve;
  for (const auto& c : cases) {
    Package p = package_app("stack", std::string("--set 'jvm.options=") + c.options + "'");
    RunResult r = run_exe(p.exe, {}, standin_env(p, c.script));
    EXPECT_EQ(r.exit_code, 0) << c.options << "\n" << r.out;
    std::vector<std::string> reserve = log_lines(p, "thread stack reserve=");
    ASSERT_EQ(reserve.size(), 1u) << c.options;
    if (c.reserve == 0) {
      default_reserve = reserve[0];
    } else {
      EXPECT_EQ(reserve[0], "thread stack reserve=" + std::to_string(c.reserve)) << c.options << " " << c.script;
    }
    EXPECT_EQ(log_lines(p, "JNI_GetDefaultJavaVMInitArgs version=0x10001").size(), c.asks_defaults ? 1u : 0u)
        << c.options;
  }
  // The executable's default is no size asked above.
  EXPECT_NE(default_reserve, "thread stack reserve=" + std::to_string(3 * MiB));
  EXPECT_NE(default_reserve, "");
}

// Every argument of the command line reaches main, where 98 did.
TEST(Jvm, EveryArgumentReachesMain) {
  Package p = package_app("many");
  std::vector<std::string> args;
  for (int i = 0; i < 300; ++i) args.push_back("a" + std::to_string(i));
  args.push_back("two words");
  RunResult r = run_exe(p.exe, args, standin_env(p, "entry=main:demo/Main"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> seen = log_lines(p, "main argument ");
  ASSERT_EQ(seen.size(), 301u);
  EXPECT_EQ(seen[299], "main argument 299 string:a299");
  EXPECT_EQ(seen[300], "main argument 300 string:two words");
}

// The VM's print hook reaches standard output; an exception main leaves is
// printed by the thread's handler on standard error, as under java, when
// the main thread detaches.
TEST(Jvm, WhatThePrintHookAndAnUncaughtExceptionPrintReachTheirStreams) {
  Package p = package_app("printed");
  RunResult r = run_exe(p.exe, {}, standin_env(p, "entry=print:hello from Java"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "hello from Java\n");
  r = run_exe(p.exe, {"--hull-quiet"},
              standin_env(p, "entry=main:demo/Main;main=print:from main|throw:java/lang/IllegalStateException"));
  EXPECT_EQ(r.exit_code, 50);
  EXPECT_EQ(r.out, "from main\n");
  EXPECT_EQ(r.err, "Exception in thread \"main\" java.lang.IllegalStateException: scripted by the stand-in\n");
  EXPECT_EQ(log_lines(p, "uncaught"), (std::vector<std::string>{"uncaught other:java/lang/IllegalStateException"}));
}

// A package with a splash screen on a runtime without a splash library (the
// stand-in has none beside its jvm.dll): the run goes on as without one,
// with nothing printed, as java goes on; the trace says why.
TEST(Jvm, ASplashScreenWithoutTheRuntimesLibraryCostsNothing) {
  const std::string image_dir = make_work_dir("splash image");
  write_text(image_dir + "/splash.png", std::string("\x89PNG\r\n\x1a\n", 8));
  Package with = package_app("splash", "--splash " + shell_quote(image_dir + "/splash.png"));
  Package without = package_app("no splash");
  const std::string script = "entry=main:demo/Main;main=print:from main";
  RunResult a = run_exe(with.exe, {}, standin_env(with, script));
  RunResult b = run_exe(without.exe, {}, standin_env(without, script));
  EXPECT_EQ(a.exit_code, 0) << a.err;
  EXPECT_EQ(a.exit_code, b.exit_code);
  EXPECT_EQ(a.out, "from main\n");
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  RunResult t = run_exe(with.exe, {"--hull-trace"}, standin_env(with, script));
  EXPECT_EQ(t.exit_code, 0);
  EXPECT_NE(t.out.find("\\splash.png from "), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("\\bin\\splashscreen.dll: no library"), std::string::npos) << t.out;
}

// The package's classes in its block order with their bytes, its resources,
// the settings' options with their tokens, and the launch's arguments.
TEST(Jvm, ThePackageReachesTheVmAsPackaged) {
  Package p = package_app("as packaged", "--set 'class.path=%RESDIR%\\lib;%EXEDIR%' "
                                         "--set 'jvm.options=\"-Dexe=%EXEDIR%\" \"-Dq=a b\"' --set heap.mb=300");
  RunResult r = run_exe(p.exe, {"--hull-trace", "one", "two words"}, standin_env(p, ""));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string resdir = traced(r.out, "RESDIR=");
  std::string exe_dir = windows_path(p.dir);

  const auto define_line = [&](const std::string& name) {
    std::string bytes = hullpack_test::class_file(name, name == "demo/Main" ? "demo/Util" : "java/lang/Object"), hex;
    for (unsigned char c : bytes) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return "define " + name + " loader=other:java/lang/ClassLoader length=" + std::to_string(bytes.size()) +
           " bytes=" + hex;
  };
  EXPECT_EQ(log_lines(p, "define "), (std::vector<std::string>{define_line("demo/Util"), define_line("demo/Main")}));
  EXPECT_EQ(log_lines(p, "loader for "), (std::vector<std::string>{"loader for string:" + windows_path(p.exe)}));
  EXPECT_EQ(log_lines(p, "resource"),
            (std::vector<std::string>{"resource object:hull/boot/Resources string:res/app.properties length=4 "
                                      "bytes=6b3d760a"}));
  std::vector<std::string> options = log_lines(p, "option ");
  // No library.path setting: no library path option, which the JDK would
  // read as the current directory. The application's name last, as java
  // -cp names it.
  ASSERT_EQ(options.size(), 8u);
  // The Java side is hull-boot.jar of an entry of the user's cache.
  std::string class_path = options[0].substr(options[0].find(" text=") + 6);
  const size_t after = std::string("-Djava.class.path=").size();
  const std::string entry = class_path.substr(after, class_path.find("\\hull-boot.jar;") - after);
  EXPECT_NE(entry.find("\\hull\\sha256-"), std::string::npos) << class_path;
  EXPECT_EQ(read_file(unix_path(entry) + "/hull-boot.jar"), read_file(HULL_BOOT_JAR_PATH));
  const std::vector<std::string> expected = {"-Djava.class.path=" + entry + "\\hull-boot.jar;" + resdir + "\\lib;" + exe_dir,
                                             "exit", "abort", "vfprintf", "-Xmx300m", "-Dexe=" + exe_dir, "-Dq=a b",
                                             "-Dsun.java.command=demo.Main one two words"};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(options[i].substr(options[i].find(" text=") + 6), expected[i]) << i;
  // The settings text, whole: it starts with a line feed and spans lines of
  // the log.
  std::vector<std::string> arguments = log_lines(p, "argument ");
  EXPECT_EQ(arguments, (std::vector<std::string>{"argument 0 string:D", "argument 1 string:" + windows_path(p.exe),
                                                 "argument 2 string:" + resdir,
                                                 "argument 3 string:",
                                                 "argument 4 string:", "argument 5 object:hull/boot/Resources",
                                                 "argument 6 string:one", "argument 7 string:two words"}));
  Bytes log = read_file(p.log);
  EXPECT_NE(std::string(log.begin(), log.end())
                .find("argument 3 string:\nclass.path=%JARDIR%\\hull-boot.jar;%RESDIR%\\lib;%EXEDIR%\n"
                      "jvm.options=\"-Dexe=%EXEDIR%\" \"-Dq=a b\"\nheap.mb=300\nmain.class=demo.Main\njars.entry=sha256-"),
            std::string::npos);
}

// A copy's switch typed by a user first on the line is the application's
// argument, as under java -jar; with launcher.switches=off so are the
// runtime and trace switches: the VM comes from the search (the stand-in's
// registration), and no trace is printed.
TEST(Jvm, SwitchesTheApplicationTakesAsArguments) {
  Package on = package_app("switches typed");
  Package off = package_app("switches off", "--no-launcher-switches");
  const struct {
    const Package* p;
    std::vector<std::string> args;
  } cases[] = {
      {&on, {"--hull-cleanup", "x"}},
      {&on, {"--hull-cleanup", "C:\\r1-2", "r1-2", "0000000000000001-0000000000000002"}},
      {&on, {"--hull-assemble-archive", "archive-0123456789abcdef0123456789abcdef", "--hull-trace"}},
      {&on, {"--hull-assemble-archive", "x", "y"}},
      {&off, {"--hull-jvm=C:\\evil\\bin\\server\\jvm.dll", "--hull-trace", "x"}},
      {&off, {"--hull-trace"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    std::remove(c.p->log.c_str());
    RunResult r = run_exe(c.p->exe, c.args, standin_env(*c.p, ""));
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("!"), std::string::npos) << r.out;
    std::vector<std::string> arguments = log_lines(*c.p, "argument ");
    ASSERT_EQ(arguments.size(), 6 + c.args.size()) << r.out;
    for (size_t i = 0; i < c.args.size(); ++i)
      EXPECT_EQ(arguments[6 + i], "argument " + std::to_string(6 + i) + " string:" + c.args[i]);
  }
}

// A package of jars writes them once into the user's cache, where the
// class path names them, each as it was packaged; the next run uses the
// entry as it is. One byte changed inside a jar's block and the package
// is refused (91) before the VM is even loaded.
TEST(Jvm, AJarPackagesJarsComeFromTheCacheAndADamagedOneIsRefused) {
  Package p;
  p.dir = make_work_dir("damaged jar");
  p.exe = p.dir + "/App.exe";
  p.log = p.dir + "/standin.log";
  std::string err;
  // A jar of one class with a main, as hullpack asks of a main class.
  std::system(("mkdir -p " + shell_quote(p.dir + "/jar/demo")).c_str());
  write_text(p.dir + "/jar/demo/Main.class", hullpack_test::class_file("demo/Main"));
  ASSERT_EQ(0, std::system((shell_quote(HULL_JAR_TOOL) + " cf " + shell_quote(p.dir + "/app.jar") + " -C " +
                            shell_quote(p.dir + "/jar") + " demo/Main.class").c_str()));
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(p.exe) +
                                " --name 'Jar App' --jar " + shell_quote(p.dir + "/app.jar") + " --main-class demo.Main",
                            &err))
      << err;
  // The prefix's cache may hold the entry from an earlier run of the suite.
  RunResult first = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  const std::string class_path = traced(first.out, "vm class path=");
  const std::string entry = class_path.substr(0, class_path.find("\\app.jar"));
  ASSERT_NE(entry.find("\\hull\\sha256-"), std::string::npos) << first.out;
  std::system(("rm -rf " + shell_quote(unix_path(entry))).c_str());
  RunResult ok = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  EXPECT_EQ(ok.exit_code, 0) << ok.out;
  EXPECT_EQ(traced(ok.out, "cache: wrote "), entry) << ok.out;
  // The application's jar, then the Java side's, whole in the entry.
  EXPECT_EQ(traced(ok.out, "vm class path="), entry + "\\app.jar;" + entry + "\\hull-boot.jar");
  EXPECT_EQ(read_file(unix_path(entry) + "/app.jar"), read_file(p.dir + "/app.jar"));
  EXPECT_EQ(read_file(unix_path(entry) + "/hull-boot.jar"), read_file(HULL_BOOT_JAR_PATH));
  EXPECT_EQ(access((unix_path(entry) + "/.hull-entry").c_str(), F_OK), 0);
  RunResult again = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(traced(again.out, "cache: "), entry) << again.out;
  std::remove(p.log.c_str());
  Bytes image = read_file(p.exe);
  size_t at = 0;
  for (size_t offset : block_offsets(image)) {
    if (image[offset + 15] == 'C') at = offset;
  }
  ASSERT_NE(at, 0u);
  image[at + BLOCK_HEADER_SIZE + block_length(image.data() + at) / 2] ^= 0x01;
  write_file(p.exe, image);
  RunResult r = run_exe(p.exe, {}, standin_env(p, ""));
  EXPECT_EQ(r.exit_code, 91) << r.out;
  EXPECT_NE(r.out.find("91 The application data inside the executable is damaged."), std::string::npos) << r.out;
  EXPECT_TRUE(log_lines(p, "JNI_CreateJavaVM").empty()) << "the VM was loaded";
  std::system(("rm -rf " + shell_quote(unix_path(entry))).c_str());
}

// An application directory lands once in the user's cache below
// LOCALAPPDATA, whole: the class path names its jar there, %APPDIR% in the
// options names the tree, and the next run uses it as it is.
TEST(Jvm, AnApplicationDirectoryIsWrittenOnceAndItsJarRunsFromThere) {
  Package p;
  p.dir = make_work_dir("app dir");
  p.exe = p.dir + "/App.exe";
  p.log = p.dir + "/standin.log";
  std::system(("mkdir -p " + shell_quote(p.dir + "/jar/demo") + " " + shell_quote(p.dir + "/tree/lib") + " " +
               shell_quote(p.dir + "/tree/conf")).c_str());
  write_text(p.dir + "/jar/demo/Main.class", hullpack_test::class_file("demo/Main"));
  write_text(p.dir + "/tree/conf/app.properties", "k=v\n");
  ASSERT_EQ(0, std::system((shell_quote(HULL_JAR_TOOL) + " cf " + shell_quote(p.dir + "/tree/lib/app.jar") + " -C " +
                            shell_quote(p.dir + "/jar") + " demo/Main.class").c_str()));
  std::string err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(p.exe) + " --name 'Dir App'" +
                                " --app-dir " + shell_quote(p.dir + "/tree") + " --jar " +
                                shell_quote(p.dir + "/tree/lib/app.jar") + " --main-class demo.Main" +
                                " --set 'jvm.options=-Dapp.home=%APPDIR%'",
                            &err))
      << err;
  RunResult first = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  ASSERT_EQ(first.exit_code, 0) << first.out;
  const std::string class_path = traced(first.out, "vm class path=");
  const std::string entry = class_path.substr(0, class_path.find("\\lib\\app.jar;"));
  // Wine's LOCALAPPDATA: C:\users\<user>\AppData\Local.
  ASSERT_NE(entry.find("\\AppData\\Local\\hull\\sha256-"), std::string::npos) << first.out;
  EXPECT_EQ(read_file(unix_path(entry) + "/lib/app.jar"), read_file(p.dir + "/tree/lib/app.jar"));
  EXPECT_EQ(read_file(unix_path(entry) + "/conf/app.properties"), read_file(p.dir + "/tree/conf/app.properties"));
  std::vector<std::string> options = log_lines(p, "option ");
  bool named = false;
  for (const std::string& o : options) named = named || o.substr(o.find(" text=") + 6) == "-Dapp.home=" + entry;
  EXPECT_TRUE(named) << entry;
  RunResult again = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(count(again.out, "cache: wrote "), 0u) << again.out;
  EXPECT_EQ(traced(again.out, "vm class path="), class_path);
  std::system(("rm -rf " + shell_quote(unix_path(entry))).c_str());
}

// The switch path and the private runtime come before the registry, which
// here holds only a runtime outside the package's range.
TEST(Jvm, TheRuntimeComesFromTheSwitchThePrivateRuntimeOrTheRegistry) {
  Package p = package_app("sources", "--set java.min=99 --set 'jre.path=jre\\bin\\client\\jvm.dll'");
  RunResult r = run_exe(p.exe, {"--hull-quiet"}, standin_env(p, ""));
  EXPECT_EQ(r.exit_code, 10) << "the private runtime does not exist yet, and the registered one is too old";

  std::string standin = std::string(HULL_WIN32_DIR) + "/standin-runtime/bin/client/jvm.dll";
  std::system(("mkdir -p " + shell_quote(p.dir + "/jre/bin/client") + " && cp " + shell_quote(standin) + " " +
               shell_quote(p.dir + "/jre/bin/client/jvm.dll")).c_str());
  r = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(traced(r.out, "jvm="), windows_path(p.dir) + "\\jre\\bin\\client\\jvm.dll");

  std::string other = p.dir + "/switch rt/bin/server";
  std::system(("mkdir -p " + shell_quote(other) + " && cp " + shell_quote(standin) + " " +
               shell_quote(other + "/jvm.dll")).c_str());
  r = run_exe(p.exe, {"--hull-jvm=" + windows_path(other) + "\\jvm.dll", "--hull-trace"}, standin_env(p, ""));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(traced(r.out, "jvm="), windows_path(other) + "\\jvm.dll");
  EXPECT_EQ(traced(r.out, "java.bin.dir="), windows_path(p.dir) + "\\switch rt\\bin");

  // A switch path is taken untested: one that is no runtime fails at VM
  // creation, and the registry is not asked.
  r = run_exe(p.exe, {"--hull-jvm=C:\\nowhere\\jvm.dll", "--hull-quiet"}, standin_env(p, ""));
  EXPECT_EQ(r.exit_code, 30);
}

// hullctl reaches a launcher whose application is inside its entry call:
// its identity, and a dump of its threads into a path with blanks.
TEST(Jvm, HullctlAsksARunningLauncher) {
  Package p = package_app("control", "--exe-name CtlApp.exe");
  std::string ctl = shell_quote(std::string(HULL_WIN32_DIR) + "/hullctl.exe");
  std::string done = p.dir + "/done";
  std::string background = "cd " + shell_quote(p.dir) + " && " + wine_env() + " " +
                           shell_quote(std::string(HULL_WIN32_DIR) + "/exitcode.exe") + " App.exe >launcher.out 2>&1 " +
                           "</dev/null; touch " + shell_quote(done);
  std::string env = standin_env(p, "entry=sleep:15000");
  std::system(("(" + env + " sh -c " + shell_quote(background) + ") >" + shell_quote(p.dir + "/background.out") +
               " 2>&1 &").c_str());

  const auto run = [&](const std::string& args, std::string* out) {
    std::string file = p.dir + "/ctl.out";
    int rc = std::system((wine_env() + " " + ctl + " " + args + " >" + shell_quote(file) + " 2>&1").c_str());
    Bytes b = read_file(file);
    out->assign(b.begin(), b.end());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  std::string run_name, out;
  for (int i = 0; i < 100 && run_name.empty(); ++i) {
    run("list", &out);
    size_t at = out.find("  CtlApp.exe [PID=");
    if (at != std::string::npos) {
      size_t start = out.rfind('\n', at);
      run_name = out.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
    } else {
      usleep(100000);
    }
  }
  ASSERT_FALSE(run_name.empty()) << out;

  EXPECT_EQ(run("identity " + run_name, &out), 0) << out;
  EXPECT_EQ(out.find("CtlApp.exe [PID="), 0u) << out;
  std::system(("mkdir -p " + shell_quote(p.dir + "/dump dir")).c_str());
  std::string dump = p.dir + "/dump dir/thread stacks.txt";
  EXPECT_EQ(run("dump " + run_name + " " + shell_quote(windows_path(dump)), &out), 0) << out;
  Bytes stacks = read_file(dump);
  EXPECT_EQ(std::string(stacks.begin(), stacks.end()),
            "Full thread dump (stand-in JVM):\n\n\"main\" prio=5 in the entry call\n");
  EXPECT_EQ(log_lines(p, "JVM_DumpAllStacks"), (std::vector<std::string>{"JVM_DumpAllStacks env=attached class=null"}));
  ASSERT_TRUE(wait_for(done, 60));
  Bytes launcher = read_file(p.dir + "/launcher.out");
  EXPECT_NE(std::string(launcher.begin(), launcher.end()).find("exit code=0"), std::string::npos);
}

// The options file beside the executable: its options after the package's
// own, so its -Xmx and -D win; each named in the trace with the file; a
// line the VM refuses or that the launcher cannot give it ends the run
// with a message naming the file and the line; options.file=off reads none.
TEST(Jvm, TheOptionsFileBesideTheExecutableComesAfterThePackagesOwn) {
  const std::string own = "--set heap.mb=300 --set 'jvm.options=-Dwho=package'";
  const struct {
    const char* what;
    std::string pack_options;
    std::string file;
    int exit_code;
    std::vector<std::string> from_file;  // the options after the package's
    std::string report;
  } cases[] = {
      {"taken", own, "# more memory\r\n-Xmx512m\r\n  -Dwho=administrator of %EXEDIR%\r\n", 0,
       {"-Xmx512m", "-Dwho=administrator of EXEDIR"}, ""},
      {"refused by the VM", own, "-Dok=1\n-Xmx1q\n", 85, {"-Dok=1", "-Xmx1q"},
       "85 The Java VM refused the option on line 2 of the options file FILE: -Xmx1q."},
      {"no option", own, "Xmx1g\n", 84, {}, "84 Line 1 of the options file FILE cannot be given to the Java VM"},
      {"not UTF-8", own, "-Dname=caf\xE9\n", 84, {}, "84 Line 1 of the options file FILE cannot be given"},
      {"off", own + " --no-options-file", "-Xmx512m\n", 0, {}, ""},
  };
  for (const auto& c : cases) {
    Package p = package_app(std::string("options file ") + c.what, c.pack_options);
    write_text(p.dir + "/App.options", c.file);
    RunResult r = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
    const std::string exe_dir = windows_path(p.dir), file = exe_dir + "\\App.options";
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    std::vector<std::string> options = log_lines(p, "option ");
    std::vector<std::string> texts;
    for (const std::string& o : options) texts.push_back(o.substr(o.find(" text=") + 6));
    if (c.exit_code == 84) {
      EXPECT_TRUE(texts.empty()) << c.what;  // no VM was created
    } else {
      ASSERT_GE(texts.size(), 7u + c.from_file.size()) << c.what;
      EXPECT_EQ(texts[4], "-Xmx300m") << c.what;
      EXPECT_EQ(texts[5], "-Dwho=package") << c.what;
      for (size_t i = 0; i < c.from_file.size(); ++i) {
        std::string expected = c.from_file[i];
        size_t at = expected.find("EXEDIR");
        if (at != std::string::npos) expected.replace(at, 6, exe_dir);
        EXPECT_EQ(texts[6 + i], expected) << c.what;
      }
      EXPECT_EQ(texts[6 + c.from_file.size()].rfind("-Dsun.java.command=", 0), 0u) << c.what;
    }
    if (c.pack_options.find("--no-options-file") != std::string::npos) {
      EXPECT_NE(r.out.find("options file: off"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("options file=" + file), std::string::npos) << c.what << "\n" << r.out;
      if (c.exit_code == 0) {
        EXPECT_NE(r.out.find("options file line 2: -Xmx512m"), std::string::npos) << r.out;
      }
    }
    std::string report = c.report;
    size_t at = report.find("FILE");
    if (at != std::string::npos) report.replace(at, 4, file);
    if (!report.empty()) {
      EXPECT_NE(r.out.find(report), std::string::npos) << c.what << "\n" << r.out;
    }
  }
}

// The main jar's manifest reaches the running VM as java -jar applies it,
// in java's order: the agent through java.instrument's loadAgent with the
// jar in the cache, then the JDK's own calls for each package of
// Add-Exports and Add-Opens, then native access on a VM that says it is 22
// or later (the stand-in says 1.8 unless told), all before the entry and
// none as a VM option. An agent that throws ends the run with 54 first.
TEST(Jvm, TheMainJarsManifestReachesTheVm) {
  Package p;
  p.dir = make_work_dir("manifest");
  p.exe = p.dir + "/App.exe";
  p.log = p.dir + "/standin.log";
  std::system(("mkdir -p " + shell_quote(p.dir + "/jar/demo")).c_str());
  write_text(p.dir + "/jar/demo/Main.class", hullpack_test::class_file("demo/Main"));
  write_text(p.dir + "/manifest.txt",
             "Main-Class: demo.Main\nAdd-Opens: java.base/java.lang java.base/java.io\n"
             "Add-Exports: java.base/sun.nio.ch\nEnable-Native-Access: ALL-UNNAMED\nLauncher-Agent-Class: demo.Agent\n");
  ASSERT_EQ(0, std::system((shell_quote(HULL_JAR_TOOL) + " cfm " + shell_quote(p.dir + "/app.jar") + " " +
                            shell_quote(p.dir + "/manifest.txt") + " -C " + shell_quote(p.dir + "/jar") +
                            " demo/Main.class").c_str()));
  std::string err;
  ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(p.exe) +
                                " --name 'Jar App' --jar " + shell_quote(p.dir + "/app.jar"),
                            &err))
      << err;
  const auto steps = [&]() {
    std::vector<std::string> out;
    for (const char* prefix : {"agent jar ", "module access ", "native access ", "argument 0 "}) {
      for (const std::string& line : log_lines(p, prefix)) out.push_back(line);
    }
    return out;
  };
  RunResult r = run_exe(p.exe, {"--hull-trace"}, standin_env(p, ""));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string class_path = traced(r.out, "vm class path=");
  const std::string entry = class_path.substr(0, class_path.find("\\app.jar"));
  const std::vector<std::string> in_order = {"agent jar string:" + entry + "\\app.jar",
                                             "module access addExportsToAllUnnamed java.base/sun.nio.ch",
                                             "module access addOpensToAllUnnamed java.base/java.lang",
                                             "module access addOpensToAllUnnamed java.base/java.io",
                                             "argument 0 string:D"};
  EXPECT_EQ(steps(), in_order);
  Bytes log = read_file(p.log);
  const std::string text(log.begin(), log.end());
  EXPECT_LT(text.find("agent jar "), text.find("module access ")) << "the agent starts first, as under java";
  EXPECT_LT(text.find("module access "), text.find("argument 0 ")) << "before the entry";
  for (const std::string& line : log_lines(p, "option "))
    EXPECT_EQ(line.find("--add-"), std::string::npos) << "no VM option: " << line;

  std::remove(p.log.c_str());
  r = run_exe(p.exe, {"--hull-quiet"}, standin_env(p, "version=25.0.1"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(log_lines(p, "native access "), (std::vector<std::string>{"native access for all unnamed modules"}));

  std::remove(p.log.c_str());
  r = run_exe(p.exe, {}, standin_env(p, "agent=throw:java/lang/IllegalStateException"));
  EXPECT_EQ(r.exit_code, 54) << r.out;
  EXPECT_NE(r.out.find("54 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error loading java agent in app.jar"), std::string::npos) << r.out;
  EXPECT_EQ(steps(), (std::vector<std::string>{in_order[0]})) << "nothing runs after the agent failed";
}
