// What the main jar's manifest asks of the running VM, as java -jar does
// it before the main class loads; hullpack writes it into the settings.
#pragma once

#include <cstdint>

// java reads Enable-Native-Access from Java 22 on; before that a runtime
// ignores the attribute (and has no entry for it).
constexpr int32_t FIRST_NATIVE_ACCESS = 22;

// True when the running VM's java.version names Java 22 or later.
bool honours_native_access(const char16_t* java_version16);

// In java's order: the agent of jvm.manifest.agent (its %JARDIR% and
// %APPDIR% replaced by `jar_dir` and `app_dir`, as in the class path; NULL:
// none), then jvm.manifest.exports and
// jvm.manifest.opens, then jvm.manifest.native.access on a runtime that
// honours it. NULL, or the numbered message of an agent that failed, which
// ends the run before the rest, as under java.
char16_t* apply_main_manifest(const char* settings8, const char16_t* jar_dir16, const char16_t* app_dir16);
