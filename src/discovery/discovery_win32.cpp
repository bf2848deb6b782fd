// The runtimes of a Windows machine: the registry as Java runtime
// installers write it, read through the 8-bit registry entries in the view
// of the launcher's own bitness, then JAVA_HOME and the search path as the
// process was started with them (start_environment_win32.cpp).
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"
#include "discovery/runtime_home.h"

namespace {

// The predefined handle of the machine-wide registry root, sign-extended
// as the system defines it.
const Handle LOCAL_MACHINE = reinterpret_cast<Handle>(static_cast<intptr_t>(int32_t(0x80000002u)));
constexpr uint32_t KEY_READ_ACCESS = 0x20019;
constexpr uint32_t STRING_TYPE = 1;
constexpr uint32_t VALUE_BUFFER_BYTES = 16384;
constexpr uint32_t MAX_SUBKEYS = 1000;
// Key paths: the longest layout with three key names of the registry's
// limit of 255 fits.
constexpr int32_t KEY_PATH_BYTES = 1024;
constexpr int32_t WORD_BYTES = 64;

// The sources, in the order they are tried.
enum Source {
  SOURCE_CLASSIC_JRE,
  SOURCE_MODERN_JDK,
  SOURCE_MODERN_JRE,
  SOURCE_CLASSIC_JDK,
  SOURCE_ADOPTIUM,
  SOURCE_ADOPTOPENJDK,
  SOURCE_MICROSOFT,
  SOURCE_ZULU,
  SOURCE_JAVA_HOME,
  SOURCE_SEARCH_PATH,
  SOURCE_COUNT
};

// The keys of the JavaSoft shape, by source, and the vendors' layouts with
// the value naming a runtime's home.
const char* const javasoft_keys[] = {
    discovery_texts::runtimes_key.bytes,
    discovery_texts::modern_jdk_key.bytes,
    discovery_texts::modern_jre_key.bytes,
    discovery_texts::classic_jdk_key.bytes,
};
struct VendorLayout {
  const char* steps;
  const char* home_value;
};
const VendorLayout vendor_layouts[] = {
    {discovery_texts::adoptium_layout.bytes, discovery_texts::vendor_home_value.bytes},
    {discovery_texts::adoptopenjdk_layout.bytes, discovery_texts::vendor_home_value.bytes},
    {discovery_texts::microsoft_layout.bytes, discovery_texts::vendor_home_value.bytes},
    {discovery_texts::zulu_layout.bytes, discovery_texts::zulu_home_value.bytes},
};

// ---- the registry ----

Handle open_key(const char* path8, uint32_t view) {
  Handle key = nullptr;
  if (system_entries.reg_open_key_8(LOCAL_MACHINE, path8, 0, KEY_READ_ACCESS | view, &key) != 0) return nullptr;
  return key;
}

// A string value widened to UTF-16, or NULL. A value that fills the buffer
// without its NUL is cut by one byte rather than read past the buffer.
char16_t* query_string(Handle key, const char* stored_name8) {
  char name[WORD_BYTES];
  unscramble_into(name, WORD_BYTES, stored_name8);
  uint8_t data[VALUE_BUFFER_BYTES];
  uint32_t type = 0;
  uint32_t size = VALUE_BUFFER_BYTES;
  int32_t status = system_entries.reg_query_value_8(key, name, nullptr, &type, data, &size);
  if (status != 0 || type != STRING_TYPE) return nullptr;
  data[size < VALUE_BUFFER_BYTES ? size : VALUE_BUFFER_BYTES - 1] = 0;
  return widen(reinterpret_cast<char*>(data));
}

char16_t* query_key_string(const char* path8, uint32_t view, const char* stored_name8) {
  Handle key = open_key(path8, view);
  if (key == nullptr) return nullptr;
  char16_t* value = query_string(key, stored_name8);
  system_entries.reg_close_key(key);
  return value;
}

// Calls `visit` with every subkey's path and name, at most MAX_SUBKEYS, in
// the registry's order; a path that would not fit is passed over.
typedef void (*SubkeyVisitor)(void* context, const char* path8, const char* name8);
bool join_key(char* out, const char* a8, const char* b8);

void each_subkey(const char* path8, uint32_t view, SubkeyVisitor visit, void* context) {
  Handle key = open_key(path8, view);
  if (key == nullptr) return;
  char name[VALUE_BUFFER_BYTES];
  char path[KEY_PATH_BYTES];
  for (uint32_t index = 0; index < MAX_SUBKEYS; ++index) {
    uint32_t size = VALUE_BUFFER_BYTES;
    int64_t last_write = 0;
    if (system_entries.reg_enum_key_8(key, index, name, &size, nullptr, nullptr, nullptr, &last_write) != 0) break;
    name[VALUE_BUFFER_BYTES - 1] = 0;
    if (join_key(path, path8, name)) visit(context, path, name);
  }
  system_entries.reg_close_key(key);
}

// `a` + "\" + `b` into KEY_PATH_BYTES; false when it does not fit.
bool join_key(char* out, const char* a8, const char* b8) {
  int32_t n = length_8(a8), m = length_8(b8);
  if (n + 1 + m >= KEY_PATH_BYTES) return false;
  for (int32_t i = 0; i < n; ++i) out[i] = a8[i];
  out[n] = '\\';
  for (int32_t i = 0; i <= m; ++i) out[n + 1 + i] = b8[i];
  return true;
}

// The library registered under a JavaSoft version key: its library value,
// else a library below its home value.
char16_t* javasoft_library(const char* version_key8, uint32_t view) {
  Handle key = open_key(version_key8, view);
  if (key == nullptr) return nullptr;
  char16_t* result = nullptr;
  char16_t* library = query_string(key, discovery_texts::library_value.bytes);
  if (library != nullptr) {
    if (path_exists(library) && !is_directory(library)) result = copy_text(library);
    tracked_free(library, __LINE__);
  }
  if (result == nullptr) {
    char16_t* home = query_string(key, discovery_texts::home_value.bytes);
    if (home != nullptr) {
      char16_t* plain = plain_home(home);
      result = library_in_home(plain);
      tracked_free(plain, __LINE__);
      tracked_free(home, __LINE__);
    }
  }
  system_entries.reg_close_key(key);
  return result;
}

char16_t* javasoft_library_of(const char* key8, const char16_t* version16, uint32_t view) {
  if (version16 == nullptr) return nullptr;
  char* version8 = narrow(version16);
  char path[KEY_PATH_BYTES];
  char16_t* library = join_key(path, key8, version8) ? javasoft_library(path, view) : nullptr;
  tracked_free(version8, __LINE__);
  return library;
}

void offer_javasoft_version(void* context, const char* path8, const char* name8) {
  const Offer* o = static_cast<const Offer*>(context);
  char16_t* name16 = widen(name8);
  offer(*o, name16, javasoft_library(path8, o->view), Place{PLACE_REGISTRY, path8, nullptr});
  tracked_free(name16, __LINE__);
}

void each_javasoft_runtime(const char* stored_key8, const Offer& o) {
  char key[KEY_PATH_BYTES];
  unscramble_into(key, KEY_PATH_BYTES, stored_key8);
  each_subkey(key, o.view, offer_javasoft_version, const_cast<Offer*>(&o));
}

// A walk down a vendor's layout: the steps still to go, and the version
// text once a step has given it.
struct Walk {
  const Offer* offer;
  const VendorLayout* layout;
  const char* steps8;
  const char16_t* version16;
  bool version_from_release;
};

void walk_layout(const Walk& walk, const char* path8);

// The subkey that an enumerating step reached; its name is the version
// when the step says so.
void walk_subkey(void* context, const char* path8, const char* name8) {
  const Walk* at = static_cast<const Walk*>(context);
  Walk next = *at;
  next.steps8 = at->steps8 + 1;
  if (*next.steps8 == '\\') ++next.steps8;
  char16_t* name16 = nullptr;
  if (*at->steps8 != '*') {
    name16 = widen(name8);
    next.version16 = name16;
    next.version_from_release = *at->steps8 == '?';
  }
  walk_layout(next, path8);
  tracked_free(name16, __LINE__);
}

// At the last step's key, the home value names the runtime.
void offer_vendor_home(const Walk& walk, const char* path8) {
  char16_t* home = query_key_string(path8, walk.offer->view, walk.layout->home_value);
  if (home == nullptr) return;
  char16_t* plain = plain_home(home);
  tracked_free(home, __LINE__);
  char16_t* version = walk.version_from_release ? home_version(plain) : nullptr;
  offer(*walk.offer, version ? version : walk.version16, library_in_home(plain), Place{PLACE_REGISTRY, path8, nullptr});
  tracked_free(version, __LINE__);
  tracked_free(plain, __LINE__);
}

bool enumerates(char step) { return step == '*' || step == '#' || step == '?'; }

// One step after another: a named key is opened, an enumerating step
// visits every subkey.
void walk_layout(const Walk& walk, const char* path8) {
  const char* steps = walk.steps8;
  if (*steps == 0) {
    offer_vendor_home(walk, path8);
    return;
  }
  if (enumerates(*steps) && (steps[1] == 0 || steps[1] == '\\')) {
    each_subkey(path8, walk.offer->view, walk_subkey, const_cast<Walk*>(&walk));
    return;
  }
  char step[KEY_PATH_BYTES];
  int32_t n = 0;
  while (steps[n] != 0 && steps[n] != '\\' && n < KEY_PATH_BYTES - 1) {
    step[n] = steps[n];
    ++n;
  }
  step[n] = 0;
  char path[KEY_PATH_BYTES];
  if (!join_key(path, path8, step)) return;
  Walk next = walk;
  next.steps8 = steps[n] == '\\' ? steps + n + 1 : steps + n;
  walk_layout(next, path);
}

// The root is the steps up to the first that enumerates.
void each_vendor_runtime(const VendorLayout& layout, const Offer& o) {
  char steps[KEY_PATH_BYTES];
  unscramble_into(steps, KEY_PATH_BYTES, layout.steps);
  int32_t cut = 0;
  while (steps[cut] != 0 && !(steps[cut] == '\\' && enumerates(steps[cut + 1]))) ++cut;
  if (steps[cut] == 0) return;
  steps[cut] = 0;
  walk_layout(Walk{&o, &layout, steps + cut + 1, nullptr, false}, steps);
}

}  // namespace

