// Launch settings as the user gives them (--settings files and --set) and
// as the V block carries them, with what the launcher will make of them.
#pragma once

#include <string>
#include <vector>

#include "format/settings_keys.h"

namespace hullpack {

// One launch setting, already in the launcher's 8-bit (Latin-1) form.
struct Setting {
  std::string key;
  std::string value;
};

// Checks a key and value given in UTF-8 and converts them; `where` names
// the origin in the message ("--set", "app.cfg:3").
Setting make_setting(const std::string& key, const std::string& value, const std::string& where);
// "key=value" split at the first "=".
Setting parse_setting(const std::string& line, const std::string& where);
// A settings file: key=value lines, blank lines and '#' comments ignored,
// a trailing CR dropped, a leading UTF-8 byte order mark skipped.
std::vector<Setting> read_settings_file(const std::string& path);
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
constexpr const char* EXE_PATH_TOKEN = "%EXEPATH%";

}  // namespace hullpack
