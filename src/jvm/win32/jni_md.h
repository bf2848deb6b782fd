/* Machine part of the JNI header for Windows, which the JDK package of the
   build machine does not carry. A 32-bit JVM library calls and is called
   with the callee popping the arguments (stdcall); on x64 there is one
   calling convention and JNICALL is empty. Either exports its entries from
   the DLL, and has a 32-bit jint and a 64-bit jlong. */
#ifndef HULL_JVM_WIN32_JNI_MD_H
#define HULL_JVM_WIN32_JNI_MD_H
/* jni.h tests this guard name to know a machine header was read. */
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#if defined(_WIN64)
#define JNICALL
#else
#define JNICALL __stdcall
#endif

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
