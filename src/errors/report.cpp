#include "errors/report.h"

#include <cstdio>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/switches.h"
#include "errors/errors_texts.h"
#include "errors/remedy.h"

namespace {

// Classes 1 and 3 stand for a missing or unsuitable Java runtime.
bool runtime_class(int32_t n) {
  int32_t error_class = n / 10;
  return error_class == 1 || error_class == 3;
}

// Prints a stored text as a printf format, as it holds no conversion.
void print_stored(const char* stored8) {
  char* text8 = unscramble_text(stored8);
  printf(text8);
  tracked_free(text8, __LINE__);
}

// True when the shell started a browser for the page.
bool open_download_page() {
  char* verb8 = unscramble_text(errors_texts::shell_verb.bytes);
  char* address8 = unscramble_text(errors_texts::download_address.bytes);
  bool opened = shell_open(verb8, address8);
  tracked_free(verb8, __LINE__);
  tracked_free(address8, __LINE__);
  return opened;
}

char16_t* availability_text(const char16_t* installer16, bool page_opened) {
  if (installer16 != nullptr) return unscramble_text16(errors_texts::installer_present.bytes);
  if (page_opened) return unscramble_text16(errors_texts::page_opened.bytes);
  char* address8 = unscramble_text(errors_texts::download_address.bytes);
  char16_t* text = format_stored(errors_texts::page_address.bytes, address8);
  tracked_free(address8, __LINE__);
  return text;
}

}  // namespace

char16_t* explanation(int32_t n, const char16_t* installer16, bool page_opened, const char16_t* joint16) {
  // Made in every case, as the runtime explanations' last argument.
  char16_t* availability = availability_text(installer16, page_opened);
  char16_t* text = nullptr;
  if (n == 10) {
    text = format_stored(errors_texts::explain_10.bytes, display_name(), joint16, availability);
  } else if (runtime_class(n)) {
    text = format_stored(errors_texts::explain_runtime.bytes, display_name(), joint16, availability);
  } else if (n / 10 == 2) {
    text = format_stored(errors_texts::explain_class_2.bytes, joint16);
  } else if (n / 10 == 4) {
    text = format_stored(errors_texts::explain_class_4.bytes, joint16);
  } else if (n / 10 == 5) {
    text = format_stored(errors_texts::explain_class_5.bytes, display_name(), joint16);
  } else if (n / 10 == 9) {
    text = format_stored(errors_texts::explain_class_9.bytes, joint16, display_name());
  }
  tracked_free(availability, __LINE__);
  return text;
}

// The browser is asked before the report is made, so that the report says
// only what happened: the page opened, or its address to visit.
void present_error(const char16_t* error16, const char16_t* installer16) {
  if (quiet_flag) return;
  int32_t n = leading_number(error16);
  bool remedy = runtime_class(n);
  bool page_opened = remedy && installer16 == nullptr && open_download_page();
  // Standard error takes a sentence a line; a box and the printed report
  // keep theirs in one paragraph.
  char16_t* explained = explanation(n, installer16, page_opened, console_stub ? u"\r\n" : u" ");
  char16_t* tail = explained ? format_text("\r\n\r\n%s", explained) : copy_text(u"");
  char16_t* report = format_stored(errors_texts::report_format.bytes, error16, tail);
  tracked_free(explained, __LINE__);
  tracked_free(tail, __LINE__);
  // Standard output is the application's: a console program's report is
  // its box alone, lines on standard error.
  if (!console_stub) {
    print_stored(errors_texts::separator_line.bytes);
    char* report8 = narrow(report);
    printf("%s\r\n\r\n", report8);
    fflush(stdout);
    tracked_free(report8, __LINE__);
  }
  show_message(nullptr, report, BOX_ERROR);
  if (remedy && installer16 != nullptr) run_installer(installer16, false);
}

bool run_installer(const char16_t* path, bool ask) {
  if (path == nullptr || !path_exists(path)) return false;
  TRACE_STORED(errors_texts::trace_installer_path.bytes, path);
  if (ask) {
    char16_t* notice = format_stored(errors_texts::installer_notice.bytes, display_name());
    show_message(nullptr, notice, BOX_INFORMATION);
    tracked_free(notice, __LINE__);
  }
  char16_t* command = format_text("\"%s\"", path);
  Handle process = start_process(command);
  tracked_free(command, __LINE__);
  TRACE_STORED(errors_texts::trace_installer_process.bytes, unsigned(uintptr_t(process)));
  if (process != nullptr) wait_and_close(process);
  TRACE_STORED(errors_texts::trace_installer_finished.bytes);
  return true;
}
