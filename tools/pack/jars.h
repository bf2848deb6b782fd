// Jars as input: the class path that `--jar` options and the jars'
// manifests describe, read into memory entry by entry, as `java -cp` would
// see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace hullpack {

// What hullpack needs of a jar's manifest: its main section only.
struct Manifest {
  std::string main_class;               // Main-Class, as written (dotted)
  std::vector<std::string> class_path;  // Class-Path, split at spaces, still URLs
  bool multi_release = false;           // Multi-Release: true
};

// The main section of a manifest: "Name: value" lines, continuation lines
// that begin with one space, ended by the first blank line. Names are
// compared ignoring ASCII case, as the JDK does.
Manifest parse_manifest(const std::string& text);

// Entries that only serve jar signing: META-INF/*.SF, *.RSA, *.DSA, *.EC
// and SIG-*, directly in META-INF. Their digests cover the jar, not the
// package, so they are left out.
bool signature_file(const std::string& name);

struct JarEntry {
  std::string name;   // as stored in the jar, UTF-8, '/' separated
  std::string bytes;
  // With `keep_deflated`, a deflated entry's bytes as the jar stores them,
  // and their checksum, so that the package's jar takes them unchanged.
  std::string deflated;
  uint32_t crc = 0;
};

struct Jar {
  std::string path;
  dev_t dev;
  ino_t ino;
  Manifest manifest;
  std::vector<JarEntry> entries;  // files only, without the manifest and signature files
  bool versioned = false;         // multi-release, with entries under META-INF/versions/
};

// The name an entry under META-INF/versions/N/ stands for on JVMs of
// version N and later ("" for any other entry, and for a module descriptor,
// which changes nothing on a class path).
std::string versioned_base(const std::string& name);

struct JarPath {
  std::vector<Jar> jars;  // in class path order, each once
  std::vector<std::string> warnings;
};

// Reads the jars of `args` (each a jar, or a directory whose *.jar files
// are taken in name order) and the jars their manifests' Class-Path names,
// each right after the jar that names it, as the JDK's class path does.
// Throws Failure: EXIT_INPUT for a missing or damaged jar or an unsafe
// entry name.
JarPath read_jar_path(const std::vector<std::string>& args, bool keep_deflated = false);

}  // namespace hullpack
