// Launch settings as the user gives them (--settings files and --set) and
// as the V block carries them, with what the launcher will make of them.
#pragma once

#include <string>
#include <vector>

#include "format/settings_keys.h"

namespace hullpack {

// One launch setting, in UTF-8 until the stub is known: a Linux launcher
// reads its settings as UTF-8, a Windows one as Latin-1 (settings_for_stub).
struct Setting {
  std::string key;
  std::string value;
  std::string where = "";  // the origin, for a message: "--set", "app.cfg:3"
};

// Checks a key and value given in UTF-8; `where` names the origin in the
// message ("--set", "app.cfg:3").
Setting make_setting(const std::string& key, const std::string& value, const std::string& where);
// The settings in the stub's encoding: Latin-1 for a Windows stub (`latin1`),
// whose options reach the VM in the system's code page (a character beyond
// U+00FF is refused, EXIT_SETTINGS, naming its origin); UTF-8 as given for
// a Linux one.
void settings_for_stub(std::vector<Setting>* settings, bool latin1);
// "key=value" split at the first "=".
Setting parse_setting(const std::string& line, const std::string& where);
// A settings file: key=value lines, blank lines and '#' comments ignored,
// a trailing CR dropped, a leading UTF-8 byte order mark skipped.
std::vector<Setting> read_settings_file(const std::string& path);
// --java-options: each text appended, in order and a blank before it, to
// the jvm.options the launcher reads (the first one, from --settings or
// --set), or to a new jvm.options when there is none. The launcher splits
// the whole as a command line, so a text may hold several options. Throws
// Failure(EXIT_SETTINGS) for a text the setting cannot hold.
void append_jvm_options(std::vector<Setting>* settings, const std::vector<std::string>& texts);
// The V payload: LF, then "key=value" LF per setting, then NUL.
std::string settings_text(const std::vector<Setting>& settings);
// Keys given more than once (the launcher reads the first), each once, in
// order of their second appearance.
std::vector<std::string> duplicate_keys(const std::vector<Setting>& settings);
// What the launcher will make of the settings that a user may not expect:
// repeated keys, empty values (taken as absent), a heap size it cannot use.
std::vector<std::string> settings_warnings(const std::vector<Setting>& settings);

// The keys are format/settings_keys.h's; the main class is read by the
// Java side.
// The launcher replaces it in the class path with the executable's own path.
constexpr const char* EXE_PATH_TOKEN = setting_tokens::exe_path;

}  // namespace hullpack
