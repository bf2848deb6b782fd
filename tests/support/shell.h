// Shell words and runs of the packager, for the tests that drive programs
// through the shell. Test equipment only.
#pragma once

#include <string>

namespace hull_test {

// A text in single quotes, as one word for the shell.
std::string shell_quote(const std::string& s);

// The exit code of a status from system(), or `signalled` plus the signal
// when the command was ended by one.
int exit_status(int status, int signalled = -1);

// A file's bytes, or "" when it cannot be read.
std::string read_file_text(const std::string& path);

struct HullpackRun {
  int code;  // the exit code; a killed run: 128 + the signal
  std::string out;
  std::string err;
};

// Runs `hullpack` with `args` (quoted by the caller), under a time limit of
// `timeout_seconds` when it is not 0, so a run that would hang fails the
// test instead; its output lands in files in `dir`, removed after.
HullpackRun run_hullpack(const std::string& hullpack, const std::string& dir, const std::string& args,
                         int timeout_seconds = 0);

}  // namespace hull_test
