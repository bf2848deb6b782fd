#include "jvm/entry_call.h"

#include <jni.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/java_names.h"
#include "jvm/jni_text.h"
#include "jvm/jvm_texts.h"
#include "jvm/kept_texts.h"
#include "jvm/payload_classes.h"
#include "jvm/vm_state.h"

namespace {

uint32_t HULL_STDCALL returns_at_once(void*) { return 0; }

// The fixed elements 0 to 5, then the user's arguments.
jobjectArray argument_array(JNIEnv* env, jclass element, int32_t argc, char16_t** argv, const char* settings8,
                            const char16_t* z_list16, const char16_t* module_path16,
                            const char16_t* resource_dir16) {
  jobjectArray array = env->NewObjectArray(argc + 6, element, nullptr);
  char16_t* flags = format_text("%s%s", trace_flag ? u"D" : u"", forwarded_flag ? u"V" : u"");
  char* settings = settings_to_modified_utf8(settings8 ? settings8 : "");
  env->SetObjectArrayElement(array, 0, new_jstring(env, flags));
  env->SetObjectArrayElement(array, 1, new_jstring(env, module_path16));
  env->SetObjectArrayElement(array, 2, new_jstring(env, resource_dir16));
  env->SetObjectArrayElement(array, 3, env->NewStringUTF(settings));
  env->SetObjectArrayElement(array, 4, new_jstring(env, z_list16 ? z_list16 : u""));
  env->SetObjectArrayElement(array, 5, resource_registry);
  for (int32_t i = 0; i < argc; ++i) env->SetObjectArrayElement(array, 6 + i, new_jstring(env, argv[i]));
  tracked_free(flags, __LINE__);
  tracked_free(settings, __LINE__);
  return array;
}

// The clean end: the pointer is withdrawn first, so no dump attaches to
// the VM that is going away.
void destroy_vm() {
  TRACE_STORED(jvm_texts::trace_destroying.bytes);
  JavaVM* vm = withdraw_java_vm();
  if (vm != nullptr) vm->DestroyJavaVM();
  TRACE_STORED(jvm_texts::trace_destroyed.bytes);
}

}  // namespace

char16_t* prepare_entry(int32_t argc, char16_t** argv, const char16_t* jvm_path16, const char* settings8,
                        const char16_t* z_list16, const char16_t* module_path16, const char16_t* resource_dir16,
                        EntryCall* call) {
  JNIEnv* env = main_env;
  if (env == nullptr) return format_stored(jvm_texts::entry_missing.bytes, jvm_path16);
  char* bootstrap = unscramble_text(java_names::bootstrap_class.bytes);
  char* signature = unscramble_text(java_names::entry_signature.bytes);
  jclass c = env->FindClass(bootstrap);
  jmethodID m = c ? env->GetStaticMethodID(c, kept_texts[KEPT_ENTRY_METHOD], signature) : nullptr;
  tracked_free(bootstrap, __LINE__);
  tracked_free(signature, __LINE__);
  // The array is never made without its element class.
  jclass element = m ? env->FindClass(kept_texts[KEPT_ARGUMENT_CLASS]) : nullptr;
  if (element == nullptr) return format_stored(jvm_texts::entry_missing.bytes, jvm_path16);

  *call = {c, m, argument_array(env, element, argc, argv, settings8, z_list16, module_path16, resource_dir16)};
  // Last, so that the caller's own threads come right after it.
  start_thread(returns_at_once);
  return nullptr;
}

char16_t* call_entry(const EntryCall& call, const char16_t* jvm_path16) {
  JNIEnv* env = main_env;
  TRACE_STORED(jvm_texts::trace_entry_call.bytes);
  jobject r = env->CallStaticObjectMethod(call.bootstrap, call.entry, call.arguments);
  TRACE_STORED(jvm_texts::trace_entry_returned.bytes);
  // The exception is looked at first: with one pending, the JNI forbids
  // reading the returned string, and the exception wins over it anyway.
  if (env->ExceptionOccurred() != nullptr) {
    env->ExceptionDescribe();
    return format_stored(jvm_texts::uncaught_exception.bytes, jvm_path16);
  }
  char16_t* text = r ? text_of_jstring(env, static_cast<jstring>(r)) : nullptr;
  if (text != nullptr) return text;
  destroy_vm();
  return nullptr;
}
