// Reads the process's own arguments and applies the merged error stream.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/text.h"
#include "launch/command_line.h"
#include "launch/launch.h"

namespace {

// The arguments as the kernel keeps them, each ended by a NUL: every one,
// as Linux hands them over already split, so no tokenizer runs and an
// argument with blanks or quotes arrives as it was given. Read as names
// are (bytes that are no UTF-8 kept for the way back), so a switch's path
// still names its file; `*bytes` holds them as read, for the application's.
// The array and the texts live for the run.
char16_t** read_arguments(int32_t* count, char*** bytes) {
  *count = 0;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  int32_t capacity = 1 << 16;
  int32_t used = 0;
  char* text = static_cast<char*>(tracked_alloc(capacity + 1));
  for (;;) {
    if (fd < 0) break;
    if (used == capacity) {
      char* larger = static_cast<char*>(tracked_alloc(2 * capacity + 1));
      copy_bytes(larger, text, used);
      tracked_free(text, __LINE__);
      text = larger;
      capacity *= 2;
    }
    ssize_t n = read(fd, text + used, size_t(capacity - used));
    if (n <= 0) break;
    used += int32_t(n);
  }
  if (fd >= 0) close(fd);
  text[used] = 0;
  int32_t n = 0;
  for (int32_t at = 0; at < used; ++at) n += text[at] == 0 ? 1 : 0;
  if (used > 0 && text[used - 1] != 0) ++n;
  char16_t** tokens = static_cast<char16_t**>(tracked_alloc(int32_t(sizeof(char16_t*)) * (n + 1)));
  *bytes = static_cast<char**>(tracked_alloc(int32_t(sizeof(char*)) * (n + 1)));
  for (int32_t at = 0; at < used; at += length_8(text + at) + 1) {
    (*bytes)[*count] = text + at;
    tokens[(*count)++] = utf16_text(text + at);
  }
  tokens[*count] = nullptr;
  return tokens;
}

}  // namespace

void merge_error_stream() {
  fflush(stderr);
  dup2(fileno(stdout), fileno(stderr));
}

void run_command_line() {
  int32_t n = 0;
  char** bytes = nullptr;
  char16_t** tokens = read_arguments(&n, &bytes);
  char16_t** first;
  int32_t argc = take_switches(n, tokens, &first);
  // The application's arguments reach main as java hands them over: what
  // is no UTF-8 there becomes U+FFFD.
  for (int32_t i = int32_t(first - tokens); i < n; ++i) {
    tracked_free(tokens[i], __LINE__);
    tokens[i] = utf16_text_replacing(bytes[i]);
  }
  if (merged_error_stream_flag) merge_error_stream();
  launch(argc, first);
}
