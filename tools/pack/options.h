// hullpack's options, in one table: the parser reads the command line by
// it, --help lists it, and the tests check the two against each other.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hullpack {

enum class OptionKind {
  FLAG,      // --json: no value
  VALUE,     // --out FILE: once at most
  REPEATED,  // --set KEY=VALUE: any number of times, in order
  COMMAND,   // --help, --version, --extract DIR FILE: the whole command line
};

struct Option {
  const char* name;
  const char* value;   // the value as the manual names it; nullptr for none
  OptionKind kind;
  bool empty_value;    // an empty value reaches its own check (an empty name is refused with its own message)
  const char* group;   // the heading of the manual's group that starts here, or nullptr
  const char* help;    // its lines in the manual, '\n' between them
};

extern const Option OPTIONS[];
extern const size_t OPTION_COUNT;

// A usage error: the message, and exit 2 with a pointer to --help.
struct Usage {
  std::string what;
};
[[noreturn]] void usage_error(const std::string& what);

// What the command line gave, by option name.
struct CommandLine {
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> lists;
  std::set<std::string> flags;
};

// Every argument after argv[0], each an option of the table with its value
// as the next argument or after "=" (the form for a value that begins with
// "--"); throws Usage for an unknown option, a missing or empty value, a
// single option given twice and any other argument. Commands are read
// before this, by the caller.
CommandLine parse_options(const std::vector<std::string>& args);

// Lookups by name; a name that is not in the table is an internal error.
bool given(const CommandLine& c, const char* name);
std::string value_of(const CommandLine& c, const char* name);  // "" when not given
std::vector<std::string> list_of(const CommandLine& c, const char* name);

// The option lines of the manual's OPTIONS section, by group.
std::string options_manual();

}  // namespace hullpack
