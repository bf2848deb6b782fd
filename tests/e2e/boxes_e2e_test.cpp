// Real message boxes: the launcher runs under a virtual display in a Wine
// prefix of its own while a watcher reads its box and presses OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_harness.h"
#include "format/blocks.h"

namespace {

std::string text_of(const std::string& path) {
  Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

struct BoxRun {
  RunResult run;
  int watcher = -1;
  std::string box;
};

// Starts `exe` and the watcher for `caption` side by side, both under one
// display, and waits for both.
BoxRun run_with_box(const std::string& exe, const std::string& caption) {
  std::string dir = exe.substr(0, exe.rfind('/'));
  std::string win32 = HULL_WIN32_DIR;
  std::string script = "cd " + shell_quote(dir) + " && { " WINE_RUN_PATH " " + shell_quote(win32 + "/exitcode.exe") + " " +
                       shell_quote(windows_path(exe)) + " </dev/null >.stdout 2>.stderr & " WINE_RUN_PATH " " +
                       shell_quote(win32 + "/boxwatch.exe") + " " + shell_quote(caption) + " " +
                       shell_quote(windows_path(dir + "/box.txt")) + "; echo $? >.watcher; wait; }";
  std::string command = std::string(OWN_PREFIX_PATH) + " --display " + shell_quote(prefix_snapshot()) +
                        " bash -c " + shell_quote(script);
  std::system(command.c_str());
  BoxRun r;
  r.run.out = text_of(dir + "/.stdout");
  std::string err = text_of(dir + "/.stderr");
  size_t at = err.rfind("exit code=");
  if (at != std::string::npos) r.run.exit_code = std::strtoll(err.c_str() + at + 10, nullptr, 10);
  r.watcher = std::atoi(text_of(dir + "/.watcher").c_str());
  if (r.watcher == 0) r.box = text_of(dir + "/box.txt");
  return r;
}

}  // namespace

// A damaged package: the box is an error box with one OK button, showing
// the very report that was printed, explanation and all.
TEST(Boxes, DamagedPackageShowsItsReportInAnErrorBox) {
  std::string dir = make_work_dir("box damaged");
  write_text(dir + "/readme.txt", "hello\n");
  std::string exe = dir + "/App.exe";
  ASSERT_EQ(run_hullpack("--stub " + shell_quote(stub_path()) + " --out " + shell_quote(exe) +
                         " --name 'Demo App' --exe-name App.exe --file readme.txt=" + shell_quote(dir + "/readme.txt")),
            0);
  Bytes image = read_file(exe);
  image[block_offsets(image)[0] + BLOCK_HEADER_SIZE + 3] ^= 0x40;
  write_file(exe, image);

  BoxRun r = run_with_box(exe, "Demo App (App.exe)");
  EXPECT_EQ(r.run.exit_code, 91) << r.run.out;
  ASSERT_EQ(r.watcher, 0) << "no box with the caption appeared";
  // Printed: a separator line of 74 bytes, the report, CR LF CR LF.
  ASSERT_GT(r.run.out.size(), 78u) << r.run.out;
  std::string report = r.run.out.substr(74, r.run.out.size() - 78);
  EXPECT_EQ(report.compare(0, 3, "91 "), 0) << report;
  EXPECT_NE(report.find("\r\n\r\nThe file is damaged or incomplete."), std::string::npos) << report;
  EXPECT_EQ(r.box, "icon=error\nbuttons=ok\ntext=" + report);
}
