/*
 * Converts text between the launcher's UTF-16 or 8-bit form and what the JNI takes or gives. 8-bit
 * text is widened to UTF-16 first, so one loop does the modified UTF-8 encoding. Results other
 * than the jstring are tracked blocks that the caller frees.
 */
#include "jvm/jni_text.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/text.h"

namespace {

// A size past what a block can hold asks for -1 bytes, which the allocator
// refuses with its out-of-memory exit instead of wrapping around.
int32_t block_bytes(int64_t units, int64_t bytes_per_unit, int64_t extra) {
  int64_t bytes = units * bytes_per_unit + extra;
  return bytes > INT32_MAX ? -1 : int32_t(bytes);
}

}  // namespace

char* utf16_to_modified_utf8(const char16_t* text16) {
  // Three bytes is the most one unit can need; the extra ten leave room for the terminator.
  int32_t n = length_16(text16);
  // tracked_alloc zeroes, so the text ends in place.
  uint8_t* out = static_cast<uint8_t*>(tracked_alloc(block_bytes(n, 3, 10)));
  uint8_t* p = out;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t c = text16[i];
    // Surrogates are encoded one by one, three bytes each: D83D DE00 becomes ED A0 BD ED B8 80,
    // not four-byte UTF-8. A zero unit would become C0 80.
    if (c >= 0x01 && c <= 0x7F) {
      *p++ = uint8_t(c);
    } else if (c <= 0x7FF) {
      *p++ = uint8_t(0xC0 | (c >> 6));
      *p++ = uint8_t(0x80 | (c & 0x3F));
    } else {
      *p++ = uint8_t(0xE0 | (c >> 12));
      *p++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
      *p++ = uint8_t(0x80 | (c & 0x3F));
    }
  }
  return reinterpret_cast<char*>(out);
}

char* latin1_to_modified_utf8(const char* text8) {
  char16_t* wide = widen(text8);
  char* out = utf16_to_modified_utf8(wide);
  tracked_free(wide, __LINE__);
  return out;
}

char* settings_to_modified_utf8(const char* text8) {
  if (!SETTINGS_IN_UTF8) return latin1_to_modified_utf8(text8);
  char16_t* wide = utf16_text(text8);
  char* out = utf16_to_modified_utf8(wide);
  tracked_free(wide, __LINE__);
  return out;
}

jstring new_jstring(JNIEnv* env, const char16_t* text16) {
  return env->NewString(reinterpret_cast<const jchar*>(text16), length_16(text16));
}

char16_t* text_of_jstring(JNIEnv* env, jstring s) {
  const jchar* units = env->GetStringChars(s, nullptr);
  if (units == nullptr) return nullptr;
  jsize n = env->GetStringLength(s);
  char16_t* copy = static_cast<char16_t*>(tracked_alloc(block_bytes(n, 2, 2)));
  // The allocation has already refused any n for which 2 * n would overflow; its two spare zeroed
  // bytes end the copy.
  copy_bytes(copy, units, 2 * n);
  env->ReleaseStringChars(s, units);
  return copy;
}
