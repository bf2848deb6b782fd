// hullctl: asks a running launcher, through its control channel, for its
// identity or for a dump of its Java threads' stacks, and lists the
// launchers that serve one.
#include "main.h"

#include <cstdio>
#include <cstdlib>

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "control/client.h"
#include "control/control_texts.h"
#include "environment/run_dir.h"
#include "usage.h"

namespace hullctl {

namespace {

void print(FILE* out, const Text& text) {
  std::string bytes = output_bytes(text);
  fwrite(bytes.data(), 1, bytes.size(), out);
}

int fail(int code, const Text& message) {
  fprintf(stderr, "hullctl: error %d: ", code);
  print(stderr, message + u"\n");
  return code;
}

Text plain_word(const char* stored) {
  char16_t* word16 = unscramble_text16(stored);
  Text text = word16;
  tracked_free(word16, __LINE__);
  return text;
}

Text digits(size_t value) {
  std::string s = std::to_string(value);
  return Text(s.begin(), s.end());
}

// Asks and turns every way of not being answered into its exit code.
int ask(const Text& run_name, const Text& request, uint32_t timeout_ms, Text* answer) {
  char16_t buffer[CONTROL_TEXT_UNITS];
  ChannelObject foreign = CHANNEL_BLOCK;
  AskResult r = ask_launcher(run_name.c_str(), request.c_str(), buffer, timeout_ms, &foreign);
  *answer = buffer;
  Text message;
  int code = ask_failure(r, run_name, timeout_ms, shown_object_name(foreign, run_name), &message);
  return code == 0 ? 0 : fail(code, message);
}

int check_run_name(const Text& run_name) {
  if (is_run_name(run_name.c_str())) return 0;
  return fail(EXIT_USAGE, u"not a RunName (r<digits>-<digits>): " + run_name);
}

int identity(const Text& run_name, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  Text answer;
  if (int code = ask(run_name, plain_word(control_texts::identity_word.bytes), timeout_ms, &answer)) return code;
  print(stdout, answer + u"\n");
  return 0;
}

// The request for a dump into `path`, or a usage failure when it cannot
// be made.
int dump_request_for(const Text& file, const Text& path, Text* request) {
  if (path.find(u'"') != Text::npos) return fail(EXIT_USAGE, u"not a usable file path: " + file);
  Text word = plain_word(control_texts::dump_word.bytes);
  char16_t* request16 = dump_request(word.c_str(), path.c_str());
  *request = request16;
  tracked_free(request16, __LINE__);
  if (request->size() <= size_t(MAX_REQUEST_UNITS)) return 0;
  size_t room = MAX_REQUEST_UNITS - (request->size() - path.size());
  return fail(EXIT_USAGE, u"the file's path is too long for a request: at most " + digits(room) + u" characters");
}

int dump(const Text& run_name, const Text& file, uint32_t timeout_ms) {
  if (int bad = check_run_name(run_name)) return bad;
  Text path, request, answer;
  if (!absolute_path(file, &path)) return fail(EXIT_USAGE, u"not a usable file path: " + file);
  if (int bad = dump_request_for(file, path, &request)) return bad;
  if (int code = ask(run_name, request, timeout_ms, &answer)) return code;
  if (answer != u"OK") {
    Text kind = not_a_regular_file(path);
    return fail(EXIT_DUMP_REFUSED, u"the launcher of " + run_name + u" wrote no dump: " +
                                       (kind.empty() ? u"no Java VM is running, or it cannot create " + path
                                                     : path + u" is " + kind + u"; nothing was written"));
  }
  print(stdout, u"thread dump written to " + path + u"\n");
  return 0;
}

// Every directory of a RunName's shape under the base directory whose
// launcher serves a channel, with its identity; runs without a channel
// (not started yet, or ended without cleanup) are left out.
int list(uint32_t timeout_ms) {
  std::vector<Text> names;
  if (!run_directories(&names)) return fail(EXIT_NO_BASE, NO_BASE_MESSAGE);
  Text identity_request = plain_word(control_texts::identity_word.bytes);
  for (const Text& name : names) {
    if (!is_run_name(name.c_str())) continue;
    char16_t answer[CONTROL_TEXT_UNITS];
    ChannelObject foreign = CHANNEL_BLOCK;
    AskResult r = ask_launcher(name.c_str(), identity_request.c_str(), answer, timeout_ms, &foreign);
    if (r == ASK_ANSWERED) print(stdout, name + u"  " + answer + u"\n");
    if (r == ASK_NO_ANSWER) print(stdout, name + u"  (no answer)\n");
    if (r == ASK_FOREIGN) print(stdout, name + u"  (refused: " + foreign_text(name, shown_object_name(foreign, name)) + u")\n");
  }
  return 0;
}

// --timeout=MS: false when MS is no number of milliseconds up to an hour.
bool read_timeout(const Text& option, uint32_t* timeout_ms) {
  std::string number = output_bytes(option.substr(10));
  char* end = nullptr;
  unsigned long ms = strtoul(number.c_str(), &end, 10);
  if (end == number.c_str() || *end != 0 || ms > 3600000) return false;
  *timeout_ms = uint32_t(ms);
  return true;
}

}  // namespace

int run(const std::vector<Text>& arguments) {
  std::string help = usage_text(BASE_IN_HELP, NO_BASE_IN_HELP);
  uint32_t timeout_ms = DEFAULT_TIMEOUT_MS;
  size_t first = 0;
  for (; first < arguments.size() && arguments[first].rfind(u"--", 0) == 0; ++first) {
    const Text& option = arguments[first];
    if (option == u"--help") {
      fputs(help.c_str(), stdout);
      return 0;
    }
    if (option.rfind(u"--timeout=", 0) != 0) return fail(EXIT_USAGE, u"unknown option " + option);
    if (!read_timeout(option, &timeout_ms)) return fail(EXIT_USAGE, u"--timeout= takes a number of milliseconds up to 3600000");
  }
  size_t rest = arguments.size() - first;
  Text command = rest > 0 ? arguments[first] : u"";
  if (command == u"list" && rest == 1) return list(timeout_ms);
  if (command == u"identity" && rest == 2) return identity(arguments[first + 1], timeout_ms);
  if (command == u"dump" && rest == 3) return dump(arguments[first + 1], arguments[first + 2], timeout_ms);
  fputs(help.c_str(), stderr);
  return fail(EXIT_USAGE, rest == 0 ? Text(u"no command given") : u"unknown command or wrong arguments: " + command);
}

}  // namespace hullctl