char16_t* registry_current_version() {
  char key[KEY_PATH_BYTES];
  unscramble_into(key, KEY_PATH_BYTES, discovery_texts::runtimes_key.bytes);
  return query_key_string(key, OWN_VIEW, discovery_texts::current_version_value.bytes);
}

int32_t runtime_source_count() { return SOURCE_COUNT; }

// The JavaSoft keys name a current version; the search path's first
// java.exe is the one a command would start. A current runtime of the
// other bitness is none: its source's enumeration reports it.
char16_t* source_current_runtime(int32_t source, char16_t** library16) {
  *library16 = nullptr;
  char16_t* current = nullptr;
  char16_t* library = nullptr;
  if (source <= SOURCE_CLASSIC_JDK) {
    char key[KEY_PATH_BYTES];
    unscramble_into(key, KEY_PATH_BYTES, javasoft_keys[source]);
    current = query_key_string(key, OWN_VIEW, discovery_texts::current_version_value.bytes);
    library = javasoft_library_of(key, current, OWN_VIEW);
  } else if (source == SOURCE_SEARCH_PATH) {
    current = first_launcher_runtime(&library);
  }
  if (library != nullptr && library_bitness(library) == OTHER_BITNESS) library = nullptr;
  *library16 = library;
  return current;
}

