// The calling convention of the 32-bit Windows JNI, pinned at compile time.
// Calling a stdcall function through a cdecl pointer (or back) compiles when
// a cast is in the way and then corrupts the stack silently, so the types
// that jni.h gives must carry the callee-pops convention.
#include <jni.h>

#include <cstdarg>
#include <type_traits>

#define HULL_TEST_STDCALL __attribute__((stdcall))
#define HULL_TEST_CDECL __attribute__((cdecl))

static_assert(sizeof(void*) == 4, "the Windows build is 32-bit");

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
