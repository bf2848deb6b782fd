// hullctl's Linux half: arguments, paths and answers are UTF-8, as the
// launcher's own Linux layer reads and writes them, so the launcher opens
// exactly the file named; the runs are listed from
// ${XDG_CACHE_HOME:-$HOME/.cache}/.hull-runs and from the fallback the
// launcher takes without it, ${TMPDIR:-/tmp}/.hull-runs-<uid>.

#include <dirent.h>
#include <algorithm>
#include <string>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/text.h"
#include "control/channel_posix.h"
#include "main.h"

namespace hullctl {

const char BASE_IN_HELP[] = "($XDG_CACHE_HOME/.hull-runs,\n                          or $HOME/.cache/.hull-runs, and\n                          $TMPDIR/.hull-runs-UID)";
// Not on Linux: without XDG_CACHE_HOME and HOME the fallback is still looked in.
const char NO_BASE_IN_HELP[] = "Windows only";
const char16_t NO_BASE_MESSAGE[] =
    u"the base directory is unknown: neither XDG_CACHE_HOME nor HOME is an absolute path";

namespace {

Text widened(const std::string& bytes) {
  char16_t* t = utf16_text(bytes.c_str());
  Text text = t;
  tracked_free(t, __LINE__);
  return text;
}

// ${XDG_CACHE_HOME:-$HOME/.cache}/.hull-runs, each only when absolute, as
// the launcher makes it; empty when neither is.
std::string base_directory_of_runs() {
  const char* cache = getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/.hull-runs";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/.hull-runs";
  return "";
}

}  // namespace

std::string output_bytes(const Text& text) {
  char* s = utf8_text(text.c_str());
  std::string bytes = s;
  tracked_free(s, __LINE__);
  return bytes;
}

bool absolute_path(const Text& file, Text* path) {
  if (!file.empty() && file[0] == u'/') {
    *path = file;
    return true;
  }
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr || file.empty()) {
    free(cwd);
    return false;
  }
  *path = widened(std::string(cwd) + (strcmp(cwd, "/") == 0 ? "" : "/")) + file;
  free(cwd);
  return true;
}

Text not_a_regular_file(const Text& path) {
  struct stat s;
  if (lstat(output_bytes(path).c_str(), &s) != 0 || S_ISREG(s.st_mode)) return u"";
  const char16_t* kind = S_ISFIFO(s.st_mode)  ? u"a FIFO"
                         : S_ISLNK(s.st_mode) ? u"a link"
                         : S_ISDIR(s.st_mode) ? u"a directory"
                         : S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) ? u"a device"
                                                                    : u"not a file";
  return Text(kind) + u", not a regular file";
}

// Where the system shows the object: shared memory objects under their
// name in /dev/shm, named semaphores there with "sem." in front of it.
Text shown_object_name(ChannelObject object, const Text& run_name) {
  char name[CHANNEL_NAME_BYTES];
  if (!posix_object_name(object, run_name.c_str(), name)) return u"?";
  bool semaphore = object == CHANNEL_REQUEST_EVENT || object == CHANNEL_ANSWER_EVENT;
  return u"/dev/shm" + widened(semaphore ? "/sem." + std::string(name + 1) : name);
}

namespace {

// Where a run goes when the base cannot be used, as the launcher makes it:
// ${TMPDIR:-/tmp}/.hull-runs-<uid>, TMPDIR only when absolute; looked in
// only when it is a directory of the user's alone, as the launcher takes it.
std::string fallback_directory_of_runs() {
  const char* temp = getenv("TMPDIR");
  std::string dir = std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/.hull-runs-" +
                    std::to_string(geteuid());
  struct stat s;
  if (lstat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != geteuid() || (s.st_mode & 077) != 0) return "";
  return dir;
}

void add_directories(const std::string& base, std::vector<Text>* names) {
  struct dirent** entries = nullptr;
  int count = base.empty() ? -1 : scandir(base.c_str(), &entries, nullptr, alphasort);
  for (int i = 0; i < count; ++i) {
    std::string name = entries[i]->d_name;
    free(entries[i]);
    struct stat s;
    if (lstat((base + "/" + name).c_str(), &s) == 0 && S_ISDIR(s.st_mode)) names->push_back(widened(name));
  }
  free(entries);
}

}  // namespace

// Directories only, links to them left out, of the base and of the
// fallback; in the order of their names, each name once.
bool run_directories(std::vector<Text>* names) {
  add_directories(base_directory_of_runs(), names);
  add_directories(fallback_directory_of_runs(), names);
  std::sort(names->begin(), names->end());
  names->erase(std::unique(names->begin(), names->end()), names->end());
  return true;
}

}  // namespace hullctl

int main(int argc, char** argv) {
  std::vector<hullctl::Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(hullctl::widened(argv[i]));
  return hullctl::run(arguments);
}
