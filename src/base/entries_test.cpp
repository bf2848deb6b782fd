#include "base/entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_texts.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"

namespace {

std::u16string box_text;
std::u16string box_caption;
Handle box_owner;
uint32_t box_style;

int32_t HULL_STDCALL fake_message_box(Handle owner, const char16_t* text, const char16_t* caption,
                                      uint32_t style) {
  box_owner = owner;
  box_text = text;
  box_caption = caption;
  box_style = style;
  return 6;
}

// In a death test the box runs in the child, so it reports on the error
// stream, which the parent matches.
int32_t HULL_STDCALL reporting_message_box(Handle owner, const char16_t* text,
                                           const char16_t* caption, uint32_t style) {
  fake_message_box(owner, text, caption, style);
  char16_t* expected = unscramble_text16(base_texts::missing_entry.bytes);
  bool ok = owner == nullptr && style == 16 && box_text == expected;
  fprintf(stderr, ok ? "box text ok\n" : "box text wrong\n");
  return 1;
}

void HULL_STDCALL fake_sleep(uint32_t) {}

void set_name(volatile char16_t* field, const char16_t* value) {
  int32_t i = 0;
  for (; value[i] != 0; ++i) field[i] = value[i];
  for (; i < BUILD_NAME_UNITS; ++i) field[i] = 0;
}

// The two name fields side by side, as a package's constants hold them: a
// name that fills its field runs on into the next one.
struct NameFields {
  char16_t display_name[BUILD_NAME_UNITS];
  char16_t built_in_exe_name[BUILD_NAME_UNITS];
};
NameFields names;

void keep_names() { keep_build_names(names.display_name, names.built_in_exe_name); }

// Every test starts from a table where each slot holds some non-null
// pointer, and gets the real table and names back afterwards.
class EntriesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_entries = system_entries;
    saved_display = display_name();
    saved_exe = built_in_exe_name();
    for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i)
      *system_entry_slot(i) = reinterpret_cast<void*>(&fake_sleep);
    system_entries.message_box = &fake_message_box;
    set_name(names.display_name, u"Display");
    set_name(names.built_in_exe_name, u"name.exe");
    keep_names();
    box_text.clear();
    box_caption.clear();
  }
  void TearDown() override {
    system_entries = saved_entries;
    set_name(names.display_name, saved_display.c_str());
    set_name(names.built_in_exe_name, saved_exe.c_str());
    keep_names();
  }
  SystemEntries saved_entries;
  std::u16string saved_display, saved_exe;
};

TEST_F(EntriesTest, SlotsFollowTableOrder) {
  void** first = system_entry_slot(0);
  EXPECT_EQ(first, reinterpret_cast<void**>(&system_entries));
  for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i) EXPECT_EQ(system_entry_slot(i), first + i);
  EXPECT_EQ(system_entry_slot(-1), nullptr);
  EXPECT_EQ(system_entry_slot(SYSTEM_ENTRY_COUNT), nullptr);
}

TEST_F(EntriesTest, CheckRequiresAllButTheOptionalEntry) {
  EXPECT_TRUE(check_system_entries());
  for (int32_t missing = 0; missing < SYSTEM_ENTRY_COUNT; ++missing) {
    void* kept = *system_entry_slot(missing);
    *system_entry_slot(missing) = nullptr;
    EXPECT_EQ(check_system_entries(), missing == OPTIONAL_ENTRY) << "entry " << missing;
    *system_entry_slot(missing) = kept;
  }
  // A present entry does not stand in for an earlier missing one, nor does
  // the skipped optional one.
  *system_entry_slot(0) = nullptr;
  if (OPTIONAL_ENTRY >= 0) *system_entry_slot(OPTIONAL_ENTRY) = nullptr;
  EXPECT_FALSE(check_system_entries());
}

TEST_F(EntriesTest, ShowMessageUsesTheStandardCaption) {
  Handle owner = reinterpret_cast<Handle>(intptr_t(0x1234));
  EXPECT_EQ(show_message(owner, u"some text", 48), 6);
  EXPECT_EQ(box_caption, u"Display (name.exe)");
  EXPECT_EQ(box_text, u"some text");
  EXPECT_EQ(box_owner, owner);
  EXPECT_EQ(box_style, 48u);
  // Process-wide texts: every call gives the same one, nothing to free.
  EXPECT_EQ(display_name(), display_name());
  EXPECT_EQ(built_in_exe_name(), built_in_exe_name());
}

