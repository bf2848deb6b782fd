#include "jvm/module_access.h"

#include <jni.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/jni_text.h"
#include "jvm/jvm_texts.h"
#include "jvm/vm_state.h"

namespace {

// Each lookup waits on the last: none is made with an exception pending.
jclass find_class(JNIEnv* env, const char* stored_name8) {
  if (env->ExceptionCheck()) return nullptr;
  char* name = unscramble_text(stored_name8);
  jclass c = env->FindClass(name);
  tracked_free(name, __LINE__);
  return c;
}

jmethodID method_of(JNIEnv* env, jclass c, const char* stored_name8, const char* stored_signature8, bool is_static) {
  if (c == nullptr || env->ExceptionCheck()) return nullptr;
  char* name = unscramble_text(stored_name8);
  char* signature = unscramble_text(stored_signature8);
  jmethodID m = is_static ? env->GetStaticMethodID(c, name, signature) : env->GetMethodID(c, name, signature);
  tracked_free(name, __LINE__);
  tracked_free(signature, __LINE__);
  return m;
}

// The boot layer and the methods the pairs need; `modules` NULL when the
// runtime has no module system (or lacks one of them).
struct Access {
  jobject layer;
  jmethodID find, or_else, packages, contains, add;
  jclass modules;
};

Access access_of(JNIEnv* env, bool open) {
  Access a{};
  jclass layer = find_class(env, jvm_texts::layer_class.bytes);
  jmethodID boot = method_of(env, layer, jvm_texts::layer_boot.bytes, jvm_texts::layer_boot_signature.bytes, true);
  a.find = method_of(env, layer, jvm_texts::layer_find.bytes, jvm_texts::layer_find_signature.bytes, false);
  jclass optional = a.find ? find_class(env, jvm_texts::optional_class.bytes) : nullptr;
  a.or_else =
      method_of(env, optional, jvm_texts::optional_or_else.bytes, jvm_texts::optional_or_else_signature.bytes, false);
  jclass module = a.or_else ? find_class(env, jvm_texts::module_class.bytes) : nullptr;
  a.packages =
      method_of(env, module, jvm_texts::module_packages.bytes, jvm_texts::module_packages_signature.bytes, false);
  jclass set = a.packages ? find_class(env, jvm_texts::set_class.bytes) : nullptr;
  a.contains = method_of(env, set, jvm_texts::set_contains.bytes, jvm_texts::set_contains_signature.bytes, false);
  jclass modules = a.contains ? find_class(env, jvm_texts::modules_class.bytes) : nullptr;
  a.add = method_of(env, modules, open ? jvm_texts::modules_add_opens.bytes : jvm_texts::modules_add_exports.bytes,
                    jvm_texts::modules_add_signature.bytes, true);
  a.layer = a.add && boot ? env->CallStaticObjectMethod(layer, boot) : nullptr;
  if (env->ExceptionCheck() || a.layer == nullptr) {
    env->ExceptionClear();
    return Access{};
  }
  a.modules = modules;
  return a;
}

// One pair, as java's launcher takes it: the module of the boot layer,
// when it holds the package.
void add_pair(JNIEnv* env, const Access& a, const char16_t* module16, const char16_t* package16, bool open) {
  jstring module_name = new_jstring(env, module16);
  jstring package_name = new_jstring(env, package16);
  jobject found = env->CallObjectMethod(a.layer, a.find, module_name);
  jobject none = nullptr;
  jobject module = found && !env->ExceptionCheck() ? env->CallObjectMethod(found, a.or_else, none) : nullptr;
  jobject packages = module && !env->ExceptionCheck() ? env->CallObjectMethod(module, a.packages) : nullptr;
  bool holds = packages && !env->ExceptionCheck() && env->CallBooleanMethod(packages, a.contains, package_name);
  if (holds && !env->ExceptionCheck()) {
    TRACE_STORED(jvm_texts::trace_module_access.bytes, open ? u"open" : u"export", module16, package16);
    env->CallStaticVoidMethod(a.modules, a.add, module, package_name);
  }
  env->ExceptionClear();
  // A main thread with no Java frame keeps its local references: a long
  // list of pairs would pile them up.
  jobject made[] = {module_name, package_name, found, module, packages};
  for (jobject o : made)
    if (o != nullptr) env->DeleteLocalRef(o);
}

}  // namespace

void add_module_access(const char16_t* pairs16, bool open) {
  JNIEnv* env = main_env;
  if (env == nullptr || pairs16 == nullptr) return;
  Access a = access_of(env, open);
  if (a.modules == nullptr) return;
  // hullpack wrote the pairs: one blank between them, one '/' in each.
  char16_t* pairs = copy_text(pairs16);
  for (char16_t* at = pairs; *at != 0;) {
    char16_t* end = at;
    while (*end != 0 && *end != u' ') ++end;
    const bool last = *end == 0;
    *end = 0;
    char16_t* slash = at;
    while (*slash != 0 && *slash != u'/') ++slash;
    if (*slash == u'/' && slash != at && slash[1] != 0) {
      *slash = 0;
      add_pair(env, a, at, slash + 1, open);
    }
    if (last) break;
    at = end + 1;
  }
  tracked_free(pairs, __LINE__);
}

void enable_native_access() {
  JNIEnv* env = main_env;
  if (env == nullptr) return;
  jclass modules = find_class(env, jvm_texts::modules_class.bytes);
  jmethodID enable = method_of(env, modules, jvm_texts::modules_native_access.bytes,
                               jvm_texts::modules_native_access_signature.bytes, true);
  if (enable != nullptr) {
    TRACE_STORED(jvm_texts::trace_native_access.bytes);
    env->CallStaticVoidMethod(modules, enable);
  }
  env->ExceptionClear();
}
