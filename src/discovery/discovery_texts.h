// Stored texts of the runtime search: the registry layouts that Java
// runtime installers for Windows write, their value names, the places of a
// runtime below its home, the trace and the messages. The settings keys
// live with the other settings keys.
#pragma once

#include "base/stored.h"

namespace discovery_texts {

STORED_TEXT(runtimes_key, "SOFTWARE\\JavaSoft\\Java Runtime Environment");
STORED_TEXT(current_version_value, "CurrentVersion");
STORED_TEXT(library_value, "RuntimeLib");

// The keys of the same shape (a current version, one subkey per version):
// Java 9 and later's development kits and runtimes, and the classic
// development kit key, whose subkeys give the home where no library.
STORED_TEXT(modern_jdk_key, "SOFTWARE\\JavaSoft\\JDK");
STORED_TEXT(modern_jre_key, "SOFTWARE\\JavaSoft\\JRE");
STORED_TEXT(classic_jdk_key, "SOFTWARE\\JavaSoft\\Java Development Kit");
STORED_TEXT(home_value, "JavaHome");

// The vendors' own layouts, one key level a step: "*" is every subkey,
// "#" every subkey with its name as the runtime's version, "?" every
// subkey whose runtime's release file gives its version (the name where
// it has none); the last step's key holds the home value.
STORED_TEXT(adoptium_layout, "SOFTWARE\\Eclipse Adoptium\\*\\#\\*\\MSI");
STORED_TEXT(adoptopenjdk_layout, "SOFTWARE\\AdoptOpenJDK\\*\\#\\*\\MSI");
STORED_TEXT(microsoft_layout, "SOFTWARE\\Microsoft\\JDK\\#\\*\\MSI");
STORED_TEXT(zulu_layout, "SOFTWARE\\Azul Systems\\Zulu\\?");
STORED_TEXT(vendor_home_value, "Path");
STORED_TEXT(zulu_home_value, "InstallationPath");

// Windows: a runtime's library below its home, in the order tried (JDK 9
// and later, then a JDK 8's own runtime); the launcher's name in a bin
// directory; the variable of a runtime's home.
STORED_TEXT(library_server, "\\bin\\server\\jvm.dll");
STORED_TEXT(library_client, "\\bin\\client\\jvm.dll");
STORED_TEXT(library_jdk8_server, "\\jre\\bin\\server\\jvm.dll");
STORED_TEXT(library_jdk8_client, "\\jre\\bin\\client\\jvm.dll");
STORED_TEXT(release_leaf, "\\release");
STORED_TEXT(java_launcher, "\\java.exe");
STORED_TEXT(jre_suffix, "\\jre");
STORED_TEXT(variable_java_home, "JAVA_HOME");

// Where a runtime of the other bitness was found ("%S" 8-bit, "%s" UTF-16).
STORED_TEXT(place_registry, "in the registry at HKEY_LOCAL_MACHINE\\%S (%S view)");
STORED_TEXT(place_java_home, "through JAVA_HOME (%s)");
STORED_TEXT(place_search_path, "through %s on the search path");
STORED_TEXT(word_32, "32-bit");
STORED_TEXT(word_64, "64-bit");

// Linux: the runtime roots, where package managers, vendors' archives and
// the usual tools put runtimes ("~/" the home directory), and the variable
// that replaces them; the file in each runtime's home that gives its
// version, the line's key, and the library of JDK 9 and later, then of JDK 8.
STORED_TEXT(runtime_roots, "/usr/lib/jvm:/usr/java:/opt:~/.sdkman/candidates/java:~/.jdks");
STORED_TEXT(variable_runtime_roots, "HULL_JAVA_ROOTS");
STORED_TEXT(variable_home, "HOME");
STORED_TEXT(place_root, "in %s");
STORED_TEXT(release_file, "release");
STORED_TEXT(version_key, "JAVA_VERSION=");
STORED_TEXT(library_modern, "lib/server/libjvm.so");
STORED_TEXT(library_jdk8, "jre/lib/amd64/server/libjvm.so");
// The launcher found on the search path, below its home; a JDK 8 whose
// `java` lies in its jre/ has the release file one level up.
STORED_TEXT(java_below_home, "/bin/java");
STORED_TEXT(jre_leaf, "/jre");

// Trace ("%s" UTF-16, "%S" 8-bit).
STORED_TEXT(trace_private_runtime, "private jvm %s: %S");
STORED_TEXT(word_found, "found");
STORED_TEXT(word_not_found, "not found");
// The number of the source that gave the library (0: the first after the
// private runtime), and the library.
STORED_TEXT(trace_runtime_source, "runtime source %d: %s");

// A runtime passed over, a line of the no-runtime messages: its version,
// bitness, library and place ("%s" UTF-16), and why ("%S").
STORED_TEXT(seen_line, "\r\n- Java %s (%d-bit), %s: %S");
STORED_TEXT(passed_older, "older than the program needs");
STORED_TEXT(passed_newer, "newer than the program takes");
STORED_TEXT(passed_no_library, "no Java runtime there (no lib/server/libjvm.so)");
STORED_TEXT(passed_no_version, "its version is unknown (no release file with JAVA_VERSION)");
STORED_TEXT(passed_other_bitness, "of the other bitness, which this program cannot load");
// "%d": how many more than the lines listed.
STORED_TEXT(seen_more, "\r\n- and %d more");
// The range: java.min alone, or both ends ("%s" UTF-16).
STORED_TEXT(range_open, "%s or later");
STORED_TEXT(range_closed, "%s to %s");
STORED_TEXT(trace_passed_over, "runtime passed over:%s");

// Where the search looked, the lines of the no-runtime message when it saw
// no runtime at all ("%s" UTF-16, "%S" 8-bit): the private runtime's
// library, JAVA_HOME's value (or that it is not set), the search path's
// launcher; Linux the runtime roots, joined; Windows each registry key
// and its two views. A list of roots or libraries is joined by ", ", its
// last by " or ".
STORED_TEXT(searched_private, "\r\n- the program's own Java runtime, %s");
STORED_TEXT(searched_java_home, "\r\n- JAVA_HOME (%s)");
STORED_TEXT(searched_java_home_unset, "\r\n- JAVA_HOME (not set)");
STORED_TEXT(searched_path_java, "\r\n- the first java on the search path (PATH)");
STORED_TEXT(searched_roots, "\r\n- the runtime directories in %s");
STORED_TEXT(searched_path_launchers, "\r\n- every java.exe on the search path (PATH)");
STORED_TEXT(searched_registry, "\r\n- the registry at HKEY_LOCAL_MACHINE\\%S (%S and %S views)");
STORED_TEXT(list_comma, ", ");
STORED_TEXT(list_last, " or ");
// "%d": how many roots more than those named.
STORED_TEXT(roots_more, " and %d more");

// Messages, class 3: a --hull-jvm= directory with no library below it;
// "%s": the directory, then the paths tried.
STORED_TEXT(switch_home_empty,
            "31 The directory %s given by --hull-jvm= holds no Java runtime library: there is no %s.");

// Messages, class 1: no runtime. "%s": the executable's name, the range,
// then the runtimes passed over, one line each.
STORED_TEXT(no_runtime,
            "10 %s needs Java %s, and it carries no installer for one. The Java runtimes found on this "
            "computer do not fit:%s");
// "%s": the executable's name, the range, then where the search looked,
// one line each.
STORED_TEXT(no_runtime_at_all,
            "10 %s needs Java %s, and no Java runtime was found on this computer; it carries no "
            "installer for one. It looked for one in these places:%s\r\nTo use a Java runtime that is "
            "installed elsewhere, set JAVA_HOME to its home directory.");
// "%s": the range, then the runtimes passed over.
STORED_TEXT(runtime_still_missing,
            "11 The Java runtime installer has ended, but still no Java runtime of version %s is "
            "found on this computer.%s");
// "%s": the executable's name; "%S": its bitness, the runtime's, its
// own again; then the runtime's version, library and place.
// "%s": the executable, the range, the library, its version, where it was
// found, then the runtimes of the program's own bitness passed over.
STORED_TEXT(other_bitness,
            "12 %s needs a %S Java runtime of version %s, and the only one in that range found here is "
            "%S:\r\n%s (version %s),\r\nfound %s. A %S program cannot load it.%s");
// "%S": the program's own bitness; "%s": the lines of those passed over.
STORED_TEXT(own_bitness_passed, "\r\nThe %S runtimes found do not fit:%s");

}  // namespace discovery_texts
