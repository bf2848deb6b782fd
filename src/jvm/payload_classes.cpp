#include "jvm/payload_classes.h"

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/java_names.h"
#include "jvm/jni_text.h"
#include "jvm/jvm_texts.h"
#include "jvm/kept_texts.h"
#include "jvm/vm_state.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/records.h"

jobject resource_registry;

namespace {

// A stored text unscrambled the first time it is needed, then kept.
const char* kept(char** slot, const char* stored8) {
  if (*slot == nullptr) *slot = unscramble_text(stored8);
  return *slot;
}

char* loader_signature;
char* define_name;
char* define_signature;
char* constructor_signature;
char* registry_signature;
char* suffix8;
char16_t* suffix16;

const char16_t* class_suffix() {
  if (suffix16 == nullptr) suffix16 = widen(kept(&suffix8, java_names::class_suffix.bytes));
  return suffix16;
}

// Prints a pending exception on the VM's error output, which also clears
// it: the JNI allows almost no call while one is pending.
bool describe_pending(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  return true;
}

// The loader's own method defines each class, which gives it the loader's
// code source (the executable); the JNI's DefineClass would leave it none.
struct Definer {
  jobject loader;
  jmethodID define;
};

jmethodID define_method(JNIEnv* env, jobject loader) {
  jclass c = env->GetObjectClass(loader);
  if (c == nullptr) return nullptr;
  return env->GetMethodID(c, kept(&define_name, java_names::define_method.bytes),
                          kept(&define_signature, java_names::define_signature.bytes));
}

jclass find_stored_class(JNIEnv* env, const char* stored_name8) {
  char* name = unscramble_text(stored_name8);
  jclass c = env->FindClass(name);
  tracked_free(name, __LINE__);
  return c;
}

// The running VM's own version, which may not be what its release file says.
char16_t* runtime_version(JNIEnv* env) {
  jclass system = find_stored_class(env, jvm_texts::system_class.bytes);
  char* method = unscramble_text(jvm_texts::property_method.bytes);
  char* signature = unscramble_text(jvm_texts::property_signature.bytes);
  jmethodID get = system ? env->GetStaticMethodID(system, method, signature) : nullptr;
  tracked_free(method, __LINE__);
  tracked_free(signature, __LINE__);
  char* key = unscramble_text(jvm_texts::version_property.bytes);
  jobject value = get ? env->CallStaticObjectMethod(system, get, env->NewStringUTF(key)) : nullptr;
  tracked_free(key, __LINE__);
  char16_t* text = value && !env->ExceptionCheck() ? text_of_jstring(env, static_cast<jstring>(value)) : nullptr;
  env->ExceptionClear();
  return text != nullptr ? text : copy_text(u"?");
}

// A class for a newer Java is one message, without the VM's stack trace:
// the version it needs from its own header, and the runtime's.
bool thrown_is(JNIEnv* env, jthrowable thrown, const char* stored_class8) {
  jclass c = find_stored_class(env, stored_class8);
  env->ExceptionClear();
  return c != nullptr && env->IsInstanceOf(thrown, c);
}

bool version_refused(JNIEnv* env, jthrowable thrown) {
  return thrown_is(env, thrown, jvm_texts::version_error_class.bytes);
}

char16_t* too_new_message(JNIEnv* env, const char16_t* dotted16, const PayloadRecord& r, const char16_t* jvm_path16) {
  int32_t major = r.data_length >= 8 ? int32_t(r.data[6]) << 8 | r.data[7] : 0;
  char16_t* version = runtime_version(env);
  char16_t* message = format_stored(jvm_texts::class_too_new.bytes, dotted16, major - 44, major, jvm_path16, version);
  tracked_free(version, __LINE__);
  return message;
}

// The class record's name without its suffix, defined through the loader.
// NULL, or the message when the VM refused the class.
char16_t* define_class(JNIEnv* env, const Definer& definer, char16_t* name16, const PayloadRecord& r,
                       const char16_t* jvm_path16) {
  name16[length_16(name16) - length_16(class_suffix())] = 0;
  jbyteArray bytes = env->NewByteArray(r.data_length);
  env->SetByteArrayRegion(bytes, 0, r.data_length, reinterpret_cast<const jbyte*>(r.data));
  jstring name = new_jstring(env, name16);
  jobject defined = env->CallObjectMethod(definer.loader, definer.define, name, bytes);
  // Thousands of classes may come: their references go as they are used.
  env->DeleteLocalRef(defined);
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(bytes);
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) return nullptr;
  env->ExceptionClear();
  char16_t* dotted = replace_unit(name16, u'/', u'.');
  char16_t* message = nullptr;
  if (version_refused(env, thrown)) {
    message = too_new_message(env, dotted, r, jvm_path16);
  } else {
    const bool missing = thrown_is(env, thrown, jvm_texts::missing_class_error.bytes);
    env->Throw(thrown);
    describe_pending(env);
    message = missing ? format_stored(jvm_texts::class_without_supertype.bytes, dotted)
                      : format_stored(jvm_texts::class_refused.bytes, jvm_path16, dotted);
  }
  tracked_free(dotted, __LINE__);
  return message;
}

