#include "environment/environment.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/environment_texts.h"
#include "format/format_texts.h"
#include "format/records.h"

// `env_get` and `env_set` sit in the platform files: which entries they
// call, and in which text form, is each system's own.

const char* const removed_variables[REMOVED_VARIABLE_COUNT] = {
    environment_texts::variable_class_path.bytes,  environment_texts::variable_tool_options.bytes,
    environment_texts::variable_vm_options.bytes,  environment_texts::variable_jdk_options.bytes,
    environment_texts::variable_ibm_options.bytes, environment_texts::variable_openj9_options.bytes,
    environment_texts::variable_java_home.bytes,
};

char16_t* expand_stored(char16_t* text16, const char* stored_token8, const char16_t* value16) {
  char* token = unscramble_text(stored_token8);
  char16_t* out = expand_tokens(text16, token, value16 ? value16 : u"");
  if (out != text16) tracked_free(text16, __LINE__);
  tracked_free(token, __LINE__);
  return out;
}

char16_t* env_get_stored(const char* stored_name8) {
  char* name = unscramble_text(stored_name8);
  char16_t* value = env_get(name);
  tracked_free(name, __LINE__);
  return value;
}

int32_t env_set_stored(const char* stored_name8, const char16_t* value16) {
  char* name = unscramble_text(stored_name8);
  int32_t ok = env_set(name, value16);
  tracked_free(name, __LINE__);
  return ok;
}

namespace {

// The setting with the two directory tokens replaced.
char16_t* option_text(const char* settings8, const char* stored_key8, const char16_t* resource_dir16,
                      const char16_t* exe_dir16) {
  char16_t* text = stored_setting(settings8, stored_key8, "");
  text = expand_stored(text, environment_texts::token_resource_dir.bytes, resource_dir16);
  return expand_stored(text, environment_texts::token_exe_dir.bytes, exe_dir16);
}

bool setting_present(const char* settings8, const char* stored_key8) {
  char16_t* value = stored_setting(settings8, stored_key8, nullptr);
  tracked_free(value, __LINE__);
  return value != nullptr;
}

// Puts the run's two directories in front of the search path; the
// message when it cannot be set.
char16_t* lead_search_path(const char16_t* resource_dir16, const char16_t* exe_dir16, const char16_t* old16) {
  const char16_t separator[] = {SEARCH_PATH_SEPARATOR, 0};
  char16_t* updated = format_text("%s%s%s%s%s", resource_dir16, separator, exe_dir16, separator,
                                  old16 ? old16 : u"");
  char16_t* error = nullptr;
  if (env_set_stored(environment_texts::variable_search_path.bytes, updated)) {
    TRACE_STORED(environment_texts::trace_new_path.bytes, updated);
  } else {
    error = format_stored(environment_texts::path_failure.bytes, system_error_text());
  }
  tracked_free(updated, __LINE__);
  return error;
}

// The old search path feeds option text B; where the system looks for
// libraries along it, the run's two directories go in front of it.
void rebuild_search_path(const char* settings8, const char16_t* resource_dir16, const char16_t* exe_dir16,
                         const char16_t* app_dir16, char16_t** error, PreparedEnvironment* out) {
  char16_t* old = env_get_stored(environment_texts::variable_search_path.bytes);
  if (trace_flag) trace("PATH=%s", old ? old : u"");
  char16_t* b = option_text(settings8, format_texts::key_library_path.bytes, resource_dir16, exe_dir16);
  if (app_dir16 != nullptr) b = expand_stored(b, environment_texts::token_app_dir.bytes, app_dir16);
  out->library_path_option = expand_stored(b, environment_texts::token_old_path.bytes, old);
  TRACE_STORED(environment_texts::trace_library_path_option.bytes, out->library_path_option);
  if (RUN_DIRS_LEAD_SEARCH_PATH) *error = lead_search_path(resource_dir16, exe_dir16, old);
  tracked_free(old, __LINE__);
}

// The executable as one class path entry: a path that holds the separator
// would fall in two, so it then goes by another name of the same file.
char16_t* exe_path_entry(const char16_t* module_path16) {
  const char16_t separator[] = {SEARCH_PATH_SEPARATOR, 0};
  if (module_path16 == nullptr) return nullptr;
  if (find_16(module_path16, separator) < 0) return copy_text(module_path16);
  char16_t* alias = executable_alias(module_path16);
  if (alias != nullptr && find_16(alias, separator) < 0) return alias;
  tracked_free(alias, __LINE__);
  return copy_text(module_path16);
}

}  // namespace

void prepare_environment(const char* settings8, const char16_t* resource_dir16, const char16_t* exe_dir16,
                         const char16_t* module_path16, CarriedDirs carried, char16_t** error,
                         PreparedEnvironment* out) {
  *out = PreparedEnvironment{};
  // The first variable is read before it is removed: its value lives on
  // only inside option text A.
  if (!*error) {
    char16_t* a = option_text(settings8, format_texts::key_class_path.bytes, resource_dir16, exe_dir16);
    char16_t* self = exe_path_entry(module_path16);
    a = expand_stored(a, environment_texts::token_exe_path.bytes, self);
    tracked_free(self, __LINE__);
    if (carried.jar_dir != nullptr) a = expand_stored(a, environment_texts::token_jar_dir.bytes, carried.jar_dir);
    if (carried.app_dir != nullptr) a = expand_stored(a, environment_texts::token_app_dir.bytes, carried.app_dir);
    // The old value last, so that no token inside it is replaced.
    char16_t* first = env_get_stored(removed_variables[0]);
    out->class_path_option = expand_stored(a, environment_texts::token_environment.bytes, first);
    TRACE_STORED(environment_texts::trace_class_path_option.bytes, out->class_path_option);
    tracked_free(first, __LINE__);
  }
  for (const char* name : removed_variables) env_set_stored(name, nullptr);
  if (!*error) rebuild_search_path(settings8, resource_dir16, exe_dir16, carried.app_dir, error, out);
  if (settings8 && setting_present(settings8, format_texts::key_abort_quiet.bytes)) {
    out->abort_quiet = true;
    TRACE_STORED(environment_texts::trace_abort_quiet.bytes);
  }
  if (!*error && setting_present(settings8, format_texts::key_working_dir.bytes))
    set_current_dir(exe_dir16);
  TRACE_STORED(environment_texts::trace_current_dir.bytes, current_dir());
}
