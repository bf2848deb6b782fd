#include "launch/main_manifest.h"

#include "base/memory.h"
#include "base/stored.h"
#include "discovery/version.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "format/format_texts.h"
#include "format/records.h"
#include "jvm/launcher_agent.h"
#include "jvm/module_access.h"
#include "jvm/payload_classes.h"
#include "jvm/vm_state.h"

namespace {

// Four groups of four digits: the feature is the first.
constexpr int64_t FEATURE_UNIT = 1000000000000;

void module_access(const char* settings8, const char* stored_key8, bool open) {
  char16_t* pairs = stored_setting(settings8, stored_key8, nullptr);
  if (pairs != nullptr) add_module_access(pairs, open);
  tracked_free(pairs, __LINE__);
}

}  // namespace

bool honours_native_access(const char16_t* java_version16) {
  return java_version(java_version16, 0) / FEATURE_UNIT >= FIRST_NATIVE_ACCESS;
}

char16_t* apply_main_manifest(const char* settings8, const char16_t* jar_dir16, const char16_t* app_dir16) {
  char16_t* jar = stored_setting(settings8, format_texts::key_manifest_agent.bytes, nullptr);
  if (jar != nullptr && jar_dir16 != nullptr) jar = expand_stored(jar, environment_texts::token_jar_dir.bytes, jar_dir16);
  if (jar != nullptr && app_dir16 != nullptr) jar = expand_stored(jar, environment_texts::token_app_dir.bytes, app_dir16);
  char16_t* error = jar != nullptr ? start_launcher_agent(jar) : nullptr;
  tracked_free(jar, __LINE__);
  if (error != nullptr) return error;
  module_access(settings8, format_texts::key_manifest_exports.bytes, false);
  module_access(settings8, format_texts::key_manifest_opens.bytes, true);
  char16_t* native = stored_setting(settings8, format_texts::key_manifest_native_access.bytes, nullptr);
  if (native != nullptr && main_env != nullptr) {
    char16_t* version = running_java_version(main_env);
    if (honours_native_access(version)) enable_native_access();
    tracked_free(version, __LINE__);
  }
  tracked_free(native, __LINE__);
  return nullptr;
}
