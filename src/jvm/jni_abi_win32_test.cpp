// The calling convention of the Windows JNI, pinned at compile time. On 32
// bits, calling a stdcall function through a cdecl pointer (or back)
// compiles when a cast is in the way and then corrupts the stack silently,
// so the types that jni.h gives must carry the callee-pops convention. On
// x64 there is one convention, and the pointers and the handles are 64 bits.
#include <jni.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/platform.h"

#if defined(_WIN64)
static_assert(sizeof(void*) == 8 && sizeof(uintptr_t) == 8, "the x64 build has 64-bit pointers");
static_assert(sizeof(long) == 4, "a long stays 32 bits on 64-bit Windows: never a home for a pointer");
static_assert(sizeof(Handle) == 8 && sizeof(jobject) == 8, "handles and references are pointer-sized");
static_assert(sizeof(JavaVMOption) == 16, "an option is two 64-bit pointers");
static_assert(offsetof(JavaVMInitArgs, options) == 8, "the option array follows the two jints");
static_assert(std::is_same<decltype(&JNI_CreateJavaVM), jint (*)(JavaVM**, void**, void*)>::value,
              "JNI_CreateJavaVM is a plain function");
#else
#define HULL_TEST_STDCALL __attribute__((stdcall))
#define HULL_TEST_CDECL __attribute__((cdecl))

static_assert(sizeof(void*) == 4, "the 32-bit Windows build is 32-bit");

// The exports a launcher looks up by name.
static_assert(std::is_same<decltype(&JNI_CreateJavaVM), jint(HULL_TEST_STDCALL*)(JavaVM**, void**, void*)>::value,
              "JNI_CreateJavaVM is stdcall");
static_assert(!std::is_same<decltype(&JNI_CreateJavaVM), jint(HULL_TEST_CDECL*)(JavaVM**, void**, void*)>::value,
              "a cdecl pointer is another type");

// Slots of the function tables.
static_assert(std::is_same<decltype(JNINativeInterface_::FindClass), jclass(HULL_TEST_STDCALL*)(JNIEnv*, const char*)>::value,
              "JNIEnv functions are stdcall");
static_assert(std::is_same<decltype(JNIInvokeInterface_::DestroyJavaVM), jint(HULL_TEST_STDCALL*)(JavaVM*)>::value,
              "JavaVM functions are stdcall");

// The hooks the VM calls back, as the launcher must declare them.
using exit_hook_type = void(HULL_TEST_STDCALL*)(jint);
using vfprintf_hook_type = jint(HULL_TEST_STDCALL*)(FILE*, const char*, va_list);
static_assert(!std::is_same<exit_hook_type, void(HULL_TEST_CDECL*)(jint)>::value, "hook conventions differ by type");
static_assert(std::is_same<vfprintf_hook_type, jint(JNICALL*)(FILE*, const char*, va_list)>::value, "JNICALL is stdcall");
#endif
