// The launcher's tokenizer: its own command line, the extra JVM options
// and the control channel's requests are all split by these rules.
#include "base/tokenize.h"

#include "base/memory.h"
#include "base/text.h"

namespace {

// At most `most` tokens into `slots`, which has room for one more.
int32_t split(char16_t* text16, char16_t** slots, int32_t most) {
  char16_t* p = text16;
  int32_t count = 0;
  while (*p != 0 && count < most) {
    while (*p == u' ') ++p;
    if (*p == 0) break;
    slots[count++] = p;
    char16_t* out = p;
    bool in_quotes = false;
    while (*p != 0) {
      if (*p == u' ' && !in_quotes) {
        ++p;
        break;
      }
      if (*p == u'\\' && p[1] == u'"') {
        *out++ = u'"';
        p += 2;
      } else if (*p == u'"') {
        in_quotes = !in_quotes;
        ++p;
      } else {
        *out++ = *p++;
      }
    }
    // The write position never passes the read position, so this NUL never
    // lands on a unit still to be read.
    *out = 0;
  }
  slots[count] = nullptr;
  return count;
}

}  // namespace

int32_t tokenize(const char16_t* text16, char16_t** slots) { return tokenize_in_place(copy_text(text16), slots); }

int32_t tokenize_in_place(char16_t* text16, char16_t** slots) { return split(text16, slots, MAX_TOKENS); }

char16_t** tokenize_all(const char16_t* text16, int32_t* count) {
  char16_t* text = copy_text(text16);
  // A token takes a unit and a blank after it, save the last.
  int32_t most = length_16(text) / 2 + 1;
  char16_t** slots = static_cast<char16_t**>(tracked_alloc(int32_t(sizeof(char16_t*)) * (most + 1)));
  *count = split(text, slots, most);
  return slots;
}