void each_source_runtime(int32_t source, RuntimeVisitor visit, void* context) {
  if (source >= SOURCE_JAVA_HOME) {
    Offer o = {visit, context, OWN_VIEW};
    if (source == SOURCE_JAVA_HOME) {
      offer_java_home(o);
    } else {
      each_launcher_runtime(o);
    }
    return;
  }
  // The own view's runtimes may be taken; the other view's are only seen.
  const uint32_t views[] = {OWN_VIEW, OTHER_VIEW};
  for (uint32_t view : views) {
    Offer o = {visit, context, view};
    if (source <= SOURCE_CLASSIC_JDK) {
      each_javasoft_runtime(javasoft_keys[source], o);
    } else {
      each_vendor_runtime(vendor_layouts[source - SOURCE_ADOPTIUM], o);
    }
  }
}

namespace {

// A registry key of the search, in both views, as the message names it.
char16_t* registry_place(const char* key8) {
  char own[WORD_BYTES], other[WORD_BYTES];
  unscramble_into(own, WORD_BYTES, OWN_BITNESS == 64 ? discovery_texts::word_64.bytes : discovery_texts::word_32.bytes);
  unscramble_into(other, WORD_BYTES,
                  OTHER_BITNESS == 64 ? discovery_texts::word_64.bytes : discovery_texts::word_32.bytes);
  return format_stored(discovery_texts::searched_registry.bytes, key8, own, other);
}

}  // namespace

// Each key the sources read, the vendors' by the root of their layout,
// then the environment's sources.
char16_t* searched_places() {
  char16_t* text = copy_text(u"");
  char key[KEY_PATH_BYTES];
  for (const char* stored_key : javasoft_keys) {
    unscramble_into(key, KEY_PATH_BYTES, stored_key);
    text = concat_owned(text, registry_place(key));
  }
  for (const VendorLayout& layout : vendor_layouts) {
    unscramble_into(key, KEY_PATH_BYTES, layout.steps);
    int32_t cut = 0;
    while (key[cut] != 0 && !(key[cut] == '\\' && enumerates(key[cut + 1]))) ++cut;
    key[cut] = 0;
    text = concat_owned(text, registry_place(key));
  }
  return concat_owned(text, environment_places());
}

char16_t* registry_search(int64_t min_version, int64_t max_version) {
  return runtime_search(min_version, max_version);
}
