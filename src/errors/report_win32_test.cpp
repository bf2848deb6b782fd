#include "errors/report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/entries.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/wine_test_support.h"
#include "errors/errors_texts.h"

namespace {

std::string plain(const char* stored) { return unscramble_text(stored); }

// The stored format with its arguments, as the report should hold it.
std::u16string formatted(const char* stored, const char16_t* a = nullptr, const char16_t* b = nullptr,
                         const char16_t* c = nullptr) {
  return format_text(unscramble_text(stored), a, b, c);
}

// The download page's address, and the availability text that gives it.
std::string address() { return plain(errors_texts::download_address.bytes); }
std::u16string address_text() {
  return format_text(unscramble_text(errors_texts::page_address.bytes), address().c_str());
}
bool has(const std::u16string& text, const std::string& part) { return to_8(text).find(part) != std::string::npos; }

struct Box {
  std::u16string text, caption;
  uint32_t style;
};
std::vector<Box> boxes;

// The installer the launch would hand the report.
char16_t* installer_path;

int32_t HULL_STDCALL fake_box(Handle, const char16_t* text, const char16_t* caption, uint32_t style) {
  boxes.push_back({text, caption, style});
  return IDOK;
}

// A fresh directory under the temporary directory, boxes recorded rather
// than shown, and the switch and the installer path put back after.
class Report : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("report");
    ASSERT_FALSE(dir_.empty());
    saved_box_ = system_entries.message_box;
    system_entries.message_box = fake_box;
    boxes.clear();
    installer_path = nullptr;
    quiet_flag = 0;
  }
  void TearDown() override {
    system_entries.message_box = saved_box_;
    installer_path = nullptr;
    quiet_flag = 0;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(w(dir_)), ignored);
  }
  // A copy of the recorder under `name`, which logs to NAME.log.
  std::u16string recorder_as(const char16_t* name) {
    std::u16string to = dir_ + u"\\" + name;
    EXPECT_TRUE(CopyFileW(w(helper_dir() + u"\\recorder.exe"), w(to), FALSE)) << to_8(to);
    return to;
  }
  std::string report_printed(const char16_t* error) {
    testing::internal::CaptureStdout();
    present_error(error, installer_path);
    return testing::internal::GetCapturedStdout();
  }

  std::u16string dir_;
  decltype(system_entries.message_box) saved_box_ = nullptr;
};

