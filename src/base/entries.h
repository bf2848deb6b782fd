// Late-bound system entries: operating-system services bound at start-up.
// Portable code calls them through the wrappers below or, for the entries
// every system has, through `system_entries`; tests bind their own fakes
// into the same table.
#pragma once

#include <cstdint>

#include "base/platform.h"

typedef uint32_t(HULL_STDCALL* ThreadRoutine)(void* argument);

// The table's shape is each system's own (base/<system>/system_entries.h,
// on the include path like the platform header): its members, their
// count and the one entry the start-up check does not require (-1 for
// none). Entries both systems have keep one name and one call shape.
#include "system_entries.h"

extern SystemEntries system_entries;

// Exit code when a required entry is missing.
constexpr int32_t MISSING_ENTRY_EXIT = 999;

// The exit lock, created by the first start-up initializer; entered by the
// exit procedure and never left.
void enter_exit_lock();

// The i-th entry of the table as a plain pointer slot, in table order;
// NULL outside the table.
void** system_entry_slot(int32_t i);
void bind_system_entries();
bool check_system_entries();
void require_system_entries();

void sleep_ms(uint32_t milliseconds);
uint32_t tick_ms();
// A thread that runs the routine at once; callers do not keep the handle.
Handle start_thread(ThreadRoutine routine, void* argument = nullptr);
// Where the system searches a library's dependencies first (NULL: its
// default order); does nothing where the system has no such setting.
void set_dll_directory(const char16_t* directory16);

// The units of a name field of the build constants.
constexpr int32_t BUILD_NAME_UNITS = 66;
// Keeps copies of the two name fields of the build constants, each cut to
// its BUILD_NAME_UNITS units and ended by a NUL, for the boxes' caption.
// The package format's start-up initializer hands them over before any
// other thread exists (copy_build_names); tests again after changing them.
void keep_build_names(const volatile char16_t* display16, const volatile char16_t* exe16);
// The copied names: process-wide texts, never freed.
const char16_t* display_name();
const char16_t* built_in_exe_name();
int32_t show_message(Handle owner, const char16_t* text16, uint32_t style);
// A box as lines on standard error: the caption, then the text, each run
// of its line breaks one line break (no blank lines). Returns 1, as a box
// pressed OK.
int32_t message_line(const char16_t* caption16, const char16_t* text16);
// Set by the entry point of a console program (the console stubs, the
// Linux launcher): its boxes are lines on standard error instead
// (message_line), since a box would hold a script until someone pressed OK.
extern bool console_stub;
