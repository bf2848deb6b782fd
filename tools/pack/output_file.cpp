#include "output_file.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "names.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// The temporary output, for the signal handler: it may only make
// async-signal-safe calls, so the path waits in a fixed buffer.
char pending_temp[PATH_MAX];
volatile sig_atomic_t have_pending_temp = 0;

const int CLEANUP_SIGNALS[CLEANUP_SIGNAL_COUNT] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_pending_temp(int sig) {
  if (have_pending_temp) ::unlink(pending_temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Holds the cleanup signals back while the temporary file and the record
// of it change together.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

OutputTarget check_output(const std::string& path) {
  OutputTarget t;
  fs::path p(path);
  t.dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  t.temp_prefix = "." + p.filename().string() + ".hullpack-";
  struct stat st {};
  if (::stat(t.dir.c_str(), &st) == 0) t.dir_id = id_of(st);
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return t;
    fail(EXIT_WRITE, "cannot look at the output " + in_quotes(path) + ": " + system_error());
  }
  if (!S_ISREG(st.st_mode))
    fail(EXIT_WRITE, "the output " + in_quotes(path) + " exists and is " + kind_of(st.st_mode) +
                         "; hullpack replaces only a regular file");
  t.exists = true;
  t.id = id_of(st);
  return t;
}

Output::Output(const OutputTarget& target, const std::string& final_path) : final_(final_path) {
  std::string pattern = (fs::path(target.dir) / (target.temp_prefix + "XXXXXX")).string();
  if (pattern.size() >= sizeof pending_temp) fail(EXIT_WRITE, "the output path " + in_quotes(final_) + " is too long; choose a shorter one");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  install_handlers();
  int fd;
  {
    SignalsHeld held;
    fd = ::mkstemp(name.data());
    if (fd >= 0) {
      std::memcpy(pending_temp, name.data(), name.size());
      have_pending_temp = 1;
    }
  }
  if (fd < 0) {
    restore_handlers();
    fail(EXIT_WRITE, "cannot create a file in " + in_quotes(target.dir) + ": " + system_error() + "; the directory must exist and be writable");
  }
  temp_ = name.data();
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    forget_temp(true);
    restore_handlers();
    fail(EXIT_WRITE, "cannot write " + in_quotes(temp_) + ": " + system_error());
  }
}

Output::~Output() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) forget_temp(true);
  restore_handlers();
}

void Output::write(const void* bytes, size_t n) {
  if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) broken();
  if (summing_) pe_checksum_add(sum_, static_cast<const uint8_t*>(bytes), n, pos_);
  pos_ += static_cast<int64_t>(n);
}

void Output::put_pe_checksum(int64_t at) {
  uint8_t field[4];
  write_le32(field, pe_checksum_finish(sum_, pos_));
  summing_ = false;
  int64_t end = pos_;
  seek(at);
  write(field, sizeof field);
  seek(end);
}

void Output::seek(int64_t pos) {
  if (::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) broken();
  pos_ = pos;
}

void Output::commit(mode_t mode) {
  if (std::fflush(file_) != 0 || ::fchmod(::fileno(file_), mode) != 0) broken();
  int rc = std::fclose(file_);
  file_ = nullptr;
  if (rc != 0) broken();
  check_output(final_);
  SignalsHeld held;
  if (std::rename(temp_.c_str(), final_.c_str()) != 0)
    fail(EXIT_WRITE, "cannot move the package to " + in_quotes(final_) + ": " + system_error());
  have_pending_temp = 0;
  committed_ = true;
}

void Output::broken() { fail(EXIT_WRITE, "cannot write " + in_quotes(final_) + ": " + system_error()); }

void Output::forget_temp(bool remove) {
  SignalsHeld held;
  if (remove) ::unlink(temp_.empty() ? pending_temp : temp_.c_str());
  have_pending_temp = 0;
}

// A signal the caller ignores (nohup) stays ignored.
void Output::install_handlers() {
  for (size_t i = 0; i < CLEANUP_SIGNAL_COUNT; ++i) {
    struct sigaction act {};
    act.sa_handler = remove_pending_temp;
    sigemptyset(&act.sa_mask);
    ::sigaction(CLEANUP_SIGNALS[i], nullptr, &old_[i]);
    if (old_[i].sa_handler != SIG_IGN) ::sigaction(CLEANUP_SIGNALS[i], &act, nullptr);
  }
}

void Output::restore_handlers() {
  for (size_t i = 0; i < CLEANUP_SIGNAL_COUNT; ++i) ::sigaction(CLEANUP_SIGNALS[i], &old_[i], nullptr);
}

}  // namespace hullpack
