#include "e2e_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "format/block_types.h"
#include "format/blocks.h"
#include "format/build_constants.h"
#include "format/records.h"
#include "support/shell.h"

std::string shell_quote(const std::string& s) { return hull_test::shell_quote(s); }

// The process id keeps test processes that run at the same time out of each other's directories,
// and the space in the name puts the quoting of paths to the test.
static std::string work_base() {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/hull e2e " + std::to_string(getpid());
}

// Every test process removes its work directories when its tests end.
namespace {
struct RemoveWorkDirs : ::testing::Environment {
  void TearDown() override { std::system(("rm -rf " + shell_quote(work_base())).c_str()); }
};
// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
const ::testing::Environment* const remove_work_dirs = ::testing::AddGlobalTestEnvironment(new RemoveWorkDirs);
}  // namespace

// A second call with the same name empties the directory, so files made under it earlier are gone.
std::string make_work_dir(const std::string& name) {
  std::string dir = work_base() + "/" + name;
  std::system(("rm -rf " + shell_quote(dir) + " && mkdir -p " + shell_quote(dir)).c_str());
  return dir;
}

std::string stub_path() { return std::string(HULL_WIN32_DIR) + "/" HULL_STUB_NAME; }

std::string console_stub_path() {
  return std::string(HULL_WIN32_DIR) + (HULL_STUB_BITS == 64 ? "/hullc64.exe" : "/hullc.exe");
}

int stub_bits() { return HULL_STUB_BITS; }

std::string registry_view() { return HULL_STUB_BITS == 64 ? "/reg:64" : "/reg:32"; }

std::string cross_objdump() { return HULL_STUB_BITS == 64 ? "x86_64-w64-mingw32-objdump" : "i686-w64-mingw32-objdump"; }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

// Its output goes to files of the test's own work directory.
int run_hullpack(const std::string& args, std::string* err, std::string* out) {
  // Each call clears the output directory of the one before, so the texts are handed back as
  // strings.
  hull_test::HullpackRun run = hull_test::run_hullpack(HULLPACK_PATH, make_work_dir("hullpack-output"), args);
  if (err) *err = run.err;
  if (out) *out = run.out;
  return run.code;
}

// Expects an absolute path: "/tmp/a b" becomes "Z:\tmp\a b".
std::string windows_path(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w) if (c == '/') c = '\\';
  return w;
}

std::string test_prefix() {
  const char* own = getenv("HULL_WINEPREFIX");
  // An empty variable counts as unset.
  return own && *own ? own : std::string(HULL_WIN32_DIR) + "/wineprefix";
}

std::string prefix_snapshot() { return HULL_PREFIX_SNAPSHOT; }

RunResult run_exe(const std::string& exe, const std::vector<std::string>& args, const std::string& env_words) {
  std::string dir = exe.substr(0, exe.rfind('/'));
  std::string out_file = dir + "/.stdout", err_file = dir + "/.stderr";
  std::string env = "HULL_WINEPREFIX=" + shell_quote(test_prefix());
  std::string command = "cd " + shell_quote(dir) + " && " + env + " " + env_words + " " WINE_RUN_PATH " " +
                        shell_quote(std::string(HULL_WIN32_DIR) + "/exitcode.exe") + " " +
                        shell_quote(windows_path(exe));
  for (const std::string& a : args) command += " " + shell_quote(a);
  command += " </dev/null >" + shell_quote(out_file) + " 2>" + shell_quote(err_file);
  Bytes out, err;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int status = std::system(command.c_str());
    out = read_file(out_file);
    err = read_file(err_file);
    if (!out.empty() || !err.empty()) break;
    // Not a word, not even exitcode's own line: under load Wine now and
    // then ends at once without starting exitcode, so nothing ran, and the
    // same command is tried again.
    std::fprintf(stderr, "run_exe %s: Wine printed nothing (status %d); trying again\n", exe.c_str(), status);
    usleep(300000);
  }
  RunResult r;
  r.out.assign(out.begin(), out.end());
  std::string e(err.begin(), err.end());
  size_t at = e.rfind("exit code=");
  if (at != std::string::npos) r.exit_code = std::strtoll(e.c_str() + at + 10, nullptr, 10);
  // No exit code: Wine did not run the program; say what it printed.
  if (at == std::string::npos) std::fprintf(stderr, "run_exe %s: no exit code; stderr: %s\n", exe.c_str(), e.c_str());
  r.err = e.substr(0, at);
  return r;
}

