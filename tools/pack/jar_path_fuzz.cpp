// Arbitrary bytes as a jar on the class path, which names itself and a
// second copy of itself through its manifest's Class-Path as it likes: the
// walk ends, refuses only with a numbered message, and every entry it
// keeps reads back, as stored and inflated, exactly as its directory says.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "jars.h"
#include "failure.h"

namespace fs = std::filesystem;

namespace {

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "jar_path_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = work_dir();
  for (const char* name : {"a.jar", "b.jar"}) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    hullpack::JarPath path = hullpack::read_jar_path({(dir / "a.jar").string()}, size % 2 == 0);
    if (path.jars.empty() || path.jars.size() > 2) std::abort();
    hullpack::OpenJars open;
    for (const hullpack::Jar& jar : path.jars) {
      for (const hullpack::JarEntry& e : jar.entries) {
        if (hullpack::climbing_entry_name(e.name) || (e.method != 0 && e.method != 8)) std::abort();
        for (bool as_stored : {true, false}) {
          uint64_t got = 0;
          hullpack::read_entry(open, jar, e, as_stored, [&](const uint8_t*, size_t n) { got += n; });
          if (got != (as_stored ? e.stored_size : e.size)) std::abort();
        }
      }
    }
  } catch (const hullpack::Failure& f) {
    if (f.code != hullpack::EXIT_INPUT) std::abort();
  }
  return 0;
}
