// Linux facts that portable code needs.
#pragma once

#include "base/stored.h"

constexpr char16_t PATH_SEPARATOR = u'/';
constexpr char16_t PATH_SEPARATOR_TEXT[] = u"/";
// Linux has one separator; turning '/' into '/' changes nothing.
constexpr char16_t ALTERNATE_PATH_SEPARATOR = u'/';
// File names are compared exactly: "/usr/LIB/" is not "/usr/lib/".
constexpr bool PATHS_IGNORE_CASE = false;
constexpr char16_t SEARCH_PATH_SEPARATOR = u':';
// PATH stays as the process got it: libraries are found through the VM's
// library path and the loader, never PATH, and a program lying beside the
// application (a Downloads folder) must not pass for a system command.
constexpr bool RUN_DIRS_LEAD_SEARCH_PATH = false;
constexpr char16_t FALLBACK_TEMP_DIR[] = u"/tmp";
// The bare launcher's own name, until the packager writes the package's.
// A literal, as it initializes a name field of the build constants.
#define BUILT_IN_EXE_NAME u"hull"
// Settings travel as UTF-8, the VM's encoding here: a JVM option may hold
// any character.
constexpr bool SETTINGS_IN_UTF8 = true;

// A run ends as java's ends where the VM or the application has spoken:
// an uncaught exception's trace, or the VM's own lines when it would not
// start or aborted, and then status 1 (or the VM's own abort), with no
// report of the launcher's after them; a console holds what was said.
constexpr bool ENDS_AS_JAVA = true;

#define HULL_STDCALL

namespace platform_texts {

// Why the user's cache has no directory, for the trace of the fallback:
// the variable it is taken from.
STORED_TEXT(no_cache_root, "no cache directory (neither XDG_CACHE_HOME nor HOME is an absolute path)");

// A JDK's library is <home>/lib/server/libjvm.so (9 and later) or
// <home>/jre/lib/amd64/server/libjvm.so (8): the home precedes the last
// "/lib/". For a JDK 8 that home is its jre directory, which is the
// runtime's home as the VM itself reports it.
STORED_TEXT(library_marker, "/lib/");
// "%s": the runtime's home. The library finds its own dependencies through
// its embedded search path; the directory is current while it loads all
// the same, as on Windows, so a relative dependency resolves alike.
STORED_TEXT(bin_dir_format, "%s/lib");
// The runtime's splash screen library, beside the directory of its JVM
// library (<home>/lib/server/libjvm.so: <home>/lib).
STORED_TEXT(splash_library, "libsplashscreen.so");
// HotSpot exports the thread dump undecorated.
STORED_TEXT(dump_export, "JVM_DumpAllStacks");
// Class 3: a library path with no /lib/ in it ("%s" the path).
STORED_TEXT(path_unusable,
            "30 The Java runtime library %s does not lie in a runtime's lib directory, so it cannot be "
            "used: a runtime's library is <home>/lib/server/libjvm.so.");

}  // namespace platform_texts
