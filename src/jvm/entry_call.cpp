#include "jvm/entry_call.h"

#include <jni.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/switches.h"
#include "base/text.h"
#include "base/trace.h"
#include "format/format_texts.h"
#include "format/records.h"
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

// main's own argument array: the user's arguments.
jobjectArray main_arguments(JNIEnv* env, int32_t argc, char16_t** argv) {
  char* name = unscramble_text(java_names::string_class.bytes);
  jclass string_class = env->FindClass(name);
  tracked_free(name, __LINE__);
  jobjectArray args = env->NewObjectArray(argc, string_class, nullptr);
  for (int32_t i = 0; i < argc; ++i) env->SetObjectArrayElement(args, i, new_jstring(env, argv[i]));
  return args;
}

// The entry names the main class when the launcher is to call its main.
bool is_class(JNIEnv* env, jobject r) {
  char* name = unscramble_text(java_names::class_class.bytes);
  jclass class_class = env->FindClass(name);
  tracked_free(name, __LINE__);
  return class_class != nullptr && env->IsInstanceOf(r, class_class);
}

// The end `java` makes: the main thread detaches, which hands an exception
// left pending to the thread's uncaught-exception handler (printed as java
// prints it, on standard error) and shows the application's other threads
// that main has ended; destroying the VM then waits for its other
// non-daemon threads. The pointer is withdrawn first, so no dump attaches
// to the VM that is going away. NULL, or the uncaught-exception message.
char16_t* end_as_java_does(JNIEnv* env, const char16_t* jvm_path16) {
  bool uncaught = env->ExceptionCheck();
  TRACE_STORED(jvm_texts::trace_destroying.bytes);
  JavaVM* vm = withdraw_java_vm();
  if (vm != nullptr) {
    vm->DetachCurrentThread();
    vm->DestroyJavaVM();
  }
  TRACE_STORED(jvm_texts::trace_destroyed.bytes);
  return uncaught ? format_stored(jvm_texts::uncaught_exception.bytes, jvm_path16) : nullptr;
}

// The form of main the entry chose (its mainType), as java's launcher asks
// its helper: 0, a static main(String[]), for a Java side without one; 4,
// a JavaFX application, goes through java's own JavaFX helper.
constexpr int32_t MAIN_WITHOUT_ARGUMENTS = 1;
constexpr int32_t MAIN_OF_INSTANCE = 2;
constexpr int32_t MAIN_THROUGH_JAVAFX = 4;
// java's launch mode of a class named on the class path.
constexpr jint LAUNCH_MODE_CLASS = 1;

int32_t main_type(JNIEnv* env, jclass bootstrap) {
  char* name = unscramble_text(java_names::main_type_method.bytes);
  char* signature = unscramble_text(java_names::main_type_signature.bytes);
  jmethodID m = env->GetStaticMethodID(bootstrap, name, signature);
  tracked_free(name, __LINE__);
  tracked_free(signature, __LINE__);
  if (m == nullptr) {
    env->ExceptionClear();
    return 0;
  }
  int32_t type = env->CallStaticIntMethod(bootstrap, m);
  return env->ExceptionCheck() ? 0 : type;
}

// The instance an instance main runs on, made with the class's
// constructor without arguments, as java makes it; NULL with its
// exception pending.
jobject main_instance(JNIEnv* env, jclass main_class) {
  char* name = unscramble_text(java_names::constructor_method.bytes);
  char* signature = unscramble_text(java_names::no_arguments_signature.bytes);
  jmethodID constructor = env->GetMethodID(main_class, name, signature);
  tracked_free(name, __LINE__);
  tracked_free(signature, __LINE__);
  return constructor != nullptr ? env->NewObject(main_class, constructor) : nullptr;
}

// java's JavaFX helper, told the application's class as java tells it:
// its main, which the caller then calls, hands the class to JavaFX's
// launcher. NULL with the exception pending.
jclass javafx_helper(JNIEnv* env, const char16_t* main_class16) {
  char* name = unscramble_text(java_names::fx_helper_class.bytes);
  jclass helper = env->FindClass(name);
  tracked_free(name, __LINE__);
  if (helper == nullptr) return nullptr;
  name = unscramble_text(java_names::fx_parameters_method.bytes);
  char* signature = unscramble_text(java_names::fx_parameters_signature.bytes);
  jmethodID set = env->GetStaticMethodID(helper, name, signature);
  tracked_free(name, __LINE__);
  tracked_free(signature, __LINE__);
  if (set == nullptr) return nullptr;
  env->CallStaticVoidMethod(helper, set, new_jstring(env, main_class16 ? main_class16 : u""), LAUNCH_MODE_CLASS);
  return env->ExceptionCheck() ? nullptr : helper;
}

// The main of the class the entry named, in the form it chose, called as
// java calls it, so the application's main is the thread's bottom frame. A
// class whose initializer (or constructor) throws leaves that exception
// pending, as under java.
char16_t* call_main(JNIEnv* env, const EntryCall& call, jclass main_class, const char16_t* jvm_path16) {
  const int32_t type = main_type(env, call.bootstrap);
  if ((type & MAIN_THROUGH_JAVAFX) != 0) {
    main_class = javafx_helper(env, call.main_class16);
    if (main_class == nullptr) return end_as_java_does(env, jvm_path16);
  }
  const bool with_arguments = (type & MAIN_WITHOUT_ARGUMENTS) == 0;
  jobject instance = nullptr;
  if ((type & MAIN_OF_INSTANCE) != 0 && (type & MAIN_THROUGH_JAVAFX) == 0) {
    instance = main_instance(env, main_class);
    if (instance == nullptr) return end_as_java_does(env, jvm_path16);
  }
  char* name = unscramble_text(java_names::main_method.bytes);
  char* signature = unscramble_text(with_arguments ? java_names::main_signature.bytes
                                                   : java_names::no_arguments_signature.bytes);
  jmethodID m = instance != nullptr ? env->GetMethodID(main_class, name, signature)
                                    : env->GetStaticMethodID(main_class, name, signature);
  tracked_free(name, __LINE__);
  tracked_free(signature, __LINE__);
  if (m == nullptr && !env->ExceptionCheck()) return format_stored(jvm_texts::entry_missing.bytes, jvm_path16);
  if (m != nullptr) {
    jobjectArray args = main_arguments(env, call.argc, call.argv);
    TRACE_STORED(jvm_texts::trace_main_call.bytes);
    if (instance != nullptr && with_arguments) env->CallVoidMethod(instance, m, args);
    if (instance != nullptr && !with_arguments) env->CallVoidMethod(instance, m);
    if (instance == nullptr && with_arguments) env->CallStaticVoidMethod(main_class, m, args);
    if (instance == nullptr && !with_arguments) env->CallStaticVoidMethod(main_class, m);
    TRACE_STORED(jvm_texts::trace_main_returned.bytes);
  }
  return end_as_java_does(env, jvm_path16);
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

  *call = {c, m, argument_array(env, element, argc, argv, settings8, z_list16, module_path16, resource_dir16), argc,
           argv, stored_setting(settings8 ? settings8 : "", format_texts::key_main_class.bytes, nullptr)};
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
  // looking at the result, and the exception wins over it anyway.
  if (env->ExceptionCheck() || r == nullptr) return end_as_java_does(env, jvm_path16);
  if (is_class(env, r)) return call_main(env, call, static_cast<jclass>(r), jvm_path16);
  // A returned text is reported, and the VM is left as it is.
  char16_t* text = text_of_jstring(env, static_cast<jstring>(r));
  return text ? text : end_as_java_does(env, jvm_path16);
}
