// The runtime search: which JVM library to load. Only reads, apart from
// running the embedded installer, and runs on the main thread before any
// other thread exists. Every returned text is a new TrackedBlock.
#pragma once

#include <cstdint>

// The library path of the private runtime named by the settings, relative
// to `exe_dir`, when that path exists; NULL otherwise.
char16_t* private_runtime(const char16_t* exe_dir16, const char* settings8);

// The runtimes a system offers, one source per system: the registry on
// Windows, the runtime directories on Linux.
//
// The current runtime's version text, with its existing library in
// `*library16` (NULL when it has none); NULL when there is no current one.
char16_t* current_runtime(char16_t** library16);
// Calls `visit` for every runtime of the source, in the source's order,
// with its version text and its existing library or NULL.
typedef void (*RuntimeVisitor)(void* context, const char16_t* version16, char16_t* library16);
void each_runtime(RuntimeVisitor visit, void* context);

// The current runtime when it lies in [min, max], else the highest
// in-range runtime whose library exists (of equal versions the first the
// source offers); NULL when none.
char16_t* runtime_search(int64_t min_version, int64_t max_version);

// Windows: the registry as Java runtime installers write it.
// The registered current runtime's version text, or NULL.
char16_t* registry_current_version();
// The existing library path registered for the version text, or NULL.
char16_t* registry_library_of(const char16_t* version16);
// `runtime_search` over the registry.
char16_t* registry_search(int64_t min_version, int64_t max_version);

// Linux: one runtime per directory under the runtime root, and the current
// one is where the `java` of the start-up search path leads. Both are
// settable for tests; NULL gives back the system's (/usr/lib/jvm, and the
// search path the process was started with).
void set_runtime_root(const char* root8);
void set_start_search_path(const char* path8);
// The JVM library path, or NULL with `*error` set to a numbered message.
// The switch path and the private runtime come first; the installer, when
// the package carries one, is run once before giving up.
char16_t* find_jvm(const char* settings8, const char16_t* exe_dir16, const char16_t* exe_name16,
                   char16_t* jvm_path_switch16, char16_t** error);
