// Stored texts of the runtime search: the classic runtime key that Java
// runtime installers for Windows write, its value names, the places of a
// Linux runtime, the trace and the two messages. The settings keys live with the other settings keys.
#pragma once

#include "base/stored.h"

namespace discovery_texts {

STORED_TEXT(runtimes_key, "SOFTWARE\\JavaSoft\\Java Runtime Environment");
STORED_TEXT(current_version_value, "CurrentVersion");
// "%s": the version text, a subkey's name.
STORED_TEXT(version_key_format, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\%s");
STORED_TEXT(library_value, "RuntimeLib");

// Linux: the runtime root, the file in each runtime's home that gives its
// version, the line's key, and the library of JDK 9 and later, then of JDK 8.
STORED_TEXT(runtime_root, "/usr/lib/jvm");
STORED_TEXT(release_file, "release");
STORED_TEXT(version_key, "JAVA_VERSION=");
STORED_TEXT(library_modern, "lib/server/libjvm.so");
STORED_TEXT(library_jdk8, "jre/lib/amd64/server/libjvm.so");
// The launcher found on the search path, below its home; a JDK 8 whose
// `java` lies in its jre/ has the release file one level up.
STORED_TEXT(java_below_home, "/bin/java");
STORED_TEXT(jre_leaf, "/jre");

// Trace ("%S" UTF-16, "%s" 8-bit).
STORED_TEXT(trace_private_runtime, "private jvm %S: %s");
STORED_TEXT(word_found, "found");
STORED_TEXT(word_not_found, "not found");

// Messages, class 1: no runtime. "%s": the executable's name.
STORED_TEXT(no_runtime,
            "10 %s found no Java runtime of a suitable version on this computer, and it carries no "
            "installer for one.");
STORED_TEXT(runtime_still_missing,
            "11 The Java runtime installer has ended, but still no Java runtime of a suitable "
            "version is registered on this computer.");

}  // namespace discovery_texts
