// The packaged classes and resources, defined in the VM from memory: every
// class record of a B or b block by the Java side's class loader, with the
// executable as its code source, every other record of a b block into the
// Java side's resource registry.
#pragma once

#include <jni.h>

#include <cstdint>

// The registry object, for the entry call; NULL when it could not be made.
extern jobject resource_registry;

// The loader, told the executable's path.
jobject get_class_loader(JNIEnv* env, const char16_t* module_path16);
jobject new_resource_registry(JNIEnv* env);
// The registry method's result, or NULL when nothing was called.
jobject register_resource(JNIEnv* env, jobject registry, jstring name, jbyteArray bytes);

// NULL, or a numbered message: no class loader (or one without its define
// method), or a class the VM refused (described on the VM's error output,
// its exception cleared, so no later JNI call runs with it pending). Does
// nothing without a VM.
char16_t* define_payload(const uint8_t* const* block_table, int32_t found, const char16_t* jvm_path16,
                         const char16_t* module_path16);

// The running VM's java.version ("?" when it cannot be read).
char16_t* running_java_version(JNIEnv* env);
