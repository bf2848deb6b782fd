// Fixtures shared by the packager's tests: files in a temporary directory,
// a stand-in stub, and runs of the real hullpack binary.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/build_constants.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace hullpack_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string read_text(const fs::path& p) {
  Bytes b = read_file(p);
  return std::string(b.begin(), b.end());
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A stand-in for the launcher: some image bytes, the marker with its
// zeroed constants, more image bytes; 403 bytes, so the first header
// needs filler.
inline std::string fake_stub(int markers = 1) {
  std::string s = "MZ" + std::string(101, '\x01');
  for (int i = 0; i < markers; ++i) s += BUILD_MARKER + std::string(sizeof(BuildConstants) - BUILD_MARKER_SIZE, '\0');
  s.resize(std::max<size_t>(403, s.size() + 5), 'i');
  return s;
}

inline fs::path make_temp_dir(const char* name) { return fs::path(hull_test::make_temp_dir(name)); }

struct CliResult {
  int code;  // the exit code, or 128 + the signal
  std::string out;
  std::string err;
};

// Runs hullpack with `args` (quoted by the caller) under a time limit, so
// a run that would hang fails the test instead; output goes to files in
// `dir`.
inline CliResult run_hullpack(const fs::path& dir, const std::string& args) {
  hull_test::HullpackRun r = hull_test::run_hullpack(HULLPACK_PATH, dir.string(), args, 60);
  return CliResult{r.code, r.out, r.err};
}

inline std::string q(const fs::path& p) { return hull_test::shell_quote(p.string()); }

}  // namespace hullpack_test
