// hullctl's exit codes, its help, which differs between the systems only
// in where the runs' base directory is, and what it says when a launcher
// does not answer.
#pragma once

#include <cstdint>
#include <string>

#include "control/client.h"

namespace hullctl {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NOT_SERVED = 3;
constexpr int EXIT_NO_ANSWER = 4;
constexpr int EXIT_DUMP_REFUSED = 5;
constexpr int EXIT_NO_BASE = 6;
constexpr int EXIT_FOREIGN = 7;
constexpr uint32_t DEFAULT_TIMEOUT_MS = 5000;

// `base` names the base directory, `no_base` says when it is unknown; each
// line of `base` fits the help's right column.
inline std::string usage_text(const std::string& base, const std::string& no_base) {
  return "usage: hullctl [--timeout=MS] COMMAND\n"
         "\n"
         "Talks to running Hull launchers through their control channel.\n"
         "\n"
         "commands:\n"
         "  list                    the RunName of every launcher that serves a channel,\n"
         "                          found from the run directories under the base\n"
         "                          directory " + base + ",\n"
         "                          each with its identity\n"
         "  identity RUNNAME        the launcher's executable name and process id\n"
         "  dump RUNNAME FILE       the stacks of all Java threads into FILE (replaced\n"
         "                          when it exists; only a regular file is written,\n"
         "                          never a FIFO, a device or a link); a relative FILE\n"
         "                          is taken from the current directory\n"
         "\n"
         "options:\n"
         "  --timeout=MS            wait at most MS milliseconds for an answer\n"
         "                          (default 5000)\n"
         "  --help                  this text\n"
         "\n"
         "exit codes: 0 done, 1 internal failure, 2 usage, 3 no launcher serves\n"
         "that RunName, 4 no answer within the timeout, 5 the launcher wrote no dump\n"
         "(no Java VM is running, or FILE cannot be created or is not a regular\n"
         "file), 6 the base directory is unknown (" + no_base + "), 7 an object\n"
         "of the run's channel is another user's or open to others, so it is not\n"
         "the launcher's: nothing was asked.\n";
}

// What is said of a run whose channel object `object_name` is not the
// user's own.
inline std::u16string foreign_text(const std::u16string& run_name, const std::u16string& object_name) {
  return u"the channel object " + object_name + u" of " + run_name +
         u" is another user's or open to others, so it is not the launcher's: nothing was asked";
}

// 0 for an answer; otherwise the exit code, with what to say in `message`.
// `object_name` names the object refused on ASK_FOREIGN.
inline int ask_failure(AskResult r, const std::u16string& run_name, uint32_t timeout_ms,
                       const std::u16string& object_name, std::u16string* message) {
  const auto digits = [](uint32_t v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  switch (r) {
    case ASK_ANSWERED:
      return 0;
    case ASK_NOT_SERVED:
      *message = u"no launcher serves the RunName " + run_name;
      return EXIT_NOT_SERVED;
    case ASK_NO_ANSWER:
      *message = u"the launcher of " + run_name + u" did not answer within " + digits(timeout_ms) + u" ms";
      return EXIT_NO_ANSWER;
    case ASK_FOREIGN:
      *message = foreign_text(run_name, object_name);
      return EXIT_FOREIGN;
    case ASK_TOO_LONG:
      break;
  }
  *message = u"the request is longer than " + digits(MAX_REQUEST_UNITS) + u" characters";
  return EXIT_USAGE;
}

}  // namespace hullctl
