// The stack of the thread that creates the VM and calls main: the VM sizes
// every other Java thread's stack itself, but takes that one as it finds
// it, so the launcher starts it with the size the options ask for.
#pragma once

#include <cstdint>

// The smallest stack the thread is started with. A smaller -Xss is the
// VM's to refuse (HotSpot takes 136 KiB at least), on a thread that can
// still run the refusal through the launcher's hooks, which java's 64 KiB
// cannot hold.
constexpr int64_t MIN_MAIN_STACK_BYTES = int64_t(128) << 10;

// The bytes the package's jvm.options (NULL: none) ask for: the last -Xss
// or -XX:ThreadStackSize (KiB) among them that reads as a size; 0 when
// none does, or the last says 0 (the VM's default).
int64_t asked_stack_bytes(const char16_t* options16);

// The stack the thread is to have: the asked size, at least the minimum;
// without one the VM's default for a Java thread, as java asks the
// library (JNI_GetDefaultJavaVMInitArgs); 0, the system's default, when
// the library gives none (HotSpot on Windows) or cannot be loaded.
int64_t main_stack_bytes(const char16_t* jvm_path16, const char16_t* options16);

// The VM's default stack for a Java thread, in bytes, from the library at
// `jvm_path`; 0 when it names none.
int64_t vm_default_stack_bytes(const char16_t* jvm_path16);
