// hullctl on Linux: asks a running launcher, through its control channel,
// for its identity or for a dump of its Java threads' stacks, and lists
// the launchers that serve one.

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "control/channel_posix.h"
#include "control/client.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "usage.h"

namespace {

using namespace hullctl;

std::string help_text() {
  return usage_text("($XDG_CACHE_HOME/.hull-runs,\n                          or $HOME/.cache/.hull-runs)", "no absolute XDG_CACHE_HOME or HOME");
}

typedef std::u16string Text;

// Arguments, paths and answers are UTF-8 here, as the launcher's own Linux
// layer reads and writes them, so the launcher opens exactly the file named.
Text widened(const std::string& bytes) {
  char16_t* t = utf16_text(bytes.c_str());
  Text text = t;
  tracked_free(t, __LINE__);
  return text;
}

std::string utf8(const Text& text) {
  char* s = utf8_text(text.c_str());
  std::string bytes = s;
  tracked_free(s, __LINE__);
  return bytes;
}

std::string narrowed(const Text& text) { return utf8(text); }

int fail(int code, const std::string& message) {
  fprintf(stderr, "hullctl: error %d: %s\n", code, message.c_str());
  return code;
}

Text plain_word(const char* stored) { return widened(unscramble_text(stored)); }

// The object's POSIX name, where the system shows it.
Text object_name(ChannelObject object, const Text& run_name) {
  char name[CHANNEL_NAME_BYTES];
  if (!posix_object_name(object, run_name.c_str(), name)) return u"?";
  return u"/dev/shm" + widened(object == CHANNEL_REQUEST_EVENT || object == CHANNEL_ANSWER_EVENT ? "/sem." + std::string(name + 1) : name);
}

// Asks and turns every way of not being answered into its exit code.
int ask(const Text& run_name, const Text& request, uint32_t timeout_ms, Text* answer) {
  char16_t buffer[CONTROL_TEXT_UNITS];
  ChannelObject foreign = CHANNEL_BLOCK;
  AskResult r = ask_launcher(run_name.c_str(), request.c_str(), buffer, timeout_ms, &foreign);
  *answer = buffer;
  Text message;
  int code = ask_failure(r, run_name, timeout_ms, object_name(foreign, run_name), &message);
  return code == 0 ? 0 : fail(code, narrowed(message));
}

// Why no dump was written, from what lies at the path now.
std::string refusal_reason(const std::string& path) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode)) return "no Java VM is running, or it cannot create " + path;
  const char* kind = S_ISFIFO(s.st_mode) ? "a FIFO" : S_ISLNK(s.st_mode) ? "a link" : S_ISDIR(s.st_mode) ? "a directory"
                     : S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) ? "a device" : "not a file";
  return path + " is " + kind + ", not a regular file; nothing was written";
}

int check_run_name(const Text& run_name) {
  if (is_run_name(run_name.c_str())) return 0;
  return fail(EXIT_USAGE, "not a RunName (r<digits>-<digits>): " + narrowed(run_name));
}

int identity(const Text& run_name, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  Text answer;
  if (int code = ask(run_name, plain_word(control_texts::identity_word.bytes), timeout_ms, &answer)) return code;
  printf("%s\n", utf8(answer).c_str());
  return 0;
}

int dump(const Text& run_name, const std::string& file, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  // The launcher opens the path in its own current directory.
  std::string path = file;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr || path.empty()) return fail(EXIT_USAGE, "not a usable file path: " + file);
    path = std::string(cwd) + (strcmp(cwd, "/") == 0 ? "" : "/") + path;
    free(cwd);
  }
  if (path.find('"') != std::string::npos) return fail(EXIT_USAGE, "not a usable file path: " + file);
  Text word = plain_word(control_texts::dump_word.bytes), path16 = widened(path);
  char16_t* request16 = dump_request(word.c_str(), path16.c_str());
  Text request = request16;
  tracked_free(request16, __LINE__);
  if (request.size() > size_t(MAX_REQUEST_UNITS)) {
    return fail(EXIT_USAGE, "the file's path is too long for a request: at most " +
                                std::to_string(MAX_REQUEST_UNITS - request.size() + path.size()) + " characters");
  }
  Text answer;
  if (int code = ask(run_name, request, timeout_ms, &answer)) return code;
  if (answer != u"OK") {
    return fail(EXIT_DUMP_REFUSED, "the launcher of " + narrowed(run_name) + " wrote no dump: " + refusal_reason(path));
  }
  printf("thread dump written to %s\n", path.c_str());
  return 0;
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

// Every directory of a RunName's shape under the base directory whose
// launcher serves a channel, with its identity; runs without a channel
// (not started yet, or ended without cleanup) are left out.
int list(uint32_t timeout_ms) {
  std::string base = base_directory_of_runs();
  if (base.empty()) return fail(EXIT_NO_BASE, "the base directory is unknown: neither XDG_CACHE_HOME nor HOME is an absolute path");
  struct dirent** entries = nullptr;
  int count = scandir(base.c_str(), &entries, nullptr, alphasort);
  if (count < 0) return 0;
  Text identity_request = plain_word(control_texts::identity_word.bytes);
  for (int i = 0; i < count; ++i) {
    std::string name = entries[i]->d_name;
    free(entries[i]);
    Text name16 = widened(name);
    struct stat s;
    if (!is_run_name(name16.c_str()) || lstat((base + "/" + name).c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) continue;
    char16_t answer[CONTROL_TEXT_UNITS];
    ChannelObject foreign = CHANNEL_BLOCK;
    AskResult r = ask_launcher(name16.c_str(), identity_request.c_str(), answer, timeout_ms, &foreign);
    if (r == ASK_ANSWERED) printf("%s  %s\n", name.c_str(), utf8(answer).c_str());
    if (r == ASK_NO_ANSWER) printf("%s  (no answer)\n", name.c_str());
    if (r == ASK_FOREIGN) printf("%s  (refused: %s)\n", name.c_str(), utf8(foreign_text(name16, object_name(foreign, name16))).c_str());
  }
  free(entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t timeout_ms = DEFAULT_TIMEOUT_MS;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    std::string option = argv[first];
    if (option == "--help") {
      fputs(help_text().c_str(), stdout);
      return 0;
    }
    if (option.rfind("--timeout=", 0) != 0) return fail(EXIT_USAGE, "unknown option " + option);
    char* end = nullptr;
    const char* digits = argv[first] + 10;
    unsigned long ms = strtoul(digits, &end, 10);
    if (end == digits || *end != 0 || ms > 3600000) {
      return fail(EXIT_USAGE, "--timeout= takes a number of milliseconds up to 3600000");
    }
    timeout_ms = uint32_t(ms);
  }
  int rest = argc - first;
  std::string command = rest > 0 ? argv[first] : "";
  if (command == "list" && rest == 1) return list(timeout_ms);
  if (command == "identity" && rest == 2) return identity(widened(argv[first + 1]), timeout_ms);
  if (command == "dump" && rest == 3) return dump(widened(argv[first + 1]), argv[first + 2], timeout_ms);
  fputs(help_text().c_str(), stderr);
  return fail(EXIT_USAGE, rest == 0 ? std::string("no command given") : "unknown command or wrong arguments: " + command);
}