void add_resource(JNIEnv* env, const char16_t* name16, const PayloadRecord& r) {
  jbyteArray bytes = env->NewByteArray(r.data_length);
  env->SetByteArrayRegion(bytes, 0, r.data_length, reinterpret_cast<const jbyte*>(r.data));
  jstring name = new_jstring(env, name16);
  register_resource(env, resource_registry, name, bytes);
  describe_pending(env);
  TRACE_STORED(jvm_texts::trace_resource.bytes, name16, int(r.data_length));
}

// One B or b block. Its record was checked before the VM was created; one
// that does not fit is passed over here all the same.
char16_t* define_block(JNIEnv* env, const Definer& definer, const uint8_t* header, const char16_t* jvm_path16) {
  uint8_t* plain = unscramble_payload(header);
  PayloadRecord r;
  char16_t* message = nullptr;
  if (read_record(plain, block_length(header), &r)) {
    char16_t name[RECORD_NAME_UNITS];
    copy_bytes(name, r.name, 2 * (r.name_units + 1));
    if (ends_with_16(name, class_suffix())) {
      message = define_class(env, definer, name, r, jvm_path16);
    } else if (block_type(header) == BLOCK_RESOURCE) {
      add_resource(env, name, r);
    }
  }
  tracked_free(plain, __LINE__);
  return message;
}

}  // namespace

jobject get_class_loader(JNIEnv* env, const char16_t* module_path16) {
  jclass c = env->FindClass(kept_texts[KEPT_LOADER_CLASS]);
  if (c == nullptr) return nullptr;
  jmethodID m = env->GetStaticMethodID(c, kept_texts[KEPT_LOADER_METHOD],
                                       kept(&loader_signature, java_names::loader_signature.bytes));
  if (m == nullptr) return nullptr;
  return env->CallStaticObjectMethod(c, m, new_jstring(env, module_path16 ? module_path16 : u""));
}

jobject new_resource_registry(JNIEnv* env) {
  jclass c = env->FindClass(kept_texts[KEPT_REGISTRY_CLASS]);
  if (c == nullptr) return nullptr;
  jmethodID m = env->GetMethodID(c, kept_texts[KEPT_REGISTRY_CONSTRUCTOR],
                                 kept(&constructor_signature, java_names::registry_constructor_signature.bytes));
  if (m == nullptr) return nullptr;
  return env->NewObject(c, m);
}

jobject register_resource(JNIEnv* env, jobject registry, jstring name, jbyteArray bytes) {
  if (registry == nullptr) return nullptr;
  jclass c = env->GetObjectClass(registry);
  if (c == nullptr) return nullptr;
  jmethodID m = env->GetMethodID(c, kept_texts[KEPT_REGISTRY_METHOD],
                                 kept(&registry_signature, java_names::registry_method_signature.bytes));
  if (m == nullptr) return nullptr;
  return env->CallObjectMethod(registry, m, name, bytes);
}

char16_t* define_payload(const uint8_t* const* block_table, int32_t found, const char16_t* jvm_path16,
                         const char16_t* module_path16) {
  JNIEnv* env = main_env;
  if (env == nullptr) return nullptr;
  Definer definer = {get_class_loader(env, module_path16), nullptr};
  if (definer.loader != nullptr) definer.define = define_method(env, definer.loader);
  if (definer.define == nullptr) {
    describe_pending(env);
    return format_stored(jvm_texts::no_loader.bytes);
  }
  resource_registry = new_resource_registry(env);
  describe_pending(env);
  for (int32_t i = 0; i < found; ++i) {
    if (!is_class_block(block_type(block_table[i]))) continue;
    char16_t* message = define_block(env, definer, block_table[i], jvm_path16);
    if (message) return message;
  }
  return nullptr;
}

char16_t* running_java_version(JNIEnv* env) { return runtime_version(env); }
