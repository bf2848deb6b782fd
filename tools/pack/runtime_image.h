// A Java runtime image the package carries (--runtime DIR, or one --jlink
// makes): every file of the directory as an R block, under its path in the
// image with its executable bit. The launcher writes the image once into
// the user's cache, in an entry named by a hash of its content, and loads
// its JVM before looking for any other runtime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/settings_keys.h"

namespace hullpack {

struct Setting;
struct Stub;

// The settings key that names the image's cache entry.
constexpr const char* RUNTIME_ENTRY_KEY = settings_keys::runtime_entry;

struct RuntimeFile {
  std::string name;  // the path in the image, "/" between its parts
  std::string path;  // where it is read from; empty for a link
  int64_t size = 0;
  bool program = false;
  std::string link = {};  // a symbolic link's target, carried as a link (an application directory's)
};

struct RuntimeImage {
  std::string dir;
  std::vector<RuntimeFile> files;  // in name order
  std::string entry;               // "sha256-" and 32 hex digits
  std::string version;             // JAVA_VERSION of the release file
  std::string vendor;              // IMPLEMENTOR of the release file, or ""
  std::string library;             // the JVM library's path in the image
  int64_t size = 0;                // all files' bytes
  // Links that lead out of the image, carried as the files they name:
  // "NAME -> TARGET" each.
  std::vector<std::string> outside_links;
};

// Reads the image at `dir` and checks that it suits the stub: a release
// file with a version, and the JVM library of the stub's system
// (lib/server/libjvm.so; bin/server/jvm.dll or bin/client/jvm.dll) for the
// stub's machine. Throws Failure: EXIT_INPUT for a file that cannot be
// read or a link, EXIT_RUNTIME for an image that does not suit, naming the
// library's machine and the stub's.
RuntimeImage read_runtime_image(const std::string& dir, const Stub& stub);

// The jlink of the Java that runs hullpack (JAVA_HOME, else the `java` of
// PATH) makes an image into `into` (which must not exist) with the modules
// that `jdeps --print-module-deps` finds in `inputs` (jars and class
// directories, and the Java side), `add_modules` and java.base, stripped
// as far as that jlink allows. The tools' own messages go to standard
// error. Throws Failure (EXIT_RUNTIME) naming what failed.
void jlink_image(const std::vector<std::string>& inputs, const std::vector<std::string>& add_modules,
                 const std::string& into);

// java.min and java.max set to the image's version unless the settings
// give them; a given range that leaves the image out is a warning.
void runtime_settings(const RuntimeImage& image, std::vector<Setting>* settings, std::vector<std::string>* warnings);

// The cache entry's name of a tree of files: each file's path, executable
// bit (or link), size and bytes, each delimited, hashed with SHA-256.
std::string tree_entry(const std::vector<RuntimeFile>& files);

// A release file's value of `key`, its quotes taken off; "" when none.
std::string release_value(const std::string& text, const std::string& key);

}  // namespace hullpack
