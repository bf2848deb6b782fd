// Jars as input: the class path that `--jar` options and the jars'
// manifests describe, read into memory entry by entry, as `java -cp` would
// see it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

#include "class_order.h"

struct zip;  // libzip's zip_t

namespace hullpack {

// What hullpack needs of a jar's manifest: its main section only.
struct Manifest {
  std::string main_class;               // Main-Class, as written (dotted)
  std::vector<std::string> class_path;  // Class-Path, split at spaces, still URLs
  bool multi_release = false;           // Multi-Release: true
  // What java -jar reads for the VM, as written; `has_*` tells an
  // attribute that is absent from one that is empty.
  std::string add_opens, add_exports;   // "module/package" pairs, space-separated
  bool has_native_access = false;
  std::string native_access;            // Enable-Native-Access
  std::string launcher_agent;           // Launcher-Agent-Class
  std::string splash_image;             // SplashScreen-Image, as written
};

// The main section of a manifest: "Name: value" lines, continuation lines
// that begin with one space, ended by the first blank line. Names are
// compared ignoring ASCII case, as the JDK does.
Manifest parse_manifest(const std::string& text);

// Entries that only serve jar signing: META-INF/*.SF, *.RSA, *.DSA, *.EC
// and SIG-*, directly in META-INF. Their digests cover the jar, not the
// package, so they are left out.
bool signature_file(const std::string& name);

// How much of a jar hullpack holds in memory at once. Entries travel as the
// jar stores them or are inflated a piece at a time while the package is
// written; only what must be read whole (a manifest, a service file, which
// a package's jar joins) is held, and each such entry is refused past this.
constexpr uint64_t MAX_HELD_ENTRY = 16 << 20;
// The Class-Path walk: at most this many jars in all, and a chain of jars
// each naming the next at most this deep. Far beyond any application, and
// what keeps a hostile chain of jars from taking the run with it.
constexpr size_t MAX_CLASS_PATH_JARS = 10000;
constexpr size_t MAX_CLASS_PATH_DEPTH = 100;

// An entry name that is absolute or has a ".." component ('/' and '\'
// both separate): no jar tool writes one, and unpacked it would leave its
// directory.
bool climbing_entry_name(const std::string& name);

// A class file in a jar: one that a class loader defines by its name. A
// module descriptor is none, and nothing under META-INF/ is.
bool jar_class_entry(const std::string& name);

struct JarEntry {
  std::string name;   // as stored in the jar, UTF-8, '/' separated
  // Held in memory (`held`): the bytes. Otherwise the entry is read from
  // its jar again when the package is written, by `index`.
  bool held = false;
  std::string bytes;
  uint64_t index = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated: all the JDK reads
  uint64_t size = 0;    // inflated
  uint64_t stored_size = 0;
  uint32_t crc = 0;
  // A class entry's header, read while the entry was checked; or why it
  // did not read, for the moment the class is packaged.
  ClassHeader header;
  std::string header_error;
};

struct Jar {
  std::string path;
  bool zip = true;  // false for the --classes directory, whose entries are held
  dev_t dev = 0;
  ino_t ino = 0;
  Manifest manifest;
  std::vector<JarEntry> entries;  // files only, without the manifest and signature files
  bool versioned = false;         // multi-release, with entries under META-INF/versions/
  // Named by --jar (itself or as one of a directory's jars) and reached by
  // no other jar's Class-Path: a jar whose Main-Class may start the whole.
  bool starts = false;
};

// The jars opened again while the package is written, each once; closed
// with the run.
struct OpenJars {
  std::map<std::string, ::zip*> open;
  OpenJars() = default;
  ~OpenJars();
  OpenJars(const OpenJars&) = delete;
  OpenJars& operator=(const OpenJars&) = delete;
};

// Reads entry `e` of `jar` again, inflated, or as it is stored with
// `as_stored`, a piece at a time into `use`: exactly the bytes it had when
// it was read. Throws Failure (EXIT_INPUT) when the jar changed since.
void read_entry(OpenJars& zips, const Jar& jar, const JarEntry& e, bool as_stored,
                const std::function<void(const uint8_t*, size_t)>& use);

// The name an entry under META-INF/versions/N/ stands for on JVMs of
// version N and later ("" for any other entry, and for a module descriptor,
// which changes nothing on a class path).
std::string versioned_base(const std::string& name);

struct JarPath {
  std::vector<Jar> jars;  // in class path order, each once
  std::vector<std::string> warnings;
  // A manifest's Class-Path names a directory: the VM, asked to keep a
  // start-up archive, refuses to run with one on its class path.
  bool names_directory = false;
};

// Reads the jars of `args` (each a jar, or a directory whose *.jar files
// are taken in name order) and the jars their manifests' Class-Path names,
// each right after the jar that names it, as the JDK's class path does.
// Every entry is inflated once, a piece at a time, so that a damaged one is
// refused now and not when the VM reads it, and a class entry's header is
// read on the way. Throws Failure: EXIT_INPUT for a missing or damaged jar,
// an unsafe entry name, a compression the JDK cannot read, a manifest or
// service file over MAX_HELD_ENTRY, and a Class-Path past its limits.
// With `keep_headers`, each class entry keeps its header for the order in
// which its records are defined.
JarPath read_jar_path(const std::vector<std::string>& args, bool keep_headers = false);

}  // namespace hullpack
