// Input files, opened only once they are known to be regular files: a FIFO
// would be read forever and a device may act on being opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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

// An input's size and identity; one of 2 GiB or more is refused
// (EXIT_TOO_LARGE), as no package can hold it.
struct InputFile {
  int64_t size;
  FileId id;
};
InputFile input_file(const std::string& path, const std::string& what);

// The whole file, for the few inputs that are read whole (an icon, a
// settings file, a class of the --classes directory).
std::string read_whole(const std::string& path, const std::string& what);

}  // namespace hullpack
