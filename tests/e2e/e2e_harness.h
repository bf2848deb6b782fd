// Helpers of the end-to-end tests: package with hullpack, alter the result,
// run it under Wine and read what it printed and its full exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int64_t exit_code = -1;
  std::string out;
  std::string err;  // without the exit code printer's own line
};

typedef std::vector<uint8_t> Bytes;

// A text in single quotes, as one word for the shell.
std::string shell_quote(const std::string& s);
// The Windows name of a Linux path: Wine sees the Linux root as drive Z.
std::string windows_path(const std::string& path);

// A fresh directory whose path contains a space.
std::string make_work_dir(const std::string& name);
// The stub under test (hull.exe or hull64.exe) in the cross tree under test.
std::string stub_path();
// Its console twin (hullc.exe or hullc64.exe).
std::string console_stub_path();
// Its bitness, 32 or 64; the registry view it reads ("/reg:32", "/reg:64");
// the cross tools' objdump for its images.
int stub_bits();
std::string registry_view();
std::string cross_objdump();
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
void write_text(const std::string& path, const std::string& text);

// Runs hullpack with the arguments (already quoted where needed); returns
// its exit code, with its standard error in `err` and its output in `out`.
int run_hullpack(const std::string& args, std::string* err = nullptr, std::string* out = nullptr);
// The Wine prefix of the tests: the shared one of the cross build, or the
// test's own when HULL_WINEPREFIX names one.
std::string test_prefix();
// What own_prefix.sh copies for a test that needs a prefix of its own: the
// shared prefix as the stand-in's fixture left it, which no test writes.
std::string prefix_snapshot();
// Runs a Windows program under Wine from its own directory. Each argument
// is one argv element; Wine quotes it into the command line as needed.
// `env` is shell text of VAR='value' words for the program's environment.
RunResult run_exe(const std::string& exe, const std::vector<std::string>& args = {}, const std::string& env = "");

// The shell words that run a Windows program in the test prefix.
std::string wine_env();
// The Linux path of a Windows path in the test prefix.
std::string unix_path(const std::string& windows);
// Waits up to `seconds` for the path to exist.
bool wait_for(const std::string& path, int seconds);
// The value of the trace line "!<prefix>...", without its time.
std::string traced(const std::string& out, const std::string& prefix);

// The BuildConstants of a packaged image, found behind the marker.
size_t constants_offset(const Bytes& image);
void set_expected_count(Bytes& image, int32_t count);
void set_expected_size(Bytes& image, int32_t size);
// File offsets of the block headers, in file order.
std::vector<size_t> block_offsets(const Bytes& image);
// Replaces the block at `offset` by one of `type` with the plain payload
// (scrambled for the types the launcher reads) and fresh checksums. The
// payload must keep its length.
void rewrite_block(Bytes& image, size_t offset, char type, Bytes plain);
Bytes plain_payload(const Bytes& image, size_t offset);