// Each explanation by the number's class, its sentences joined as asked;
// a runtime one ends with what the remedy does: the installer, the page
// opened, or the page's address when no browser was started.
TEST_F(Report, ExplanationFollowsTheNumbersClass) {
  const char16_t* name = display_name();
  std::u16string setup = dir_ + u"\\setup.exe";
  const struct {
    const char* what;
    const char16_t* installer;
    bool page_opened;
    std::u16string availability;
  } remedies[] = {
      {"with installer", setup.c_str(), false, unscramble_text16(errors_texts::installer_present.bytes)},
      {"installer before the page", setup.c_str(), true, unscramble_text16(errors_texts::installer_present.bytes)},
      {"page opened", nullptr, true, unscramble_text16(errors_texts::page_opened.bytes)},
      {"no browser", nullptr, false, address_text()},
  };
  for (const auto& remedy : remedies) {
    for (const char16_t* joint : {u" ", u"\r\n"}) {
      const char16_t* t = remedy.availability.c_str();
      std::u16string runtime = formatted(errors_texts::explain_runtime.bytes, name, joint, t);
      std::u16string none = u"(none)";
      const struct {
        int32_t n;
        std::u16string expected;
      } cases[] = {
          {10, formatted(errors_texts::explain_10.bytes, name, joint, t)},
          {11, runtime},
          {12, runtime},
          {19, runtime},
          {30, runtime},
          {39, runtime},
          {20, formatted(errors_texts::explain_class_2.bytes, joint)},
          {29, formatted(errors_texts::explain_class_2.bytes, joint)},
          {40, formatted(errors_texts::explain_class_4.bytes, joint)},
          {49, formatted(errors_texts::explain_class_4.bytes, joint)},
          {50, formatted(errors_texts::explain_class_5.bytes, name, joint)},
          {59, formatted(errors_texts::explain_class_5.bytes, name, joint)},
          {90, formatted(errors_texts::explain_class_9.bytes, joint, name)},
          {99, formatted(errors_texts::explain_class_9.bytes, joint, name)},
          {0, none},   {7, none},  {9, none},    {60, none},  {81, none},
          {89, none},  {100, none}, {120, none}, {998, none}, {-12, none},
          {-1, none},
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + remedy.what + (joint[0] == u' ' ? "" : ", lines"));
        char16_t* e = explanation(c.n, remedy.installer, remedy.page_opened, joint);
        EXPECT_EQ(c.expected, e ? std::u16string(e) : none);
        // Two sentences, joined once: a line break only where asked.
        std::u16string got = e ? std::u16string(e) : u"";
        size_t breaks = 0;
        for (size_t at = got.find(u"\r\n"); at != std::u16string::npos; at = got.find(u"\r\n", at + 1)) ++breaks;
        EXPECT_EQ(e == nullptr || joint[0] == u' ' ? 0u : 1u, breaks) << to_8(got);
      }
    }
  }
  // The browser is named only once it was started; else the address is
  // there to visit.
  EXPECT_TRUE(has(unscramble_text16(errors_texts::page_opened.bytes), "web browser"));
  EXPECT_FALSE(has(address_text(), "web browser")) << to_8(address_text());
  EXPECT_TRUE(has(address_text(), address())) << to_8(address_text());
  EXPECT_FALSE(has(unscramble_text16(errors_texts::installer_present.bytes), "web browser"));
}

// Separator, report narrowed to 8 bits, CR LF CR LF; the same report in an
// error box; without an explanation the report is the message alone.
TEST_F(Report, PrintsTheSeparatorThenTheReportAndShowsItInAnErrorBox) {
  const struct {
    const char16_t* error;
    bool explained;
  } cases[] = {
      {u"91 The file is damaged.", true},
      {u"7 Seven.", false},
      {u"100 A hundred.", false},
      {u"No number at all.", false},
  };
  std::string separator = plain(errors_texts::separator_line.bytes);
  ASSERT_EQ(separator.size(), 74u);
  EXPECT_EQ(separator.find('%'), std::string::npos);
  EXPECT_EQ(separator.substr(0, 2) + separator.substr(72), "\r\n\r\n");
  EXPECT_EQ(separator.find_first_not_of(separator[2], 2), 72u) << "70 copies of one character";
  for (const auto& c : cases) {
    SCOPED_TRACE(to_8(c.error));
    boxes.clear();
    std::u16string report = c.error;
    if (c.explained) report += u"\r\n\r\n" + std::u16string(explanation(leading_number(c.error), installer_path, false, u" "));
    EXPECT_EQ(separator + to_8(report) + "\r\n\r\n", report_printed(c.error));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(report, boxes[0].text);
    EXPECT_EQ(BOX_ERROR, boxes[0].style);
    EXPECT_EQ(std::u16string(display_name()) + u" (" + built_in_exe_name() + u")", boxes[0].caption);
  }
}

// A console program's report: lines on standard error, the message's own
// and a sentence of the explanation each, with no blank line; standard
// output stays the application's.
TEST_F(Report, AConsoleReportIsLinesOnStandardError) {
  console_stub = true;
  testing::internal::CaptureStderr();
  std::string out = report_printed(u"91 The file is damaged:\r\n- block 3\r\n- block 4");
  std::string err = testing::internal::GetCapturedStderr();
  console_stub = false;
  EXPECT_EQ("", out);
  EXPECT_TRUE(boxes.empty()) << "no box either";
  std::u16string explained = formatted(errors_texts::explain_class_9.bytes, u"\n", display_name());
  EXPECT_EQ(to_8(std::u16string(display_name()) + u" (" + built_in_exe_name() + u"): 91 The file is damaged:\n- block 3\n"
                 u"- block 4\n" + explained + u"\n"),
            err);
}

