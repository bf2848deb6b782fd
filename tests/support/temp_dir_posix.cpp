#include "temp_dir.h"

#include <stdlib.h>

#include <vector>

#include "shell.h"

namespace hull_test {

std::string make_temp_dir(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void remove_temp_dir(const std::string& dir) {
  std::string d = shell_quote(dir);
  system(("chmod -R u+w " + d + " 2>/dev/null; rm -rf " + d).c_str());
}

}  // namespace hull_test
