/*
 * Checks the table as the start-up initializer left it, comparing every slot with a separate
 * lookup by name, then drives the wrappers through the real system entries. The tests share the
 * one process-wide table, so the test that replaces entries restores its saved copy before it
 * ends; later ones call through the same slots.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/base_texts.h"
#include "base/entries.h"
#include "base/stored.h"

namespace {

TEST(StartUp, BindsEveryEntry) {
  // Each slot must hold the very service its callers expect.
  const struct {
    const char* library;
    const char* name;
  } expected[SYSTEM_ENTRY_COUNT] = {
      {"kernel32.dll", "GetEnvironmentVariableA"}, {"kernel32.dll", "GetEnvironmentVariableW"},
      {"kernel32.dll", "SetEnvironmentVariableA"}, {"kernel32.dll", "SetEnvironmentVariableW"},
      {"kernel32.dll", "QueryPerformanceCounter"}, {"kernel32.dll", "QueryPerformanceFrequency"},
      {"kernel32.dll", "CreateThread"},            {"kernel32.dll", "Sleep"},
      {"kernel32.dll", "GetTickCount"},            {"kernel32.dll", "SetDllDirectoryW"},
      {"user32.dll", "MessageBoxW"},               {"advapi32.dll", "RegCloseKey"},
      {"advapi32.dll", "RegQueryValueExA"},        {"advapi32.dll", "RegOpenKeyExA"},
      {"advapi32.dll", "RegEnumKeyExA"},
  };
  for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i) {
    void* real = reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA(expected[i].library), expected[i].name));
    // A lookup that fails gives null, and two nulls would compare equal below, so presence is
    // checked on its own.
    EXPECT_NE(*system_entry_slot(i), nullptr) << expected[i].name;
    EXPECT_EQ(*system_entry_slot(i), real) << expected[i].name;
  }
  EXPECT_TRUE(check_system_entries());
}

// Binding fills slots by index while callers go through the members, so both views must agree: a
// member listed out of order would receive another entry's address.
TEST(StartUp, SlotsHoldTheirMembers) {
  EXPECT_EQ(system_entry_slot(OPTIONAL_ENTRY),
            reinterpret_cast<void**>(&system_entries.set_dll_directory));
  EXPECT_EQ(system_entry_slot(10), reinterpret_cast<void**>(&system_entries.message_box));
  EXPECT_EQ(system_entry_slot(14), reinterpret_cast<void**>(&system_entries.reg_enum_key_8));
}

int32_t box_calls;

int32_t HULL_STDCALL counting_box(Handle, const char16_t*, const char16_t*, uint32_t) {
  ++box_calls;
  return 1;
}

TEST(StartUp, RequireReturnsWhenOnlyTheDllDirectoryEntryIsMissing) {
  SystemEntries saved = system_entries;
  system_entries.message_box = &counting_box;
  system_entries.set_dll_directory = nullptr;
  box_calls = 0;
  // With a required entry missing this call would end the process, so getting past it is already
  // part of the result.
  require_system_entries();
  // The slot is null here; the wrapper has to skip the call instead of jumping through it.
  set_dll_directory(u"C:\\");
  EXPECT_EQ(box_calls, 0);
  system_entries = saved;
}

TEST(StartUp, BindingAgainGivesTheSameEntries) {
  SystemEntries before = system_entries;
  bind_system_entries();
  EXPECT_EQ(memcmp(&before, &system_entries, sizeof(before)), 0);
}

uint32_t HULL_STDCALL thread_routine(void* argument) {
  *static_cast<int32_t*>(argument) = 42;
  return 7;
}

TEST(Wrappers, CallTheBoundEntries) {
  EXPECT_NE(tick_ms(), 0u);
  sleep_ms(0);
  set_dll_directory(nullptr);

  int32_t seen = 0;
  Handle thread = start_thread(&thread_routine, &seen);
  ASSERT_NE(thread, nullptr);
  // The wait also orders the routine's write to `seen` before the reads below.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(thread), 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(static_cast<HANDLE>(thread), &code));
  // A thread's exit code is its routine's return value, so 7 shows that the routine ran to its
  // end.
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(seen, 42);
  CloseHandle(static_cast<HANDLE>(thread));
}

}  // namespace
