// hullctl: asks a running launcher, through its control channel, for its
// identity or for a dump of its Java threads' stacks, and lists the
// launchers that serve one.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "base/memory.h"
#include "base/stored.h"
#include "control/client.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "usage.h"

namespace {

using namespace hullctl;

std::string help_text() {
  return usage_text("(%LOCALAPPDATA%\\HullRuns)", "no absolute LOCALAPPDATA");
}

typedef std::u16string Text;

const char16_t* c16(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }

void print_utf8(FILE* out, const Text& text) {
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.c_str());
  int n = WideCharToMultiByte(CP_UTF8, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, int(text.size()), &bytes[0], n, nullptr, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
}

int fail(int code, const Text& message) {
  fprintf(stderr, "hullctl: error %d: ", code);
  print_utf8(stderr, message);
  fputc('\n', stderr);
  return code;
}

Text plain_word(const char* stored) {
  char* word = unscramble_text(stored);
  Text t(word, word + strlen(word));
  return t;
}

// Asks and turns every way of not being answered into its exit code.
Text object_name(ChannelObject object, const Text& run_name) {
  char* name = channel_object_name(object, run_name.c_str());
  Text t(name, name + strlen(name));
  return t;
}

int ask(const Text& run_name, const Text& request, uint32_t timeout_ms, Text* answer) {
  char16_t buffer[CONTROL_TEXT_UNITS];
  ChannelObject foreign = CHANNEL_BLOCK;
  AskResult r = ask_launcher(run_name.c_str(), request.c_str(), buffer, timeout_ms, &foreign);
  *answer = buffer;
  Text message;
  int code = ask_failure(r, run_name, timeout_ms, object_name(foreign, run_name), &message);
  return code == 0 ? 0 : fail(code, message);
}

int check_run_name(const Text& run_name) {
  if (is_run_name(run_name.c_str())) return 0;
  return fail(EXIT_USAGE, u"not a RunName (r<digits>-<digits>): " + run_name);
}

int identity(const Text& run_name, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  Text answer;
  if (int code = ask(run_name, plain_word(control_texts::identity_word.bytes), timeout_ms, &answer))
    return code;
  print_utf8(stdout, answer + u"\n");
  return 0;
}

int dump(const Text& run_name, const Text& file, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  // The launcher opens the path in its own current directory.
  wchar_t full[32768];
  DWORD n = GetFullPathNameW(reinterpret_cast<const wchar_t*>(file.c_str()), 32768, full, nullptr);
  if (n == 0 || n >= 32768) return fail(EXIT_USAGE, u"not a usable file path: " + file);
  Text path = c16(full);
  if (path.find(u'"') != Text::npos) return fail(EXIT_USAGE, u"not a usable file path: " + file);
  Text word = plain_word(control_texts::dump_word.bytes);
  char16_t* request16 = dump_request(word.c_str(), path.c_str());
  Text request = request16;
  if (request.size() > size_t(MAX_REQUEST_UNITS)) {
    return fail(EXIT_USAGE, u"the file's path is too long for a request: at most " +
                                Text(c16(std::to_wstring(MAX_REQUEST_UNITS - request.size() +
                                                         path.size()).c_str())) +
                                u" characters");
  }
  Text answer;
  if (int code = ask(run_name, request, timeout_ms, &answer)) return code;
  if (answer != u"OK") {
    DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()));
    bool other = attributes != INVALID_FILE_ATTRIBUTES &&
                 (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    return fail(EXIT_DUMP_REFUSED, u"the launcher of " + run_name + u" wrote no dump: " +
                                       (other ? path + u" is not a regular file; nothing was written"
                                              : u"no Java VM is running, or it cannot create " + path));
  }
  print_utf8(stdout, u"thread dump written to " + path + u"\n");
  return 0;
}

// Every directory of a RunName's shape under the base directory whose
// launcher serves a channel, with its identity; runs without a channel
// (not started yet, or ended without cleanup) are left out.
int list(uint32_t timeout_ms) {
  char16_t* base = base_directory();
  if (base == nullptr) return fail(EXIT_NO_BASE, u"the base directory is unknown: LOCALAPPDATA is not an absolute path");
  Text pattern = Text(base) + u"\\*";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  Text identity_request = plain_word(control_texts::identity_word.bytes);
  do {
    Text name = c16(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_run_name(name.c_str())) continue;
    char16_t answer[CONTROL_TEXT_UNITS];
    ChannelObject foreign = CHANNEL_BLOCK;
    AskResult r = ask_launcher(name.c_str(), identity_request.c_str(), answer, timeout_ms, &foreign);
    if (r == ASK_ANSWERED) print_utf8(stdout, name + u"  " + answer + u"\n");
    if (r == ASK_NO_ANSWER) print_utf8(stdout, name + u"  (no answer)\n");
    if (r == ASK_FOREIGN) print_utf8(stdout, name + u"  (refused: " + foreign_text(name, object_name(foreign, name)) + u")\n");
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Lines end in "\n" alone, on the console as in a file a script reads.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  uint32_t timeout_ms = DEFAULT_TIMEOUT_MS;
  int first = 1;
  for (; first < argc && wcsncmp(argv[first], L"--", 2) == 0; ++first) {
    Text option = c16(argv[first]);
    if (option == u"--help") {
      fputs(help_text().c_str(), stdout);
      return 0;
    }
    if (option.rfind(u"--timeout=", 0) != 0) return fail(EXIT_USAGE, u"unknown option " + option);
    wchar_t* end = nullptr;
    unsigned long ms = wcstoul(argv[first] + 10, &end, 10);
    if (end == argv[first] + 10 || *end != 0 || ms > 3600000) {
      return fail(EXIT_USAGE, u"--timeout= takes a number of milliseconds up to 3600000");
    }
    timeout_ms = uint32_t(ms);
  }
  int rest = argc - first;
  Text command = rest > 0 ? c16(argv[first]) : u"";
  if (command == u"list" && rest == 1) return list(timeout_ms);
  if (command == u"identity" && rest == 2) return identity(c16(argv[first + 1]), timeout_ms);
  if (command == u"dump" && rest == 3) return dump(c16(argv[first + 1]), c16(argv[first + 2]), timeout_ms);
  fputs(help_text().c_str(), stderr);
  return fail(EXIT_USAGE, rest == 0 ? Text(u"no command given") : u"unknown command or wrong arguments: " + command);
}
