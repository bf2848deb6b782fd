#include "inputs.h"

#include <vector>

#include <fcntl.h>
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

// Opens an input for reading, only once it is known to be a regular file:
// a FIFO would be read forever and a device may act on being opened. The
// open itself does not wait (O_NONBLOCK), and the opened file is checked
// again in case the path changed in between.
int open_input_file(const std::string& path, const std::string& what, struct stat* st) {
  const std::string named = what + " " + in_quotes(path);
  if (::stat(path.c_str(), st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(EXIT_INPUT, "cannot find " + named + "; check the path");
    fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  }
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) fail(EXIT_INPUT, "cannot open " + named + ": " + system_error() + "; check that it is readable");
  if (::fstat(f.fd, st) != 0) fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
  int flags = ::fcntl(f.fd, F_GETFL);
  if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  return f.release();
}

File open_stream(const std::string& path, const std::string& what, struct stat* st) {
  Fd f(open_input_file(path, what, st));
  std::FILE* s = ::fdopen(f.fd, "rb");
  if (s == nullptr) fail(EXIT_INPUT, "cannot read " + what + " " + in_quotes(path) + ": " + system_error());
  f.release();
  return File(s, std::fclose);
}

InputFile input_file(const std::string& path, const std::string& what) {
  struct stat st {};
  Fd f(open_input_file(path, what, &st));
  if (st.st_size > MAX_FILE_SIZE)
    fail(EXIT_TOO_LARGE, what + " " + in_quotes(path) + " is larger than 2 GiB, which a package cannot hold; leave it out and ship it beside the executable");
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

}  // namespace hullpack
