// The console stub (hullc.exe, hullc64.exe) as a script uses it: what the
// application prints reaches a pipe, its exit code reaches the caller, and
// a failure is a line on standard error rather than a box that would hold
// the script until someone pressed OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_harness.h"

namespace {

std::string text_of(const std::string& path) {
  try {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
  } catch (...) {
    return "<none>";
  }
}

// A package of the console stub.
std::string console_package(const std::string& dir) {
  std::string exe = dir + "/Tool.exe", err;
  EXPECT_EQ(0, run_hullpack("--stub " + shell_quote(console_stub_path()) + " --out " + shell_quote(exe) +
                                " --name 'Console Tool'",
                            &err))
      << err;
  return exe;
}

// The stand-in's entry prints a line and then ends the application with
// `code` and the text "done".
std::string standin_script(int code) {
  return "HULL_STANDIN_SCRIPT=" + shell_quote("entry=print:hello through a pipe|text:" + std::to_string(code) + " done");
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// Started from a shell with its output into a pipe, under a display where a
// box would stay open: the run ends by itself (a box would hang it until the
// time limit), the pipe carries the application's output alone, standard
// error the report as the box's one line, and the shell sees the code.
TEST(Console, OutputReachesAPipeAndTheExitCodeTheShell) {
  std::string dir = make_work_dir("console pipe");
  std::string exe = console_package(dir);
  std::string script = "cd " + shell_quote(dir) + " && " + standin_script(7) + " timeout 120 " WINE_RUN_PATH " " +
                       shell_quote(windows_path(exe)) + " --hull-trace </dev/null 2>err.txt | cat >piped.txt; echo " +
                       "${PIPESTATUS[0]} >code.txt";
  std::string command = std::string(OWN_PREFIX_PATH) + " --display " + shell_quote(prefix_snapshot()) + " bash -c " +
                        shell_quote(script);
  std::system(command.c_str());
  EXPECT_EQ(text_of(dir + "/code.txt"), "7\n");
  std::string piped = text_of(dir + "/piped.txt");
  EXPECT_NE(piped.find("hello through a pipe"), std::string::npos) << piped;
  EXPECT_NE(piped.find("!calling the entry"), std::string::npos) << piped;
  EXPECT_EQ(piped.find("7 done"), std::string::npos) << piped;
  // The Wine processes of the prefix (its services, its desktop) start
  // from this run and share its standard error: a notice of one of them
  // that crashed ("wine: Unhandled page fault ...") may come first, and
  // Wine's display connection may add its own farewell after. The
  // launcher's line is the first line that is not Wine's, exactly, and
  // the only one with its caption.
  std::string err = text_of(dir + "/err.txt");
  std::string first;
  size_t captioned = 0;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    at = end == std::string::npos ? err.size() : end + 1;
    if (first.empty() && line.rfind("wine: ", 0) != 0) first = line;
    if (line.rfind("Console Tool (", 0) == 0) ++captioned;
  }
  EXPECT_EQ(first, "Console Tool (Tool.exe): 7 done\n") << err;
  EXPECT_EQ(captioned, 1u) << err;
}

// An exception main leaves: its trace, then the report, once, all on
// standard error; standard output is what the application printed.
TEST(Console, AnUncaughtExceptionAndItsReportGoToStandardErrorOnce) {
  std::string dir = make_work_dir("console uncaught");
  std::string exe = console_package(dir);
  RunResult r = run_exe(exe, {}, "HULL_STANDIN_SCRIPT=" + shell_quote("entry=main:app/Main;main=print:data|throw"));
  EXPECT_EQ(r.exit_code, 50);
  EXPECT_EQ(r.out, "data\n");
  EXPECT_EQ(r.err.find("Exception in thread \"main\" java.lang.RuntimeException: scripted by the stand-in\n"
                       "Console Tool (Tool.exe): 50 The application ended with an uncaught Java exception"),
            0u)
      << r.err;
  EXPECT_EQ(count_of(r.err, "50 The application"), 1u) << r.err;
}

// A report of several sentences: a line each on standard error, the
// message's and the explanation's, with no blank line between.
TEST(Console, AReportsSentencesAreLinesOnStandardError) {
  std::string dir = make_work_dir("console lines");
  std::string exe = console_package(dir);
  RunResult r = run_exe(exe, {}, "HULL_STANDIN_SCRIPT=" + shell_quote("entry=text:20 No room."));
  EXPECT_EQ(r.exit_code, 20);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Console Tool (Tool.exe): 20 No room.\nThe program's own files could not be prepared on this "
                       "computer.\nCheck that the disk has room and that you may write to your profile.\n"),
            std::string::npos)
      << r.err;
}

// A batch script reads the full code (beyond the 8 bits a Linux shell keeps)
// from ERRORLEVEL, with the output redirected to a file.
TEST(Console, ABatchScriptReadsTheFullExitCode) {
  std::string dir = make_work_dir("console batch");
  std::string exe = console_package(dir);
  write_text(dir + "/run.cmd", "@\"" + windows_path(exe) + "\" >out.txt 2>err.txt\r\n@echo code=%ERRORLEVEL%\r\n");
  std::string command = "cd " + shell_quote(dir) + " && " + standin_script(300) + " " + wine_env() + " cmd /c " +
                        shell_quote(windows_path(dir + "/run.cmd")) + " </dev/null >batch.txt 2>wine.txt";
  std::system(command.c_str());
  EXPECT_NE(text_of(dir + "/batch.txt").find("code=300"), std::string::npos) << text_of(dir + "/batch.txt");
  EXPECT_NE(text_of(dir + "/out.txt").find("hello through a pipe"), std::string::npos) << text_of(dir + "/out.txt");
  EXPECT_EQ(text_of(dir + "/err.txt"), "Console Tool (Tool.exe): 300 done\n");
}
