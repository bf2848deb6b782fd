#include "launch/options_file.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "launch/options_file_texts.h"

namespace {

bool blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

char16_t* refusal(int32_t line, const OptionsFile& file, const char* stored_reason8) {
  char* reason = unscramble_text(stored_reason8);
  char16_t* message = format_stored(options_file_texts::line_refused.bytes, line, file.path, reason);
  tracked_free(reason, __LINE__);
  return message;
}

// The line's UTF-8 as UTF-16, or NULL when it is no text: bytes that are
// no UTF-8, or a control character, which no option holds and which would
// end or hide it in the VM.
char16_t* line_text(const uint8_t* from, int32_t n) {
  char16_t* text = static_cast<char16_t*>(tracked_alloc((n + 1) * int32_t(sizeof(char16_t))));
  int32_t units = utf8_to_units(reinterpret_cast<const char*>(from), n, text, Utf8Policy::REFUSE);
  bool ok = units >= 0;
  for (int32_t i = 0; ok && i < units; ++i) ok = text[i] >= 0x20 || text[i] == u'\t';
  if (!ok) {
    tracked_free(text, __LINE__);
    return nullptr;
  }
  text[units] = 0;
  return text;
}

char16_t* expanded(char16_t* option16, const OptionsTokens& tokens) {
  option16 = expand_stored(option16, environment_texts::token_exe_dir.bytes, tokens.exe_dir);
  option16 = expand_stored(option16, environment_texts::token_resource_dir.bytes, tokens.resource_dir);
  if (tokens.app_dir) option16 = expand_stored(option16, environment_texts::token_app_dir.bytes, tokens.app_dir);
  return option16;
}

// One line, its blanks trimmed: added to `file` when it is an option;
// NULL, or why the VM cannot be given it.
char16_t* take_line(const uint8_t* from, int32_t n, int32_t line, const OptionsTokens& tokens, OptionsFile* file) {
  while (n > 0 && blank(from[0])) ++from, --n;
  while (n > 0 && blank(from[n - 1])) --n;
  if (n == 0 || from[0] == '#') return nullptr;
  if (n > OPTIONS_LINE_BYTES) return refusal(line, *file, options_file_texts::reason_too_long.bytes);
  char16_t* text = line_text(from, n);
  if (text == nullptr) return refusal(line, *file, options_file_texts::reason_not_utf8.bytes);
  // The VM passes over what it does not know, and an option without its
  // dash is then lost without a word.
  const char* refused = nullptr;
  if (text[0] != u'-') refused = options_file_texts::reason_no_dash.bytes;
  else if (file->count == MAX_FILE_VM_OPTIONS) refused = options_file_texts::reason_too_many.bytes;
  if (refused != nullptr) {
    tracked_free(text, __LINE__);
    return refusal(line, *file, refused);
  }
  file->options[file->count] = expanded(text, tokens);
  file->lines[file->count] = line;
  TRACE_STORED(options_file_texts::trace_option.bytes, line, file->options[file->count]);
  ++file->count;
  return nullptr;
}

bool contains(const char16_t* text16, const char16_t* part16) { return part16[0] != 0 && find_16(text16, part16) >= 0; }

// The forms the VM names `option` by: the option itself; for a -XX:
// option, in single quotes, its text after "-XX:" and its flag's name.
bool named_in(const char16_t* vm_text16, const char16_t* option16) {
  if (contains(vm_text16, option16)) return true;
  char16_t* prefix = unscramble_text16(options_file_texts::xx_prefix.bytes);
  int32_t p = length_16(prefix);
  bool xx = find_16(option16, prefix) == 0;
  tracked_free(prefix, __LINE__);
  if (!xx) return false;
  const char16_t* tail = option16 + p;
  char16_t* quoted = format_text("'%s'", tail);
  bool found = contains(vm_text16, quoted);
  tracked_free(quoted, __LINE__);
  if (found) return true;
  const char16_t* name = tail[0] == u'+' || tail[0] == u'-' ? tail + 1 : tail;
  const char16_t equals[] = {u'=', 0};
  int32_t end = find_16(name, equals);
  if (end < 0) end = length_16(name);
  char16_t* quoted_name = format_text("'%*.*s'", end, end, name);
  found = end > 0 && contains(vm_text16, quoted_name);
  tracked_free(quoted_name, __LINE__);
  return found;
}

}  // namespace

char16_t* options_file_path(const char16_t* exe_dir16, const char16_t* exe_name16) {
  char16_t* name = options_file_name(exe_name16);
  char16_t* path = format_text("%s%s%s", exe_dir16, PATH_SEPARATOR_TEXT, name);
  tracked_free(name, __LINE__);
  return path;
}

char16_t* parse_options(const uint8_t* bytes, int32_t n, bool cut, const OptionsTokens& tokens, OptionsFile* file) {
  int32_t at = 0;
  // What Notepad puts first in a UTF-8 file.
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
  for (int32_t line = 1; at < n; ++line) {
    int32_t end = at;
    while (end < n && bytes[end] != '\n') ++end;
    if (end == n && cut) return refusal(line, *file, options_file_texts::reason_file_too_long.bytes);
    char16_t* error = take_line(bytes + at, end - at, line, tokens, file);
    if (error != nullptr) return error;
    at = end + 1;
  }
  return nullptr;
}

char16_t* read_options_file(OptionsFile* file, const OptionsTokens& tokens) {
  TRACE_STORED(options_file_texts::trace_file.bytes, file->path);
  uint8_t* bytes = static_cast<uint8_t*>(tracked_alloc(OPTIONS_FILE_BYTES + 1));
  int32_t n = read_options_bytes(file->path, bytes, OPTIONS_FILE_BYTES + 1);
  char16_t* error = nullptr;
  if (n == -1) TRACE_STORED(options_file_texts::trace_none.bytes);
  else if (n < 0) error = format_stored(options_file_texts::unreadable.bytes, file->path, system_error_text());
  else error = parse_options(bytes, n > OPTIONS_FILE_BYTES ? OPTIONS_FILE_BYTES : n, n > OPTIONS_FILE_BYTES, tokens, file);
  tracked_free(bytes, __LINE__);
  return error;
}

int32_t refused_option(const OptionsFile& file, const char* vm_text8) {
  if (vm_text8 == nullptr || vm_text8[0] == 0) return -1;
  // Byte for unit: the VM's refusals quote the option's bytes, and the
  // options that matter here are ASCII.
  char16_t* text = widen(vm_text8);
  int32_t found = -1;
  for (int32_t i = 0; i < file.count && found < 0; ++i) {
    if (named_in(text, file.options[i])) found = i;
  }
  tracked_free(text, __LINE__);
  return found;
}

char* last_line(const char* vm_text8) {
  int32_t end = length_8(vm_text8);
  while (end > 0 && (vm_text8[end - 1] == '\n' || vm_text8[end - 1] == '\r' || vm_text8[end - 1] == ' ')) --end;
  int32_t start = end;
  while (start > 0 && vm_text8[start - 1] != '\n') --start;
  char* line = static_cast<char*>(tracked_alloc(end - start + 1));
  for (int32_t i = start; i < end; ++i) line[i - start] = vm_text8[i];
  line[end - start] = 0;
  return line;
}
