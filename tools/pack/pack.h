// hullpack: turns a launcher stub and an application into one executable.
// The block format itself lives in src/format; this side only assembles
// it. What a package is made of, step by step, is pack.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "settings.h"
#include "tree_walk.h"

namespace hullpack {

struct PackOptions {
  std::string stub;
  std::string out;
  std::string display_name;     // UTF-8
  std::string exe_name;         // UTF-8
  bool exe_name_given = false;  // otherwise the output's file name
  std::vector<Setting> settings;
  std::string settings_file;    // where `settings` came from, if a file: never the output
  std::string classes_dir;      // empty: none
  std::vector<std::string> jars; // --jar, jars or directories of jars, in class path order
  std::string main_class;       // --main-class, dotted (demo.Main); empty: none
  bool eager_jars = false;      // --eager-jars: jar classes as records even without --classes
  std::string runtime_side;     // --runtime-side JAR in place of the built-in one; empty: none
  std::string files_dir;        // empty: none
  std::vector<NamedFile> files; // --file NAME=PATH
  std::string installer;        // empty: none
  std::string splash;           // --splash IMAGE; empty: the first jar's SplashScreen-Image, if any
  std::vector<std::string> data;
  std::string runtime_dir;      // --runtime DIR; empty: none
  std::string app_dir;          // --app-dir DIR, the application's installation; empty: none
  bool jlink = false;           // --jlink: make the image from the JDK hullpack runs with
  std::vector<std::string> add_modules;  // --add-modules, each M,... as given
  bool progress = false;        // show progress on standard error (a terminal) after a second
  std::string icon;             // --icon FILE.ico; empty: the stub's own
  std::string manifest;         // --manifest FILE; empty: the default manifest
  std::vector<std::pair<std::string, std::string>> version_info;  // --version-info KEY=VALUE
};

// An application with jars carries each jar whole (jar_blocks.h), which
// the JDK reads from the user's cache as it reads them under `java -cp`,
// instead of the launcher defining their classes before the entry.
inline bool lazy_jars(const PackOptions& o) { return !o.jars.empty() && !o.eager_jars; }
// A package whose classes are records carries the built-in Java side whole
// too, as hull-boot.jar of the user's cache.
inline bool carries_java_side(const PackOptions& o) {
  return !lazy_jars(o) && (!o.classes_dir.empty() || !o.jars.empty()) && o.runtime_side.empty();
}

struct PackResult {
  int32_t block_count;
  int64_t file_size;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;  // what the user should know that is no fault (links carried as files)
};

// Writes the package; throws Failure. On failure no output file is left
// behind and an existing one is untouched.
PackResult pack(const PackOptions& options);

}  // namespace hullpack
