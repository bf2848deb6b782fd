#include "jvm/vm_state.h"

JavaVM* java_vm;
JNIEnv* main_env;
ThreadDumpEntry thread_dump_entry;

JavaVM* withdraw_java_vm() {
  lock_vm();
  JavaVM* vm = java_vm;
  java_vm = nullptr;
  unlock_vm();
  return vm;
}