// The report's wide characters reach the box whole and standard output by
// their low byte, as every narrowed text does.
TEST_F(Report, NarrowsThePrintedReportOnly) {
  std::string out = report_printed(u"5 \u00e9\u0141");
  EXPECT_EQ(out.substr(74), "5 \xe9\x41\r\n\r\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(u"5 \u00e9\u0141", boxes[0].text);
}

// Quiet: nothing printed, no box, no remedy, even for a runtime class with
// an installer at hand.
TEST_F(Report, QuietSwitchSilencesAllOfIt) {
  std::u16string setup = recorder_as(u"setup.exe");
  installer_path = const_cast<char16_t*>(setup.c_str());
  quiet_flag = 1;
  for (const char16_t* error : {u"12 a", u"31 b", u"91 c"}) EXPECT_EQ("", report_printed(error));
  EXPECT_TRUE(boxes.empty());
  Sleep(500);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(w(setup + u".log"))));
}

// A runtime error with an installer, written from a J block as a package
// carries it, runs it without the notice and waits for it: its record
// exists when present_error returns. Other classes do not run it.
TEST_F(Report, RuntimeErrorRunsTheInstallerAndWaitsForIt) {
  // The installer where the extraction writes it (its own tests hold that).
  std::u16string setup = dir_ + u"\\setup with space.exe";
  ASSERT_TRUE(CopyFileW(w(helper_dir() + u"\\recorder.exe"), w(setup), TRUE));
  installer_path = const_cast<char16_t*>(setup.c_str());
  const struct {
    const char16_t* error;
    size_t runs;
  } cases[] = {{u"20 no", 0}, {u"91 no", 0}, {u"10 yes", 1}, {u"31 yes", 2}, {u"19 yes", 3}, {u"40 no", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(to_8(c.error));
    boxes.clear();
    report_printed(c.error);
    std::string log = read_all(setup + u".log");
    EXPECT_EQ(std::string(c.runs, '\n'), log) << "one empty argument line a run";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BOX_ERROR, boxes[0].style) << "the error box only, no notice";
  }
  // No bound message box: nothing shown, the remedy still runs.
  system_entries.message_box = nullptr;
  report_printed(u"12 unbound");
  EXPECT_EQ(std::string(4, '\n'), read_all(setup + u".log"));
}

TEST_F(Report, RunInstallerAsksOnlyWhenToldAndNeedsAFile) {
  EXPECT_FALSE(run_installer(installer_path, true)) << "no installer path";
  std::u16string missing = dir_ + u"\\missing.exe";
  installer_path = const_cast<char16_t*>(missing.c_str());
  EXPECT_FALSE(run_installer(installer_path, true));
  EXPECT_TRUE(boxes.empty());

  std::u16string setup = recorder_as(u"setup.exe");
  installer_path = const_cast<char16_t*>(setup.c_str());
  EXPECT_TRUE(run_installer(installer_path, false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(run_installer(installer_path, true));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(formatted(errors_texts::installer_notice.bytes, display_name()), boxes[0].text);
  EXPECT_EQ(BOX_INFORMATION, boxes[0].style);
  EXPECT_EQ("\n\n", read_all(setup + u".log")) << "both runs awaited";

  // A file that is no program: true, so the caller searches again.
  std::u16string text = dir_ + u"\\notes.txt";
  std::ofstream(std::filesystem::path(w(text))) << "not a program";
  installer_path = const_cast<char16_t*>(text.c_str());
  EXPECT_TRUE(run_installer(installer_path, false));
}

// Registers a recorder as the browser of http and https in this test's own
// Wine prefix (see the test list in CMakeLists.txt); never in a shared one.
class Remedy : public Report {
 protected:
  void register_browser(const std::u16string& browser) {
    std::u16string command = u"\"" + browser + u"\" \"%1\"";
    for (const wchar_t* key : {L"http\\shell\\open\\command", L"https\\shell\\open\\command"}) {
      HKEY k = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                               &k, nullptr));
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(w(command)),
                                              DWORD((command.size() + 1) * 2)));
      RegCloseKey(k);
    }
  }
};

