// The JNI types as the launcher and a JVM library must share them: a size
// that differs moves every later argument and field.
#include <jni.h>

#include <cstddef>

static_assert(sizeof(jint) == 4, "jint is 32 bits");
static_assert(sizeof(jlong) == 8, "jlong is 64 bits");
static_assert(sizeof(jbyte) == 1 && sizeof(jchar) == 2 && sizeof(jboolean) == 1, "small JNI types");
static_assert(sizeof(jchar) == sizeof(char16_t), "Java text units are UTF-16 units");
// The Invocation API structures the launcher fills for VM creation.
static_assert(offsetof(JavaVMInitArgs, version) == 0, "init args: version first");
static_assert(offsetof(JavaVMInitArgs, nOptions) == sizeof(jint), "init args: option count second");
static_assert(sizeof(JavaVMOption) == 2 * sizeof(void*), "an option is a text and a pointer");
static_assert(JNI_VERSION_1_2 == 0x10002, "the version the launcher asks for");
// The function tables are plain arrays of pointers; a slot's place is its
// index in the JNI, which the stand-in library's trap reports.
static_assert(offsetof(JNINativeInterface_, GetVersion) == 4 * sizeof(void*), "four reserved slots");
static_assert(offsetof(JNINativeInterface_, FindClass) == 6 * sizeof(void*), "FindClass slot");
static_assert(offsetof(JNINativeInterface_, NewObjectArray) == 172 * sizeof(void*), "NewObjectArray slot");
static_assert(offsetof(JNIInvokeInterface_, DestroyJavaVM) == 3 * sizeof(void*), "DestroyJavaVM slot");
static_assert(offsetof(JNIInvokeInterface_, GetEnv) == 6 * sizeof(void*), "GetEnv slot");
