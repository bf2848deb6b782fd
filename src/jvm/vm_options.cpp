#include "jvm/vm_options.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/syscalls.h"
#include "base/text.h"

namespace {

bool representable(const char16_t* text16) {
  bool lossy = false;
  tracked_free(code_page_text(text16, &lossy), __LINE__);
  return !lossy;
}

// The element with its longest existing leading part in short form, or a
// copy of it when no such form can be written in the code page.
char16_t* representable_element(const char16_t* element16) {
  if (representable(element16)) return copy_text(element16);
  for (int32_t cut = length_16(element16); cut > 0; --cut) {
    if (element16[cut] != 0 && element16[cut] != PATH_SEPARATOR) continue;
    char16_t* head = format_text("%*.*s", cut, cut, element16);
    char16_t* shorter = short_path(head);
    tracked_free(head, __LINE__);
    if (shorter == nullptr) continue;
    char16_t* joined = format_text("%s%s", shorter, element16 + cut);
    tracked_free(shorter, __LINE__);
    if (representable(joined)) return joined;
    tracked_free(joined, __LINE__);
  }
  return copy_text(element16);
}

// Appends `text[from, to)` made representable to `*out`.
void append_element(char16_t** out, const char16_t* text16, int32_t from, int32_t to) {
  char16_t* element = format_text("%*.*s", to - from, to - from, text16 + from);
  char16_t* fixed = representable_element(element);
  char16_t* joined = format_text("%s%s", *out, fixed);
  tracked_free(element, __LINE__);
  tracked_free(fixed, __LINE__);
  tracked_free(*out, __LINE__);
  *out = joined;
}

}  // namespace

char* vm_option_text(const char16_t* option16) {
  bool lossy = false;
  char* direct = code_page_text(option16, &lossy);
  if (!lossy) return direct;
  tracked_free(direct, __LINE__);
  const char16_t equals[] = {u'=', 0};
  int32_t start = find_16(option16, equals) + 1;  // 0 when the option has no '='
  char16_t* rebuilt = format_text("%*.*s", start, start, option16);
  const char16_t separator[] = {SEARCH_PATH_SEPARATOR, 0};
  int32_t length = length_16(option16);
  for (int32_t from = start;;) {
    int32_t at = find_16(option16, separator, from);
    int32_t to = at < 0 ? length : at;
    append_element(&rebuilt, option16, from, to);
    if (at < 0) break;
    char16_t* joined = format_text("%s%s", rebuilt, separator);
    tracked_free(rebuilt, __LINE__);
    rebuilt = joined;
    from = at + 1;
  }
  char* out = code_page_text(rebuilt, &lossy);
  tracked_free(rebuilt, __LINE__);
  return out;
}