std::string wait_for_lines(const std::u16string& path, size_t lines) {
  std::string log;
  for (int i = 0; i < 600; ++i) {
    log = read_all(path);
    if (size_t(std::count(log.begin(), log.end(), '\n')) >= lines) break;
    Sleep(50);
  }
  return log;
}

// Without an installer, or after the runtime search cleared its path, a
// runtime error opens the download page; other classes open nothing.
TEST_F(Remedy, RuntimeErrorWithoutInstallerOpensTheDownloadPage) {
  std::u16string browser = recorder_as(u"browser.exe");
  register_browser(browser);
  std::string address = plain(errors_texts::download_address.bytes);
  for (const char16_t* error : {u"20 no", u"91 no", u"0 no", u"12 yes", u"10 yes", u"39 yes"}) {
    report_printed(error);
  }
  std::string expected = address + "\n" + address + "\n" + address + "\n";
  std::string log = wait_for_lines(browser + u".log", 3);
  Sleep(500);  // a fourth request, had there been one, lands by now
  EXPECT_EQ(expected, read_all(browser + u".log"));
}

// The explanation names the web browser only when the shell started one
// for the page; a browser that cannot start leaves the address to visit.
TEST_F(Remedy, TheBrowserIsNamedOnlyWhenItStarted) {
  std::u16string browser = recorder_as(u"browser.exe");
  const struct {
    const char* what;
    std::u16string registered;
    bool opened;
  } rows[] = {
      {"a browser that starts", browser, true},
      {"a browser that is not there", dir_ + u"\\missing\\browser.exe", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    register_browser(row.registered);
    boxes.clear();
    report_printed(u"10 none");
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string& text = boxes[0].text;
    EXPECT_EQ(row.opened, has(text, "web browser")) << to_8(text);
    EXPECT_EQ(!row.opened, has(text, address())) << to_8(text);
  }
  EXPECT_EQ(address() + "\n", wait_for_lines(browser + u".log", 1));
}

// A real box, read and closed by the watcher: the installer notice is an
// information box with one OK button, and the installer runs after it.
TEST_F(Remedy, InstallerNoticeIsARealInformationBox) {
  system_entries.message_box = saved_box_;
  std::u16string setup = recorder_as(u"setup.exe");
  installer_path = const_cast<char16_t*>(setup.c_str());
  std::u16string seen = dir_ + u"\\box.txt";
  std::u16string caption = std::u16string(display_name()) + u" (" + built_in_exe_name() + u")";
  std::u16string watch = u"\"" + helper_dir() + u"\\boxwatch.exe\" \"" + caption + u"\" \"" + seen + u"\"";
  Handle watcher = start_process(watch.c_str());
  ASSERT_NE(nullptr, watcher);
  EXPECT_TRUE(run_installer(installer_path, true));
  WaitForSingleObject(watcher, 60000);
  DWORD code = 99;
  GetExitCodeProcess(watcher, &code);
  CloseHandle(watcher);
  EXPECT_EQ(0u, code) << "the watcher found the box";
  std::u16string notice = formatted(errors_texts::installer_notice.bytes, display_name());
  EXPECT_EQ("icon=information\nbuttons=ok\ntext=" + to_8(notice), read_all(seen));
  EXPECT_EQ("\n", read_all(setup + u".log"));
}

}  // namespace
