// Reads the process's own arguments and applies the merged error stream.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/text.h"
#include "launch/command_line.h"
#include "launch/launch.h"

namespace {

// Lives for the run: the user arguments handed to the launch point into it.
char16_t* command_tokens[TOKEN_SLOTS];

// The arguments as the kernel keeps them, each ended by a NUL. Linux hands
// them over already split, so no tokenizer runs: an argument with blanks
// or quotes arrives as it was given. Beyond the slots the rest is cut, as
// the tokenizer cuts a long command line on Windows.
int32_t read_arguments() {
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int32_t capacity = 1 << 16;
  int32_t used = 0;
  char* bytes = static_cast<char*>(tracked_alloc(capacity + 1));
  for (;;) {
    if (used == capacity) {
      char* larger = static_cast<char*>(tracked_alloc(2 * capacity + 1));
      copy_bytes(larger, bytes, used);
      tracked_free(bytes, __LINE__);
      bytes = larger;
      capacity *= 2;
    }
    ssize_t n = read(fd, bytes + used, size_t(capacity - used));
    if (n <= 0) break;
    used += int32_t(n);
  }
  close(fd);
  bytes[used] = 0;
  int32_t count = 0;
  for (int32_t at = 0; at < used && count < MAX_TOKENS; at += length_8(bytes + at) + 1)
    command_tokens[count++] = utf16_text(bytes + at);
  tracked_free(bytes, __LINE__);
  return count;
}

}  // namespace

void merge_error_stream() {
  fflush(stderr);
  dup2(fileno(stdout), fileno(stderr));
}

void run_command_line() {
  int32_t n = read_arguments();
  char16_t** first;
  int32_t argc = take_switches(n, command_tokens, &first);
  if (merged_error_stream_flag) merge_error_stream();
  launch(argc, first);
}
