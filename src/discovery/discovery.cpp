#include "discovery/discovery.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "discovery/discovery_texts.h"
#include "discovery/version.h"
#include "environment/extract.h"
#include "errors/report.h"
#include "payload/payload_texts.h"
#include "payload/records.h"

namespace {

// The predefined handle of the machine-wide registry root, sign-extended
// as the system defines it.
const Handle LOCAL_MACHINE = reinterpret_cast<Handle>(static_cast<intptr_t>(int32_t(0x80000002u)));
constexpr uint32_t KEY_READ_ACCESS = 0x20019;
constexpr uint32_t STRING_TYPE = 1;
constexpr uint32_t VALUE_BUFFER_BYTES = 16384;
constexpr uint32_t MAX_SUBKEYS = 1000;

// Opens a key below the local machine's root; NULL when it cannot.
Handle open_key(const char* path8) {
  Handle key = nullptr;
  if (system_entries.reg_open_key_8(LOCAL_MACHINE, path8, 0, KEY_READ_ACCESS, &key) != 0) return nullptr;
  return key;
}

Handle open_runtimes_key() {
  char* path = unscramble_text(discovery_texts::runtimes_key.bytes);
  Handle key = open_key(path);
  tracked_free(path, __LINE__);
  return key;
}

// A string value widened to UTF-16, or NULL. A value that fills the buffer
// without its NUL is cut by one byte rather than read past the buffer.
char16_t* query_string(Handle key, const char* stored_name8) {
  char* name = unscramble_text(stored_name8);
  uint8_t data[VALUE_BUFFER_BYTES];
  uint32_t type = 0;
  uint32_t size = VALUE_BUFFER_BYTES;
  int32_t status = system_entries.reg_query_value_8(key, name, nullptr, &type, data, &size);
  tracked_free(name, __LINE__);
  if (status != 0 || type != STRING_TYPE) return nullptr;
  data[size < VALUE_BUFFER_BYTES ? size : VALUE_BUFFER_BYTES - 1] = 0;
  return widen(reinterpret_cast<char*>(data));
}

bool in_range(int64_t v, int64_t min_version, int64_t max_version) {
  return min_version <= v && v <= max_version;
}

}  // namespace

char16_t* private_runtime(const char16_t* exe_dir16, const char* settings8) {
  char16_t* relative = stored_setting(settings8, payload_texts::key_private_runtime.bytes, nullptr);
  if (relative == nullptr) return nullptr;
  char16_t* path = format_text("%s\\%s", exe_dir16, relative);
  bool exists = path_exists(path);
  if (trace_flag) {
    char* word = unscramble_text(exists ? discovery_texts::word_found.bytes : discovery_texts::word_not_found.bytes);
    TRACE_STORED(discovery_texts::trace_private_runtime.bytes, path, word);
    tracked_free(word, __LINE__);
  }
  if (exists) return path;
  tracked_free(path, __LINE__);
  return nullptr;
}

char16_t* registry_current_version() {
  Handle key = open_runtimes_key();
  if (key == nullptr) return nullptr;
  char16_t* version = query_string(key, discovery_texts::current_version_value.bytes);
  system_entries.reg_close_key(key);
  return version;
}

char16_t* registry_library_of(const char16_t* version16) {
  if (version16 == nullptr) return nullptr;
  char* format = unscramble_text(discovery_texts::version_key_format.bytes);
  char16_t* path16 = format_text(format, version16);
  char* path = narrow(path16);
  tracked_free(format, __LINE__);
  tracked_free(path16, __LINE__);
  Handle key = open_key(path);
  tracked_free(path, __LINE__);
  if (key == nullptr) return nullptr;
  char16_t* result = nullptr;
  char16_t* library = query_string(key, discovery_texts::library_value.bytes);
  if (library != nullptr) {
    if (path_exists(library)) result = copy_text(library);
    tracked_free(library, __LINE__);
  }
  system_entries.reg_close_key(key);
  return result;
}

char16_t* registry_search(int64_t min_version, int64_t max_version) {
  char16_t* current = registry_current_version();
  char16_t* library = registry_library_of(current);
  // The current runtime wins whenever it fits, whatever else is registered.
  if (library != nullptr && in_range(parse_version(current, 0), min_version, max_version)) return library;
  Handle key = open_runtimes_key();
  if (key == nullptr) return nullptr;
  char16_t* best = nullptr;
  int64_t best_version = 0;
  char name[VALUE_BUFFER_BYTES];
  for (uint32_t index = 0; index < MAX_SUBKEYS; ++index) {
    uint32_t size = VALUE_BUFFER_BYTES;
    int64_t last_write = 0;
    if (system_entries.reg_enum_key_8(key, index, name, &size, nullptr, nullptr, nullptr, &last_write) != 0) break;
    name[VALUE_BUFFER_BYTES - 1] = 0;
    char16_t* name16 = widen(name);
    int64_t version = parse_version(name16, 0);
    char16_t* candidate = registry_library_of(name16);
    tracked_free(name16, __LINE__);
    // Strictly greater: of equal versions the first enumerated wins, and a
    // version of 0 or below is never taken.
    if (candidate != nullptr && in_range(version, min_version, max_version) && version > best_version) {
      best = candidate;
      best_version = version;
    }
  }
  system_entries.reg_close_key(key);
  return best;
}

char16_t* find_jvm(const char* settings8, const char16_t* exe_dir16, const char16_t* exe_name16,
                   char16_t* jvm_path_switch16, char16_t** error) {
  *error = nullptr;
  int64_t min_version = parse_version(
      stored_setting(settings8, payload_texts::key_min_version.bytes, payload_texts::default_min_version.bytes), 0);
  int64_t max_version = parse_version(
      stored_setting(settings8, payload_texts::key_max_version.bytes, payload_texts::default_max_version.bytes),
      9999);
  // Not tested: a path that is no JVM library fails at VM creation.
  if (jvm_path_switch16 != nullptr) return jvm_path_switch16;
  char16_t* path = private_runtime(exe_dir16, settings8);
  if (path != nullptr) return path;
  path = registry_search(min_version, max_version);
  if (path != nullptr) return path;
  if (run_installer(true)) {
    path = registry_search(min_version, max_version);
    if (path != nullptr) return path;
    // The report then offers the download page, not the same installer.
    installer_path = nullptr;
    *error = format_stored(discovery_texts::runtime_still_missing.bytes);
    return nullptr;
  }
  *error = format_stored(discovery_texts::no_runtime.bytes, exe_name16);
  return nullptr;
}
