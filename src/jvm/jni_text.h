// Texts at the JNI boundary: the JNI's modified UTF-8 and Java strings.
#pragma once

#include <jni.h>

// A new 8-bit text: units 1-0x7F as one byte, 0 and 0x80-0x7FF as two,
// the rest as three, each surrogate on its own (never a four-byte form).
char* utf16_to_modified_utf8(const char16_t* text16);
// The settings' bytes taken as Latin-1, which is how the launcher reads
// them, in modified UTF-8 for NewStringUTF.
char* latin1_to_modified_utf8(const char* text8);
// The settings text as the system's settings are written (Latin-1 on
// Windows, UTF-8 on Linux), in modified UTF-8.
char* settings_to_modified_utf8(const char* text8);

jstring new_jstring(JNIEnv* env, const char16_t* text16);
// A new UTF-16 copy of the string's units, or NULL when they cannot be had.
char16_t* text_of_jstring(JNIEnv* env, jstring s);
