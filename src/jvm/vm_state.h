// The one VM of the run, as VM creation leaves it for the later parts, and
// the lock that keeps a thread dump away from a VM that is being destroyed.
#pragma once

#include <jni.h>

// The library's export that prints every Java thread's stack through the
// vfprintf hook; NULL when the library lacks it.
typedef void(JNICALL* ThreadDumpEntry)(JNIEnv* env, jclass no_class);

// Written by VM creation on the main thread before any other thread of the
// launcher exists. `java_vm` is cleared, under the VM lock, before the VM
// is destroyed and once the entry call has returned.
extern JavaVM* java_vm;
extern JNIEnv* main_env;
extern ThreadDumpEntry thread_dump_entry;

// Held by a thread dump from its look at `java_vm` until it has detached,
// and by `withdraw_java_vm` while it clears the pointer.
void lock_vm();
void unlock_vm();

// Clears `java_vm` under the VM lock and returns what it held. The destroy
// path calls DestroyJavaVM on the result: a dump under way has detached by
// then, and no later dump can attach to the VM that is going away.
JavaVM* withdraw_java_vm();
