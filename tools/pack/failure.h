// How hullpack fails: one exit code per class of failure, carried to main
// by an exception with the message the user reads.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hullpack {

// Exit codes, one per class of failure, so that scripts can tell them apart.
enum ExitCode : int {
  EXIT_OK = 0,
  EXIT_USAGE = 2,       // bad command line
  EXIT_INPUT = 3,       // an input is missing, unreadable or not a file
  EXIT_NAME = 4,        // a name is too long, empty or not allowed
  EXIT_SETTINGS = 5,    // a settings key or value the launcher cannot use
  EXIT_STUB = 6,        // the stub has no single marker, or already carries blocks
  EXIT_WRITE = 7,       // the output could not be written
  EXIT_TOO_LARGE = 8,   // the package would pass the 32-bit size or the block limit
  EXIT_INSPECT = 9,     // --inspect: the launcher would refuse the file
  EXIT_CLASSES = 10,    // the classes cannot be started: a broken class file, a missing
                        // supertype, a cycle, no main class
  EXIT_RESOURCE = 11,   // --icon or --version-info: not an icon file, a value Windows cannot show
  EXIT_RUNTIME = 12,    // --runtime or --jlink: no runtime image, or one that does not suit the stub
};

struct Failure : std::runtime_error {
  Failure(int code, const std::string& what) : std::runtime_error(what), code(code) {}
  int code;
};

[[noreturn]] inline void fail(int code, const std::string& what) { throw Failure(code, what); }

// The last system call's failure, for a message.
inline std::string system_error() { return std::strerror(errno); }

}  // namespace hullpack
