// How the jars of a package travel: each jar whole, byte for byte, as a
// C block of its own under its file name, and the Java runtime side beside
// them as hull-boot.jar. The launcher makes them files of one entry of the
// user's cache, whose name is a hash of their content, and the class path
// names them there in the order `java -cp` reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/settings_keys.h"
#include "inputs.h"
#include "jars.h"

namespace hullpack {

// The settings key that names the cache entry, and the class path token
// the launcher replaces with the entry's directory.
constexpr const char* JARS_ENTRY_KEY = settings_keys::jars_entry;
constexpr const char* JAR_DIR_TOKEN = setting_tokens::jar_dir;
// The record the launcher writes last into an entry; no carried file takes
// its name.
constexpr const char* ENTRY_RECORD_NAME = cache_names::record;
// A jar's file name in the entry, in UTF-16 units: the entry lies below the
// user's local application data on Windows (about 60 units), in a
// directory of 40 (the hash), and Windows opens plain paths of at most 259.
constexpr int32_t CARRIED_NAME_UNITS = 120;

// One file of the entry: a jar read from `path`, or bytes made here (the
// Java side, the --classes directory as a jar).
struct CarriedFile {
  std::string name;  // UTF-8, no separator
  std::string path;  // empty: `bytes`
  std::string bytes;
  int64_t size = 0;
  FileId id = {};  // a jar's, which the write must find at `path` again
  // A jar of the carried application directory: `name` is its path there,
  // and it travels with the directory, not as a file of this entry.
  bool in_app_dir = false;
};

struct CarriedJars {
  std::vector<CarriedFile> files;  // in class path order, the Java side last
  std::string entry;               // "sha256-" and 32 hex digits of the content's hash
};

// The files of the entry: `classes_jar` first when not empty (the
// --classes directory, as a jar), then each jar of `jars` in class path
// order, then the built-in Java side when `with_java_side`. Two jars of one
// file name (as Windows compares names) get "-2", "-3", ... before ".jar".
// The entry's name hashes every file's name, size and bytes with SHA-256.
// Throws Failure: EXIT_INPUT for a jar that cannot be read, EXIT_NAME for a
// file name Windows cannot take.
struct AppDir;
CarriedJars carry_jars(const std::vector<Jar>& jars, const std::string& classes_jar, bool with_java_side,
                       const AppDir* app = nullptr);

// The check the classes of carried jars get before the VM meets them, as
// java -cp meets them: the main class's first entry on the class path is
// there, its header reads and it holds that class. Other entries are read
// by the VM only when a class of their path is asked for, or by the
// application's own loader (an entry at another class's path, as Jython's
// Lib/ or a nested BOOT-INF/classes/ has), and travel as they are; their
// supertypes are the VM's to find too. Throws Failure(EXIT_CLASSES).
void check_carried_classes(const std::vector<Jar>& jars, const std::string& main_class);

// The entry's name is hullpack's to write: a jars.entry among the user's
// settings is refused (EXIT_SETTINGS).
struct Setting;
void refuse_entry_setting(const std::vector<Setting>& settings);

// The --classes directory's files, read whole into `dir`, as a stored jar.
std::string jar_of_held_entries(const Jar& dir);

// The class path entries of the carried files, joined with `separator`
// ("%JARDIR%/a.jar:%JARDIR%/b.jar" for a Linux stub); a jar of the
// application directory is named there ("%APPDIR%/lib/a.jar").
std::string carried_class_path(const CarriedJars& c, const std::string& dir_separator, const std::string& separator);

}  // namespace hullpack