// A hand-made package may fill a field to its last unit and leave no NUL:
// each name still ends with its own 66 units, not in the next field.
TEST_F(EntriesTest, FullNameFieldsEndAtTheirLastUnit) {
  for (int32_t i = 0; i < BUILD_NAME_UNITS; ++i) {
    names.display_name[i] = u'D';
    names.built_in_exe_name[i] = char16_t(u'\u0100' + i);
  }
  keep_names();
  std::u16string display(BUILD_NAME_UNITS, u'D');
  std::u16string exe;
  for (int32_t i = 0; i < BUILD_NAME_UNITS; ++i) exe += char16_t(u'\u0100' + i);
  EXPECT_EQ(display, display_name());
  EXPECT_EQ(exe, built_in_exe_name());
  show_message(nullptr, u"text", 16);
  EXPECT_EQ(display + u" (" + exe + u")", box_caption);
}

// A console program's box: its caption, then its text a line per line,
// every run of line breaks one, none at either end; no box.
TEST_F(EntriesTest, AConsoleBoxIsLinesOnStandardError) {
  const struct {
    const char16_t* text;
    const char* expected;
  } rows[] = {
      {u"one line", "Display (name.exe): one line\n"},
      {u"10 message:\r\n- a\r\n- b\r\n\r\nFirst sentence.\r\nSecond.",
       "Display (name.exe): 10 message:\n- a\n- b\nFirst sentence.\nSecond.\n"},
      {u"\r\nlone\nLF and\rCR\r\n\r\n", "Display (name.exe): lone\nLF and\nCR\n"},
  };
  console_stub = true;
  for (const auto& row : rows) {
    box_text.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(show_message(nullptr, row.text, 16), 1);
    EXPECT_EQ(row.expected, testing::internal::GetCapturedStderr());
    EXPECT_TRUE(box_text.empty());
  }
  console_stub = false;
}

TEST_F(EntriesTest, ShowMessageWithoutMessageBoxShowsNothing) {
  system_entries.message_box = nullptr;
  EXPECT_EQ(show_message(nullptr, u"text", 16), 0);
  EXPECT_TRUE(box_text.empty());
}

// A POSIX host keeps only the low eight bits of an exit code.
#if defined(_WIN32)
constexpr int MISSING_ENTRY_STATUS = MISSING_ENTRY_EXIT;
#else
constexpr int MISSING_ENTRY_STATUS = MISSING_ENTRY_EXIT & 0xFF;
#endif

TEST_F(EntriesTest, RequireShowsTheMessageAndExitsWith999) {
  EXPECT_EXIT(
      {
        system_entries.message_box = &reporting_message_box;
        system_entries.tick = nullptr;
        require_system_entries();
      },
      testing::ExitedWithCode(MISSING_ENTRY_STATUS), "box text ok");
  // The message box itself missing: nothing can be shown, the code stays.
  EXPECT_EXIT(
      {
        system_entries.message_box = nullptr;
        require_system_entries();
      },
      testing::ExitedWithCode(MISSING_ENTRY_STATUS), "");
}

TEST(ElapsedMs, DividesByTicksPerMillisecond) {
  struct Case {
    int64_t start, now, frequency, expected;
  } cases[] = {
      {0, 0, 1000000, 0},
      {1000, 6000, 1000000, 5},
      {0, 999, 1000000, 0},
      {0, 3579545 * 2, 3579545, 2000},
      // Beyond 32 bits on both sides.
      {int64_t(1) << 40, (int64_t(1) << 40) + 30000000000, 10000000, 3000000},
      // Below 1000 ticks per second the divisor would be 0: one tick per ms.
      {0, 1234, 999, 1234},
      {10, 1234, 0, 1224},
      {0, 1234, 1000, 1234},
  };
  for (const Case& c : cases)
    EXPECT_EQ(elapsed_ms(c.start, c.now, c.frequency), c.expected)
        << c.start << " " << c.now << " " << c.frequency;
}

}  // namespace
