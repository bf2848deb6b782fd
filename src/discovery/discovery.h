// The runtime search: which JVM library to load. Only reads, and runs on
// the main thread before any other thread exists. Every returned text is a
// new TrackedBlock.
#pragma once

#include <cstdint>

// The library path of the private runtime named by the settings, relative
// to `exe_dir`, when that path exists; NULL otherwise.
char16_t* private_runtime(const char16_t* exe_dir16, const char* settings8);

// The JVM library below a runtime image's home, in the system's layout
// (lib/server/libjvm.so, then a JDK 8's jre/lib/amd64/server/libjvm.so;
// bin\server\jvm.dll, bin\client\jvm.dll, then a JDK 8's jre\bin\...);
// NULL when none exists. The home may end in separators.
char16_t* library_below_home(const char16_t* home16);
// The paths library_below_home tries below the home, in its order, as a
// message names them ("A, B or C").
char16_t* libraries_tried_below(const char16_t* home16);
// Where the sources look, for the message of a search that found nothing
// at all: a line ("\r\n- ...") per source, and per root or registry key.
char16_t* searched_places();

// The sources of runtimes a system offers, tried in the order of their
// numbers (0 first): on Windows the registry's layouts, then JAVA_HOME and
// the search path; on Linux the runtime directories alone.
int32_t runtime_source_count();
// A source's current runtime: its version text, with its existing library
// of the launcher's own bitness in `*library16` (NULL when it has none);
// NULL when the source names no current one.
char16_t* source_current_runtime(int32_t source, char16_t** library16);
// Calls `visit` for every runtime of the source, in the source's order,
// with its version text (NULL: none), its existing library or NULL, and
// where it was found, for the message that lists what was passed over. A
// runtime of the other bitness goes to `other_bitness_runtime` with the
// same context.
typedef void (*RuntimeVisitor)(void* context, const char16_t* version16, char16_t* library16,
                               const char16_t* place16);
void each_source_runtime(int32_t source, RuntimeVisitor visit, void* context);

// The choice within one source: the current runtime when it lies in
// [min, max], else the highest in-range runtime whose library exists (of
// equal versions the first the source offers; a version of 0 or below
// never). A runtime of the other bitness is never chosen, only kept, the
// highest in range, for the message that names it.
// What a search passed over, each runtime once, its line of the
// no-runtime message; `count` goes on past the lines kept.
constexpr int32_t MAX_SEEN_LINES = 24;
struct RuntimeSeen {
  int32_t count;
  char16_t* lines[MAX_SEEN_LINES];
  char16_t* libraries[MAX_SEEN_LINES];
};
// Why a runtime was passed over.
enum PassedOver { PASSED_OLDER, PASSED_NEWER, PASSED_NO_LIBRARY, PASSED_NO_VERSION, PASSED_OTHER_BITNESS };
struct RuntimeChoice {
  int64_t min_version;
  int64_t max_version;
  RuntimeSeen* seen;  // NULL: not kept
  char16_t* library;
  int64_t version;
  // The other bitness's best: what was found, and where.
  int64_t other_version_number;
  const char16_t* other_version;
  const char16_t* other_library;
  const char16_t* other_place;
};
void begin_choice(RuntimeChoice* choice, int64_t min_version, int64_t max_version);
// True when the source's current runtime fits and is taken.
bool take_current_runtime(RuntimeChoice* choice, const char16_t* version16, char16_t* library16);
// A RuntimeVisitor over a RuntimeChoice.
void consider_runtime(void* choice, const char16_t* version16, char16_t* library16, const char16_t* place16);
// Adds a runtime passed over to the choice's seen list, once per library
// (or home), and traces it.
void passed_over(RuntimeChoice* choice, const char16_t* version16, const char16_t* library16,
                 const char16_t* place16, int32_t bitness, PassedOver why);
// A runtime that cannot be loaded into this process; the texts are copied.
void other_bitness_runtime(void* choice, const char16_t* version16, const char16_t* library16,
                           const char16_t* place16);

// The first source's choice that yields a library, sources in order;
// NULL when none does. The other bitness's best over all sources, when no
// library is found, is in `*other` (its `other_library` NULL when none).
char16_t* runtime_search_sources(int64_t min_version, int64_t max_version, RuntimeChoice* other,
                                 RuntimeSeen* seen = nullptr);
// The same without the other bitness.
char16_t* runtime_search(int64_t min_version, int64_t max_version);

// Windows: the registry as Java runtime installers write it.
// The classic runtime key's current version text, or NULL.
char16_t* registry_current_version();
// `runtime_search` over every source.
char16_t* registry_search(int64_t min_version, int64_t max_version);
// JAVA_HOME and the search path as the process was started with them:
// kept before the launcher's own code runs, since the launch removes the
// first and puts its own directories in front of the second. Tests call
// it again after changing them.
void keep_start_environment();
// A runtime path as the user meant it: a relative one taken from the
// current directory as the process started (a new text either way).
char16_t* absolute_at_start(const char16_t* path16);
// The launcher's own bitness, and the one whose libraries it cannot load.
constexpr int32_t OWN_BITNESS = sizeof(void*) == 8 ? 64 : 32;
constexpr int32_t OTHER_BITNESS = OWN_BITNESS == 64 ? 32 : 64;

// Linux: three sources. JAVA_HOME as the process started; the runtime of
// the first `java` of the start-up search path; then one runtime per
// directory under each runtime root (/usr/lib/jvm, /usr/java, /opt,
// ~/.sdkman/candidates/java, ~/.jdks, or the ':'-separated list of
// HULL_JAVA_ROOTS). Each is settable for tests; NULL gives back what the
// process was started with.
void set_runtime_roots(const char* roots8);
void set_start_search_path(const char* path8);
void set_start_java_home(const char* home8);
// The runtime of the search path's first `java`: its version, and its
// library or NULL.
char16_t* current_runtime(char16_t** library16);
// Every runtime under the roots, root by root, each in the order of names.
void each_runtime(RuntimeVisitor visit, void* context);

// What a search went by, the settings' version range, and what it found
// short of a library: the other bitness's best.
struct RuntimeSearch {
  int64_t min_version;
  int64_t max_version;
  // The range as the settings give it, for the message.
  char16_t* min_text;
  char16_t* max_text;
  RuntimeChoice other;
  RuntimeSeen seen;
  // The private runtime's library when the settings name one that is not
  // there; a switch directory with no library below it, whose search ends
  // there (no installer, no other source).
  char16_t* private_missing;
  char16_t* switch_home;
};
// The JVM library path: the switch path (a library, or a runtime's home
// with one below it), the private runtime, then the sources; NULL when
// none is found, with `*search` saying what was.
char16_t* find_jvm(const char* settings8, const char16_t* exe_dir16, char16_t* jvm_path_switch16,
                   RuntimeSearch* search);
// The sources once more over the same range, as after an installer ran.
char16_t* search_again(RuntimeSearch* search);
// The numbered message of a search that found none: for a switch
// directory the paths it holds none of; the one naming a runtime of the
// other bitness when there is one; else the no-runtime message (with where
// the search looked when it saw no runtime at all), or after an installer
// ran the still-missing one.
char16_t* no_runtime_message(const RuntimeSearch* search, const char16_t* exe_name16, bool installer_ran);
