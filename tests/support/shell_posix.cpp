/*
 * Builds shell command lines, runs the packager through system() and turns its status and
 * redirected output into a HullpackRun.
 */
#include "shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hull_test {

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int exit_status(int status, int signalled) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // With 128 as the base, SIGKILL (9) gives 137.
  return signalled < 0 ? -1 : signalled + WTERMSIG(status);
}

std::string read_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

HullpackRun run_hullpack(const std::string& hullpack, const std::string& dir, const std::string& args,
                         int timeout_seconds) {
  const std::string out = dir + "/cli.stdout", err = dir + "/cli.stderr";
  std::string limit = timeout_seconds > 0 ? "timeout -s KILL " + std::to_string(timeout_seconds) + " " : "";
  int status = std::system((limit + hullpack + " " + args + " >" + shell_quote(out) + " 2>" + shell_quote(err)).c_str());
  HullpackRun run{exit_status(status, 128), read_file_text(out), read_file_text(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

}  // namespace hull_test
