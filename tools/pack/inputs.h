// Input files, opened only once they are known to be regular files: a FIFO
// would be read forever and a device may act on being opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>

#include <sys/stat.h>

namespace hullpack {

// Inputs are copied in pieces of this size, so memory stays flat however
// large the package grows.
constexpr size_t CHUNK = 1 << 20;
// No input, and no package, reaches 2 GiB: the format's sizes are 32 bits.
constexpr int64_t MAX_FILE_SIZE = INT32_MAX;

// A file's identity, which no other spelling of its path or hard link
// escapes.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
FileId id_of(const struct stat& st);
// "a directory", "a FIFO", ...: what a path is that is no regular file.
const char* kind_of(mode_t mode);

// Opens a file for reading once it is known to be a regular file; throws
// Failure with EXIT_INPUT. `what` names it in the message ("the stub").
int open_input_file(const std::string& path, const std::string& what, struct stat* st);

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
File open_stream(const std::string& path, const std::string& what, struct stat* st);

// An input's size and identity, looked at by its path and not opened: it
// is opened once, when it is written. One of 2 GiB or more is refused
// (EXIT_TOO_LARGE), as no package can hold it.
struct InputFile {
  int64_t size;
  FileId id;
};
InputFile input_file(const std::string& path, const std::string& what);
// The same refusal for a size already known (a file of a walked tree).
void check_input_size(int64_t size, const std::string& path, const std::string& what);

// Opens an input that was looked at before (input_file, a tree's walk):
// it must still be that regular file of that size, which its descriptor
// shows without another look by path. Throws Failure (EXIT_INPUT).
int open_planned(const std::string& path, const FileId& id, int64_t size);

// A descriptor kept open from the plan to the write, so that a file read
// early (a class's header) is read again without being opened again.
struct KeptInput {
  int fd = -1;
  explicit KeptInput(int f) : fd(f) {}
  ~KeptInput();
  KeptInput(const KeptInput&) = delete;
  KeptInput& operator=(const KeptInput&) = delete;
};
// open_planned, held: the write reads it again without another open when
// the block keeps it, which it may while spare_descriptors() says so (the
// soft limit is raised to the hard one first). One let go is opened again.
std::shared_ptr<const KeptInput> open_kept(const std::string& path, const FileId& id, int64_t size);
bool spare_descriptors();

// Reads a descriptor from its start without moving its offset, for an
// istream over a kept input.
class PreadBuf : public std::streambuf {
 public:
  explicit PreadBuf(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override;

 private:
  int fd_;
  off_t at_ = 0;
  char buf_[16384];
};

// The whole file, for the few inputs that are read whole (an icon, a
// settings file, a class of the --classes directory).
std::string read_whole(const std::string& path, const std::string& what);
// The same for an input already looked at (open_planned).
std::string read_planned(const std::string& path, const FileId& id, int64_t size);

}  // namespace hullpack
