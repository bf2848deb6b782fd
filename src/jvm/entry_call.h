// The Java entry call: hands the launch to the bootstrap class's entry
// method on the main thread, then calls the main class's main as java
// does. The caller starts what serves beside it (the control channel)
// between the two steps.
#pragma once

#include <jni.h>

#include <cstdint>

// The bootstrap class, its entry method and the argument array, and the
// user's arguments for main.
struct EntryCall {
  jclass bootstrap;
  jmethodID entry;
  jobjectArray arguments;
  int32_t argc;
  char16_t** argv;
  char16_t* main_class16;  // the settings' main class, dotted; NULL: none
};

// The number of the report after an uncaught exception.
constexpr int32_t UNCAUGHT_NUMBER = 50;

// Finds the entry method and makes its argument array: the flags,
// `module_path`, `resource_dir`, the settings, the Z list, the resource
// registry and the user's arguments. NULL, or a numbered message when the
// class, the method or the array's element class is missing.
char16_t* prepare_entry(int32_t argc, char16_t** argv, const char16_t* jvm_path16, const char* settings8,
                        const char16_t* z_list16, const char16_t* module_path16, const char16_t* resource_dir16,
                        EntryCall* call);
// Calls the entry, then the main class's main with the user's arguments
// when the entry names it. NULL after a clean end (main, or the entry,
// returned without an exception: the VM has been destroyed); otherwise the
// entry's text (the VM left as it is), or a numbered message (50 after an
// uncaught exception, printed by the thread's handler, once the VM is
// destroyed).
char16_t* call_entry(const EntryCall& call, const char16_t* jvm_path16);
