/*
 * Classifies an executable image by its first bytes, and finds the stub file to use when none was
 * named. stub_kind turns a header into a StubKind, which describe_stub puts into words and
 * is_windows_stub reduces to yes or no. Separately, find_default_stub tries a name in each
 * directory from default_stub_dirs, in order, and returns the first match. Nothing is cached, so
 * the environment and the disk are consulted on each call.
 */
#include "stubs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "failure.h"
#include "format/little_endian.h"
#include "package_limits.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// The build's trees, where a build keeps its stubs: the two cross trees
// and the host tree with the Linux launcher.
const char* const BUILD_TREES[] = {HULL_BUILD_WIN32_DIR, HULL_BUILD_WIN64_DIR, HULL_BUILD_HOST_DIR};

// The /proc link leads to the running binary itself, whatever path or symbolic link started it. An
// empty result makes default_stub_dirs drop both places derived from it.
std::string own_dir() {
  std::error_code e;
  fs::path self = fs::read_symlink("/proc/self/exe", e);
  return e ? std::string() : self.parent_path().string();
}

}  // namespace

StubKind stub_kind(const uint8_t* head, size_t n) {
  StubKind k;
  if (n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0) {
    k.elf = true;
    return k;
  }
  PeHeaders h;
  if (read_pe_headers(head, n, &h) != PE_HEADERS_READ) return k;
  // Set before the optional header is checked: with a declared size of 60 the machine is still
  // known, while magic and subsystem stay 0.
  k.machine = h.machine;
  // Only what the header declares and the bytes hold is read.
  if (h.optional_size >= PE_SUBSYSTEM_AT + 2 && n - h.optional_at >= PE_SUBSYSTEM_AT + 2) {
    k.magic = read_le16(head + h.optional_at);
    k.subsystem = read_le16(head + h.optional_at + PE_SUBSYSTEM_AT);
  }
  return k;
}

std::string describe_stub(const StubKind& k) {
  if (k.elf) return "Linux (ELF)";
  std::string bits = k.machine == PE_MACHINE_I386 ? "32-bit Windows" : k.machine == PE_MACHINE_X64 ? "64-bit Windows" : "";
  if (bits.empty()) return "not a Windows executable";
  std::string subsystem = k.subsystem == SUBSYSTEM_GUI       ? "GUI"
                          : k.subsystem == SUBSYSTEM_CONSOLE ? "console"
                                                             : "subsystem " + std::to_string(k.subsystem);
  std::string form = k.magic == PE32_MAGIC ? "PE32" : k.magic == PE32_PLUS_MAGIC ? "PE32+" : "unknown optional header";
  return bits + ", " + subsystem + " (" + form + ", " + (k.machine == PE_MACHINE_I386 ? "i386" : "x86-64") + ")";
}

bool is_windows_stub(const std::string& path) {
  uint8_t head[4096];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A short read is fine, since n bounds the parsing. Whatever nonzero machine stub_kind reports
  // counts, even one that describe_stub has no words for.
  return stub_kind(head, n).machine != 0;
}

std::string default_stub_name(bool console, bool x64, bool linux_launcher) {
  if (linux_launcher) return "hull";
  return std::string(console ? "hullc" : "hull") + (x64 ? "64" : "") + ".exe";
}

std::vector<std::string> default_stub_dirs() {
  const char* chosen = std::getenv("HULLPACK_STUBS");
  // A variable set to nothing counts as unset. Otherwise its whole value is one directory, not
  // split at colons.
  if (chosen != nullptr && *chosen != 0) return {chosen};
  std::vector<std::string> dirs;
  std::string own = own_dir();
  if (!own.empty()) {
    dirs.push_back(own);
    // An installation: hullpack in PREFIX/bin, the stubs in PREFIX/lib/hull.
    dirs.push_back((fs::path(own).parent_path() / "lib" / "hull").string());
  }
  for (const char* tree : BUILD_TREES)
    if (*tree != 0) dirs.push_back(tree);
  return dirs;
}

std::string find_default_stub(const std::string& name) {
  std::string looked;
  for (const std::string& dir : default_stub_dirs()) {
    fs::path candidate = fs::path(dir) / name;
    std::error_code e;
    // With the error code argument, a missing or unreadable directory gives false instead of
    // throwing, so the search goes on.
    if (fs::is_regular_file(candidate, e)) return candidate.string();
    looked += (looked.empty() ? "" : ", ") + dir;
  }
  throw Failure(EXIT_INPUT, "no --stub given, and the default stub " + name + " is in none of " +
                                (looked.empty() ? std::string("the places hullpack looks") : looked) +
                                "; give --stub FILE, or set HULLPACK_STUBS to the directory of the stubs");
}

}  // namespace hullpack
