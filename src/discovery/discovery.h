// The runtime search: which JVM library to load. Only reads, apart from
// running the embedded installer, and runs on the main thread before any
// other thread exists. Every returned text is a new TrackedBlock.
#pragma once

#include <cstdint>

// The library path of the private runtime named by the settings, relative
// to `exe_dir`, when that path exists; NULL otherwise.
char16_t* private_runtime(const char16_t* exe_dir16, const char* settings8);
// The registered current runtime's version text, or NULL.
char16_t* registry_current_version();
// The existing library path registered for the version text, or NULL.
char16_t* registry_library_of(const char16_t* version16);
// The current runtime when it lies in [min, max], else the highest
// in-range registered runtime whose library exists; NULL when none.
char16_t* registry_search(int64_t min_version, int64_t max_version);
// The JVM library path, or NULL with `*error` set to a numbered message.
// The switch path and the private runtime come first; the installer, when
// the package carries one, is run once before giving up.
char16_t* find_jvm(const char* settings8, const char16_t* exe_dir16, const char16_t* exe_name16,
                   char16_t* jvm_path_switch16, char16_t** error);
