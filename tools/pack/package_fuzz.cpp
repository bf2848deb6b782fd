// Arbitrary bytes as a packaged executable for --inspect, in both forms,
// and --extract: each ends with a verdict or a numbered refusal, and the
// extraction writes nothing outside its own new directory, makes no link
// and leaves nothing behind when it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "extract.h"
#include "failure.h"
#include "listing.h"

namespace fs = std::filesystem;

namespace {

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "package_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// Only the package and what --extract made below "out" are in the work
// directory, and no link anywhere below it.
void check_contained(const fs::path& dir, bool extracted) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "in.exe" && !(name == "out" && extracted)) std::abort();
  }
  if (!extracted) return;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir / "out")) {
    if (e.is_symlink() || !(e.is_regular_file() || e.is_directory())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = work_dir();
  std::ofstream(dir / "in.exe", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const std::string package = (dir / "in.exe").string();
  for (bool json : {false, true}) {
    std::ostringstream out;
    int code = hullpack::inspect(package, out, json);
    if (code != hullpack::EXIT_OK && code != hullpack::EXIT_INSPECT) std::abort();
  }
  bool extracted = true;
  try {
    hullpack::extract(package, (dir / "out").string());
  } catch (const hullpack::Failure& f) {
    // Refused before the directory was made, or stopped while writing it.
    if (f.code < hullpack::EXIT_INPUT || f.code > hullpack::EXIT_INSPECT) std::abort();
    extracted = fs::exists(dir / "out");
  }
  check_contained(dir, extracted);
  fs::remove_all(dir / "out");
  return 0;
}