size_t constants_offset(const Bytes& image) {
  const uint8_t* m = reinterpret_cast<const uint8_t*>(BUILD_MARKER);
  // Adding on the left avoids the unsigned wraparound that size() - BUILD_MARKER_SIZE would give
  // for an image shorter than the marker.
  for (size_t i = 0; i + BUILD_MARKER_SIZE <= image.size(); ++i)
    if (std::memcmp(image.data() + i, m, BUILD_MARKER_SIZE) == 0) return i;
  throw std::runtime_error("no marker");
}

void set_expected_count(Bytes& image, int32_t count) {
  std::memcpy(image.data() + constants_offset(image) + offsetof(BuildConstants, expected_block_count), &count, 4);
}

void set_expected_size(Bytes& image, int32_t size) {
  std::memcpy(image.data() + constants_offset(image) + offsetof(BuildConstants, expected_file_size), &size, 4);
}

std::vector<size_t> block_offsets(const Bytes& image) {
  std::vector<size_t> offsets;
  int32_t size = int32_t(image.size());
  int32_t pos = scan_blocks(image.data(), 0, size);
  while (pos > 0) {
    offsets.push_back(size_t(pos));
    // Continues behind this block's header and payload, so payload bytes that resemble a header
    // are not taken for a block.
    pos = scan_blocks(image.data(), pos + block_length(image.data() + pos) + BLOCK_HEADER_SIZE, size);
  }
  return offsets;
}

// Shared by plain_payload and rewrite_block, so that reading and writing agree on which types are
// scrambled.
static bool scrambled_type(char type) {
  return type == BLOCK_SETTINGS || is_record_block(type);
}

Bytes plain_payload(const Bytes& image, size_t offset) {
  const uint8_t* header = image.data() + offset;
  Bytes p(header + BLOCK_HEADER_SIZE, header + BLOCK_HEADER_SIZE + block_length(header));
  // The state starts from the seed for each block, so one block can be decoded or replaced without
  // touching the others.
  uint32_t state = PAYLOAD_SEED;
  if (scrambled_type(block_type(header))) unscramble_bytes(p.data(), int32_t(p.size()), &state);
  return p;
}

void rewrite_block(Bytes& image, size_t offset, char type, Bytes plain) {
  uint32_t state = PAYLOAD_SEED;
  // Scrambling comes before the hash below, because the checksum covers the bytes as stored.
  if (scrambled_type(type)) scramble_bytes(plain.data(), int32_t(plain.size()), &state);
  uint8_t* header = image.data() + offset;
  std::memcpy(header + BLOCK_HEADER_SIZE, plain.data(), plain.size());
  make_block_header(header, type, payload_hash(plain.data(), int32_t(plain.size())), int32_t(plain.size()));
}

std::string wine_env() {
  return "HULL_WINEPREFIX=" + shell_quote(test_prefix()) + " " WINE_RUN_PATH;
}

// The Linux path of a Windows path in the test prefix.
std::string unix_path(const std::string& windows) {
  // Yields an empty string if the command cannot be started or prints nothing, which callers can
  // test for.
  std::string command = wine_env() + " winepath -u " + shell_quote(windows);
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (p && fgets(buffer, sizeof(buffer), p)) out += buffer;
  if (p) pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool wait_for(const std::string& path, int seconds) {
  // 100 looks a second, 10 ms apart: 60 seconds make up to 6000. With 0 seconds the path is not
  // looked at.
  for (int i = 0; i < seconds * 100; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

// The value of the trace line "!<prefix>...", without its time.
std::string traced(const std::string& out, const std::string& prefix) {
  // The "!" ties the prefix to the start of a trace entry: "PATH=" does not match "!new PATH=".
  size_t at = out.find("!" + prefix);
  if (at == std::string::npos) return "<no line " + prefix + ">";
  // The value ends at the first " [" behind it. In "!jvm=Z:\a.dll [5]" with prefix "jvm=", at is 0
  // and end 13, so 13 - 0 - 1 - 4 = 8 characters are taken from index 5: "Z:\a.dll".
  size_t end = out.find(" [", at);
  return out.substr(at + 1 + prefix.size(), end - at - 1 - prefix.size());
}
