#include "inputs.h"

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "failure.h"
#include "names.h"

namespace hullpack {

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace

FileId id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

namespace {

// An input looked at by its path: it must be a regular file.
void stat_regular(const std::string& path, const std::string& named, struct stat* st) {
  if (::stat(path.c_str(), st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(EXIT_INPUT, "cannot find " + named + "; check the path");
    fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  }
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
}

// Opens a path that was a regular file when looked at. The open itself
// does not wait (O_NONBLOCK), and the opened file is checked through its
// descriptor in case the path changed in between.
int open_regular(const std::string& path, const std::string& named, struct stat* st) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (f.fd < 0) fail(EXIT_INPUT, "cannot open " + named + ": " + system_error() + "; check that it is readable");
  if (::fstat(f.fd, st) != 0) fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
  // Reads wait again; O_NONBLOCK is the only status flag it was opened with.
  if (::fcntl(f.fd, F_SETFL, 0) != 0) fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  return f.release();
}

// Descriptors kept from the plan to the write, and how many may be.
long kept_inputs = 0;
long keep_budget = -1;

// The soft limit goes up to the hard one; a few hundred stay for the
// output, the jars and the libraries.
long descriptor_budget() {
  struct rlimit r {};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  const rlim_t want = r.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : r.rlim_max;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < want) {
    struct rlimit raised = {want, r.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r.rlim_cur = want;
  }
  const long usable = r.rlim_cur == RLIM_INFINITY ? long(1) << 20 : static_cast<long>(r.rlim_cur);
  return usable > 512 ? usable - 256 : usable / 2;
}

}  // namespace

// Opens an input for reading, only once it is known to be a regular file:
// a FIFO would be read forever and a device may act on being opened.
int open_input_file(const std::string& path, const std::string& what, struct stat* st) {
  const std::string named = what + " " + in_quotes(path);
  stat_regular(path, named, st);
  return open_regular(path, named, st);
}

int open_planned(const std::string& path, const FileId& id, int64_t size) {
  struct stat st {};
  Fd f(open_regular(path, "the input " + in_quotes(path), &st));
  if (!(id_of(st) == id) || st.st_size != size)
    fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging; run again once nothing writes it");
  return f.release();
}

KeptInput::~KeptInput() {
  if (fd >= 0) {
    ::close(fd);
    --kept_inputs;
  }
}

std::shared_ptr<const KeptInput> open_kept(const std::string& path, const FileId& id, int64_t size) {
  auto kept = std::make_shared<const KeptInput>(open_planned(path, id, size));
  ++kept_inputs;
  return kept;
}

bool spare_descriptors() {
  if (keep_budget < 0) keep_budget = descriptor_budget();
  return kept_inputs <= keep_budget;
}

PreadBuf::int_type PreadBuf::underflow() {
  ssize_t got;
  do got = ::pread(fd_, buf_, sizeof buf_, at_);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return traits_type::eof();
  at_ += got;
  setg(buf_, buf_, buf_ + got);
  return traits_type::to_int_type(buf_[0]);
}

File open_stream(const std::string& path, const std::string& what, struct stat* st) {
  Fd f(open_input_file(path, what, st));
  std::FILE* s = ::fdopen(f.fd, "rb");
  if (s == nullptr) fail(EXIT_INPUT, "cannot read " + what + " " + in_quotes(path) + ": " + system_error());
  f.release();
  return File(s, std::fclose);
}

void check_input_size(int64_t size, const std::string& path, const std::string& what) {
  if (size > MAX_FILE_SIZE)
    fail(EXIT_TOO_LARGE, what + " " + in_quotes(path) + " is larger than 2 GiB, which a package cannot hold; leave it out and ship it beside the executable");
}

InputFile input_file(const std::string& path, const std::string& what) {
  struct stat st {};
  stat_regular(path, what + " " + in_quotes(path), &st);
  check_input_size(st.st_size, path, what);
  return InputFile{static_cast<int64_t>(st.st_size), id_of(st)};
}

std::string read_whole(const std::string& path, const std::string& what) {
  struct stat st {};
  File f = open_stream(path, what, &st);
  std::string bytes;
  std::vector<char> buf(CHUNK);
  size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) bytes.append(buf.data(), got);
  if (std::ferror(f.get())) fail(EXIT_INPUT, "cannot read " + what + " " + in_quotes(path) + ": " + system_error());
  return bytes;
}

std::string read_planned(const std::string& path, const FileId& id, int64_t size) {
  Fd f(open_planned(path, id, size));
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t got = ::read(f.fd, &bytes[have], bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging; run again once nothing writes it");
    have += static_cast<size_t>(got);
  }
  return bytes;
}

}  // namespace hullpack
