#include "launch/shutdown.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/entries.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "launch/command_line.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"
#include "launch/shutdown_texts.h"

namespace {

std::u16string plain_word(const char* stored) {
  char* plain = unscramble_text(stored);
  return std::u16string(plain, plain + length_8(plain));
}

std::vector<std::u16string> tokens_of(const char16_t* line) {
  char16_t* slots[TOKEN_SLOTS];
  int32_t n = tokenize(line, slots);
  return std::vector<std::u16string>(slots, slots + n);
}

// The copy reads its own command line with the launcher's tokenizer: the
// program, the cleanup switch first, then exactly three tokens after it:
// the directory, the name, its identity (the trace on or off alike).
TEST(CleanupCommandLine, TokenizesIntoTheCopysSwitches) {
  const char16_t* program = u"C:\\Program Files\\My App\\App.exe";
  const char16_t* dir = u"C:\\Users\\A B\\AppData\\Local\\HullRuns\\r12-345";
  std::u16string cleanup = plain_word(launch_texts::switch_cleanup.bytes);
  for (uint8_t on : {0, 1}) {
    trace_flag = on;
    std::vector<std::u16string> expected = {program, cleanup, dir, u"r12-345", u"0000000000000801-00000000000a1b2c"};
    EXPECT_EQ(tokens_of(cleanup_command_line(program, dir, u"r12-345", u"0000000000000801-00000000000a1b2c")), expected) << int(on);
  }
  trace_flag = 0;
}

int32_t call_hook(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = vfprintf_hook(nullptr, format, args);
  va_end(args);
  return n;
}

std::string temp_file(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + name + std::to_string(GetCurrentProcessId());
}

std::string read_all(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  fclose(f);
  return s;
}

// Texts at, below and well past the 16384-byte stack buffer come out whole.
// The dump row's format adds 6 bytes to the text and the output row's 2:
// the rows at the buffer less 6 and less 2 format to exactly its length,
// where the formatter has no room left for its NUL.
const size_t hook_lengths[] = {0,
                               10,
                               HOOK_BUFFER_BYTES - 6,
                               HOOK_BUFFER_BYTES - 2,
                               HOOK_BUFFER_BYTES - 1,
                               HOOK_BUFFER_BYTES,
                               70000};

std::string long_text(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

TEST(VfprintfHook, WritesEveryByteIntoTheDumpFile) {
  std::string path = temp_file("hull_hook_dump_");
  for (size_t n : hook_lengths) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    dump_output_handle = f;
    std::string text = long_text(n);
    std::string expected = "<" + text + "|-7|x>";
    EXPECT_EQ(call_hook("<%s|%d|%c>", text.c_str(), -7, 'x'), int32_t(expected.size()));
    dump_output_handle = HULL_INVALID_HANDLE;
    CloseHandle(f);
    EXPECT_EQ(read_all(path), expected) << n;
  }
  DeleteFileA(path.c_str());
}

TEST(VfprintfHook, WritesEveryByteToStandardOutput) {
  std::string path = temp_file("hull_hook_out_");
  for (size_t n : hook_lengths) {
    fflush(stdout);
    int saved = _dup(1);
    int file = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    ASSERT_GE(file, 0);
    _dup2(file, 1);
    std::string text = long_text(n);
    int32_t written = call_hook("[%s]", text.c_str());
    fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
    _close(file);
    EXPECT_EQ(written, int32_t(n + 2));
    EXPECT_EQ(read_all(path), "[" + text + "]") << n;
  }
  DeleteFileA(path.c_str());
}

TEST(ExitHookDeathTest, EndsWithTheVmsExitCode) {
  EXPECT_EXIT(exit_hook(3), testing::ExitedWithCode(3), "");
}

// Reports on the error stream, which the death test reads; any box in a
// case that must show none ends the child with a code of its own.
int32_t HULL_STDCALL checking_box(Handle owner, const char16_t* text, const char16_t*, uint32_t style) {
  char16_t* expected = unscramble_text16(shutdown_texts::abort_message.bytes);
  bool ok = owner == nullptr && style == 16 && equals_16(text, expected);
  fprintf(stderr, ok ? "abort box ok\n" : "abort box wrong\n");
  fflush(stderr);
  return 1;
}

int32_t HULL_STDCALL forbidden_box(Handle, const char16_t*, const char16_t*, uint32_t) {
  _exit(55);
}

TEST(AbortHookDeathTest, ShowsTheBoxUnlessTheRunIsQuiet) {
  SystemEntries saved = system_entries;
  system_entries.message_box = &checking_box;
  EXPECT_EXIT(abort_hook(), testing::ExitedWithCode(ABORT_EXIT), "abort box ok");
  system_entries.message_box = &forbidden_box;
  struct Case {
    uint8_t quiet, abort_quiet;
  } quiet_cases[] = {{1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : quiet_cases) {
    EXPECT_EXIT(
        {
          quiet_flag = c.quiet;
          abort_quiet_flag = c.abort_quiet;
          abort_hook();
        },
        testing::ExitedWithCode(ABORT_EXIT), "")
        << int(c.quiet) << int(c.abort_quiet);
  }
  system_entries = saved;
}

std::string plain_8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

// A real box, under a display: the watcher finds it by the launcher's
// caption, reads it and presses OK; only then does the process end, with
// 666. The watcher starts inside the child, which alone shows the box.
TEST(AbortBox, IsARealErrorBoxShownBeforeTheExit) {
  // Named without a process id: the child must write where the parent reads.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string seen = std::string(temp) + "hull_abort_box.txt";
  DeleteFileA(seen.c_str());
  EXPECT_EXIT(
      {
        std::u16string own = module_path(nullptr);
        std::u16string caption = std::u16string(display_name()) + u" (" + built_in_exe_name() + u")";
        std::u16string watch = u"\"" + own.substr(0, own.rfind(u'\\')) + u"\\boxwatch.exe\" \"" + caption +
                               u"\" \"" + std::u16string(seen.begin(), seen.end()) + u"\"";
        if (start_process(watch.c_str()) == nullptr) _exit(56);
        abort_hook();
      },
      testing::ExitedWithCode(ABORT_EXIT), "");
  std::string message = plain_8(unscramble_text16(shutdown_texts::abort_message.bytes));
  std::string got;
  for (int i = 0; i < 200 && (got = read_all(seen)).empty(); ++i) Sleep(50);
  EXPECT_EQ("icon=error\nbuttons=ok\ntext=" + message, got);
  DeleteFileA(seen.c_str());
}

}  // namespace
