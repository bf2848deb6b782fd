#include "jvm/launcher_agent.h"

#include <jni.h>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "jvm/jni_text.h"
#include "jvm/jvm_texts.h"
#include "jvm/vm_state.h"

namespace {

// The method java's launcher calls; through the JNI, which no module
// boundary binds, as the package it lives in is exported to no one.
jmethodID load_agent_method(JNIEnv* env, jclass* c) {
  char* name = unscramble_text(jvm_texts::instrumentation_class.bytes);
  *c = env->FindClass(name);
  tracked_free(name, __LINE__);
  if (*c == nullptr) return nullptr;
  char* method = unscramble_text(jvm_texts::load_agent_method.bytes);
  char* signature = unscramble_text(jvm_texts::load_agent_signature.bytes);
  jmethodID m = env->GetStaticMethodID(*c, method, signature);
  tracked_free(method, __LINE__);
  tracked_free(signature, __LINE__);
  return m;
}

}  // namespace

char16_t* start_launcher_agent(const char16_t* jar16) {
  JNIEnv* env = main_env;
  if (env == nullptr) return nullptr;
  TRACE_STORED(jvm_texts::trace_agent.bytes, jar16);
  jclass c = nullptr;
  jmethodID m = load_agent_method(env, &c);
  if (m == nullptr) {
    // No java.instrument, as in a runtime linked without it: java starts
    // main without the agent.
    env->ExceptionClear();
    TRACE_STORED(jvm_texts::trace_no_instrument.bytes);
    return nullptr;
  }
  jstring path = new_jstring(env, jar16);
  env->CallStaticVoidMethod(c, m, path);
  env->DeleteLocalRef(path);
  if (!env->ExceptionCheck()) return nullptr;
  // java.instrument has printed the agent's exception; java says which
  // jar and ends the run.
  env->ExceptionClear();
  int32_t leaf = find_last_16(jar16, PATH_SEPARATOR_TEXT) + 1;
  return format_stored(jvm_texts::agent_failed.bytes, jar16 + leaf);
}
