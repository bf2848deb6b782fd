// The runtimes of a Windows machine: the registry as Java runtime
// installers for Windows write it, read through the 8-bit registry entries.
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"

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

}  // namespace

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

char16_t* current_runtime(char16_t** library16) {
  char16_t* current = registry_current_version();
  *library16 = registry_library_of(current);
  return current;
}

// Every version subkey, at most MAX_SUBKEYS, in the registry's order.
void each_runtime(RuntimeVisitor visit, void* context) {
  Handle key = open_runtimes_key();
  if (key == nullptr) return;
  char name[VALUE_BUFFER_BYTES];
  for (uint32_t index = 0; index < MAX_SUBKEYS; ++index) {
    uint32_t size = VALUE_BUFFER_BYTES;
    int64_t last_write = 0;
    if (system_entries.reg_enum_key_8(key, index, name, &size, nullptr, nullptr, nullptr, &last_write) != 0) break;
    name[VALUE_BUFFER_BYTES - 1] = 0;
    char16_t* name16 = widen(name);
    visit(context, name16, registry_library_of(name16));
    tracked_free(name16, __LINE__);
  }
  system_entries.reg_close_key(key);
}

char16_t* registry_search(int64_t min_version, int64_t max_version) {
  return runtime_search(min_version, max_version);
}
