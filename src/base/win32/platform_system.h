// Windows facts that portable code needs.
#pragma once

#include "base/stored.h"

constexpr char16_t PATH_SEPARATOR = u'\\';
constexpr char16_t PATH_SEPARATOR_TEXT[] = u"\\";
// Windows takes '/' for '\' in paths; library paths are read with both.
constexpr char16_t ALTERNATE_PATH_SEPARATOR = u'/';
// File names are compared without case.
constexpr bool PATHS_IGNORE_CASE = true;
constexpr char16_t SEARCH_PATH_SEPARATOR = u';';
// The ResourceDir and the executable's directory head PATH: the DLL search
// of the libraries the application loads goes along it.
constexpr bool RUN_DIRS_LEAD_SEARCH_PATH = true;
constexpr char16_t FALLBACK_TEMP_DIR[] = u"C:\\temp";
// The bare launcher's own name, until the packager writes the package's.
// A literal, as it initializes a name field of the build constants.
#define BUILT_IN_EXE_NAME u"hull.exe"
// Settings are 8-bit, read as Latin-1: option texts go to the VM in the
// system's code page, which holds no more.
constexpr bool SETTINGS_IN_UTF8 = false;

// A window program has no console for java's lines: its numbered report
// (the uncaught exception's 50, the VM's 40 and 666) is the user's only
// word of how the run ended.
constexpr bool ENDS_AS_JAVA = false;

// The system entries are called with the system's own calling convention
// (on x64 the compiler ignores the word: there is only one).
#define HULL_STDCALL __stdcall

namespace platform_texts {

// Why the user's cache has no directory, for the trace of the fallback:
// the variable it is taken from.
STORED_TEXT(no_cache_root, "no cache directory (LOCALAPPDATA is not set to an absolute path)");

// The runtime's home is what precedes the last "\bin\" of the library path.
STORED_TEXT(library_marker, "\\bin\\");
// "%s": the runtime's home.
STORED_TEXT(bin_dir_format, "%s\\bin");
// The runtime's splash screen library, beside the directory of its JVM
// library (<home>\bin\server\jvm.dll: <home>\bin).
STORED_TEXT(splash_library, "splashscreen.dll");
// The thread dump export, as a JVM library of the stub's bitness names it:
// a 32-bit one exports it with its stdcall decoration, a 64-bit one plain
// (x64 has one calling convention and no decoration).
#if defined(_WIN64)
STORED_TEXT(dump_export, "JVM_DumpAllStacks");
#else
STORED_TEXT(dump_export, "_JVM_DumpAllStacks@8");
#endif
// Class 3: a library path with no \bin\ in it ("%s" the path).
STORED_TEXT(path_unusable,
            "30 The Java runtime library %s does not lie in a runtime's bin directory, so it cannot be "
            "used.");

}  // namespace platform_texts
