#include "jvm/stack_size.h"

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/tokenize.h"
#include "base/trace.h"
#include "jvm/jvm_texts.h"

namespace {

// Digits and at most one suffix, read as java's launcher reads -Xss, in
// units of `unit_shift` bits; -1 for anything else, or a size beyond 63
// bits (the VM then judges the option itself).
int64_t size_of(const char16_t* text16, int32_t unit_shift) {
  int64_t n = 0;
  int32_t i = 0;
  for (; text16[i] >= u'0' && text16[i] <= u'9'; ++i) {
    if (n > INT64_MAX / 10) return -1;
    n = n * 10 + (text16[i] - u'0');
  }
  if (i == 0) return -1;
  const char16_t suffix = text16[i] | 0x20;
  int32_t shift = text16[i] == 0    ? 0
                  : suffix == u'k' ? 10
                  : suffix == u'm' ? 20
                  : suffix == u'g' ? 30
                  : suffix == u't' ? 40
                                   : -1;
  if (shift < 0 || (text16[i] != 0 && text16[i + 1] != 0)) return -1;
  shift += unit_shift;
  return n > (INT64_MAX >> shift) ? -1 : n << shift;
}

// The size an option asks for, or -1 when it asks none.
int64_t option_size(const char16_t* option16) {
  const struct {
    const char* word;
    int32_t unit_shift;
  } words[] = {{jvm_texts::stack_option.bytes, 0}, {jvm_texts::stack_flag.bytes, 10}};
  for (const auto& w : words) {
    char16_t* word = format_stored(w.word);
    bool named = find_16(option16, word) == 0;
    int32_t length = length_16(word);
    tracked_free(word, __LINE__);
    if (named) return size_of(option16 + length, w.unit_shift);
  }
  return -1;
}

}  // namespace

int64_t asked_stack_bytes(const char16_t* options16) {
  if (options16 == nullptr) return 0;
  char16_t* text = copy_text(options16);
  char16_t* tokens[TOKEN_SLOTS];
  int32_t n = tokenize_in_place(text, tokens);
  int64_t asked = 0;
  for (int32_t i = 0; i < n; ++i) {
    int64_t size = option_size(tokens[i]);
    if (size >= 0) asked = size;
  }
  tracked_free(text, __LINE__);
  return asked;
}

int64_t main_stack_bytes(const char16_t* jvm_path16, const char16_t* options16) {
  int64_t asked = asked_stack_bytes(options16);
  int64_t bytes = asked > 0 ? (asked < MIN_MAIN_STACK_BYTES ? MIN_MAIN_STACK_BYTES : asked)
                            : vm_default_stack_bytes(jvm_path16);
  TRACE_STORED(jvm_texts::trace_main_stack.bytes, int32_t((bytes >> 10) < INT32_MAX ? bytes >> 10 : INT32_MAX));
  return bytes;
}
