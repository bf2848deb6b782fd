// The portable half of the late-bound entries: the start-up check and the
// wrappers that are alike on every system.
#include "base/entries.h"

#include <cstdio>
#include <cstdlib>

#include "base/base_texts.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"

// `system_entries` itself, its slots and the wrappers that depend on its
// shape live in the platform file: every user of the table then pulls that
// file, start-up initializer included, into the link.
static_assert(sizeof(SystemEntries) == SYSTEM_ENTRY_COUNT * sizeof(void*),
              "one pointer per entry, nothing between them");

bool check_system_entries() {
  for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i) {
    if (i == OPTIONAL_ENTRY) continue;
    if (*system_entry_slot(i) == nullptr) return false;
  }
  return true;
}

// Runs before the exit procedure exists for this process: no exit trace and
// no cleanup copy, just the box (if it can be shown) and the code.
void require_system_entries() {
  if (check_system_entries()) return;
  show_message(nullptr, unscramble_text16(base_texts::missing_entry.bytes), 16);
  exit(MISSING_ENTRY_EXIT);
}

void sleep_ms(uint32_t milliseconds) { system_entries.sleep(milliseconds); }

uint32_t tick_ms() { return system_entries.tick(); }

namespace {

// A field may hold all its units without a NUL (the packager never writes
// one so, a hand-made package can), so the names are read through copies
// one unit longer that always end in a NUL of their own.
char16_t display_name_copy[BUILD_NAME_UNITS + 1];
char16_t built_in_exe_name_copy[BUILD_NAME_UNITS + 1];

void copy_field(char16_t* copy, const volatile char16_t* field) {
  for (int32_t i = 0; i < BUILD_NAME_UNITS; ++i) copy[i] = field[i];
  copy[BUILD_NAME_UNITS] = 0;
}

}  // namespace

void keep_build_names(const volatile char16_t* display16, const volatile char16_t* exe16) {
  copy_field(display_name_copy, display16);
  copy_field(built_in_exe_name_copy, exe16);
}

const char16_t* display_name() { return display_name_copy; }

const char16_t* built_in_exe_name() { return built_in_exe_name_copy; }

bool console_stub = false;

// In the system's 8-bit code page, which is what a console or a log file
// of the system takes (UTF-8 on Linux).
int32_t message_line(const char16_t* caption16, const char16_t* text16) {
  bool lossy = false;
  char* caption8 = code_page_text(caption16, &lossy);
  char* text8 = code_page_text(text16, &lossy);
  // Every run of line breaks becomes one: a line each, no blank lines.
  char* to = text8;
  for (const char* c = text8; *c; ++c) {
    bool line_break = *c == '\r' || *c == '\n';
    if (!line_break) *to++ = *c;
    else if (to != text8 && to[-1] != '\n') *to++ = '\n';
  }
  while (to != text8 && to[-1] == '\n') --to;
  *to = 0;
  fprintf(stderr, "%s: %s\n", caption8, text8);
  fflush(stderr);
  tracked_free(caption8, __LINE__);
  tracked_free(text8, __LINE__);
  return 1;
}

int32_t show_message(Handle owner, const char16_t* text16, uint32_t style) {
  char16_t* caption = format_text("%s (%s)", display_name(), built_in_exe_name());
  if (console_stub) return message_line(caption, text16);
  if (system_entries.message_box == nullptr) return 0;
  return system_entries.message_box(owner, text16, caption, style);
}
