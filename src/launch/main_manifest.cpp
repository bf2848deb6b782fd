#include "launch/main_manifest.h"

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "format/format_texts.h"
#include "format/records.h"
#include "jvm/launcher_agent.h"
#include "launch/launch_texts.h"

char16_t* manifest_vm_options(const char* settings8, int32_t feature) {
  // A runtime of unknown version gets the module options: one before 9
  // ignores options it does not know, and every later one reads them.
  bool modules = feature == 0 || feature >= FIRST_MODULE_ACCESS;
  char16_t* access = modules ? stored_setting(settings8, format_texts::key_manifest_options.bytes, nullptr) : nullptr;
  char16_t* native = feature >= FIRST_NATIVE_ACCESS
                         ? stored_setting(settings8, format_texts::key_manifest_native_access.bytes, nullptr)
                         : nullptr;
  if (native == nullptr) return access;
  char16_t* option = format_stored(launch_texts::native_access_format.bytes, native);
  tracked_free(native, __LINE__);
  if (access == nullptr) return option;
  char16_t* both = format_text("%s %s", access, option);
  tracked_free(access, __LINE__);
  tracked_free(option, __LINE__);
  return both;
}

char16_t* start_manifest_agent(const char* settings8, const char16_t* jar_dir16) {
  char16_t* jar = stored_setting(settings8, format_texts::key_manifest_agent.bytes, nullptr);
  if (jar == nullptr) return nullptr;
  if (jar_dir16 != nullptr) jar = expand_stored(jar, environment_texts::token_jar_dir.bytes, jar_dir16);
  char16_t* error = start_launcher_agent(jar);
  tracked_free(jar, __LINE__);
  return error;
}
