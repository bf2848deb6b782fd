// A directory that a suite's tests share, and shell commands run in it,
// for fixtures whose tests build on each other's packages. Test equipment
// only.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace hull_test {

// A new directory for the suite (remove_temp_dir takes it away) with an
// empty "cache" folder below it, whose path goes to `cache`; "" when it
// cannot be made.
inline std::string make_suite_dir(const std::string& name, std::string* cache) {
  std::string work = make_temp_dir(name);
  if (work.empty()) return work;
  *cache = work + "/cache";
  mkdir(cache->c_str(), 0700);
  return work;
}

// Runs `command` in `dir` under `env` with `env_words` (VAR=value words,
// -u VAR); its exit status, -1 when a signal ended it.
inline int run_in(const std::string& dir, const std::string& env_words, const std::string& command) {
  return exit_status(std::system(("cd " + shell_quote(dir) + " && env " + env_words + " " + command).c_str()));
}

}  // namespace hull_test
