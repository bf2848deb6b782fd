// The Java entry call: hands the launch to the bootstrap class's entry
// method on the main thread, with the control channel serving beside it,
// then calls the main class's main as java does.
#pragma once

#include <cstdint>

// NULL after a clean end (main, or the entry, returned without an
// exception: the VM has been destroyed); otherwise the entry's text (the VM
// left as it is), or a numbered message (50 after an uncaught exception,
// printed by the thread's handler, once the VM is destroyed). The argument
// array holds the flags, `module_path`, `resource_dir`, the settings, the
// Z list, the resource registry and the user's arguments; main gets the
// user's arguments.
char16_t* run_entry(int32_t argc, char16_t** argv, const char16_t* jvm_path16, const char* settings8,
                    const char16_t* z_list16, const char16_t* module_path16, const char16_t* resource_dir16);
