// Settings files, the settings text and the warnings about what the
// launcher will make of them.
#include "settings.h"

#include <map>
#include <set>

#include "base/switches.h"
#include "failure.h"
#include "inputs.h"
#include "names.h"
#include "format/records.h"
#include "format/settings_keys.h"
#include "utf.h"

namespace hullpack {

Setting make_setting(const std::string& key, const std::string& value, const std::string& where) {
  const std::string at = where + ": ";
  if (key.empty()) fail(EXIT_SETTINGS, at + "empty settings key; write the line as key=value");
  if (key.find('=') != std::string::npos) fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds \"=\"");
  if (key.find('\n') != std::string::npos || key.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds a line feed or NUL");
  Setting s{key, value, where};
  try {
    utf8_to_utf16(key, EXIT_SETTINGS);
    utf8_to_utf16(value, EXIT_SETTINGS);
  } catch (const Failure& f) {
    fail(EXIT_SETTINGS, at + "setting " + in_quotes(key) + ": " + f.what());
  }
  if (s.key.size() > static_cast<size_t>(MAX_SETTINGS_KEY))
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " is " + std::to_string(s.key.size()) +
                            " characters long; the launcher looks up keys of at most " +
                            std::to_string(MAX_SETTINGS_KEY));
  if (value.find('\n') != std::string::npos || value.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the value of " + in_quotes(key) + " holds a line feed or NUL");
  // Any other word would leave the switches on without a word.
  if (key == settings_keys::launcher_switches && value != "off" && value != "on")
    fail(EXIT_SETTINGS, at + "the setting " + key + " takes off or on, not " + in_quotes(value));
  return s;
}

// Converts in place and must run only once on a list: a second pass would read the Latin-1 bytes
// as UTF-8.
void settings_for_stub(std::vector<Setting>* settings, bool latin1) {
  if (!latin1) return;
  for (Setting& s : *settings) {
    try {
      s.key = utf8_to_latin1(s.key, EXIT_SETTINGS);
      s.value = utf8_to_latin1(s.value, EXIT_SETTINGS);
    } catch (const Failure& f) {
      fail(EXIT_SETTINGS, (s.where.empty() ? "" : s.where + ": ") + "setting " + in_quotes(s.key) + ": " + f.what() +
                              " (a Windows launcher passes options in the system's code page; a Linux one takes UTF-8)");
    }
  }
}

Setting parse_setting(const std::string& line, const std::string& where) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) fail(EXIT_SETTINGS, where + ": " + in_quotes(line) + " is not key=value; write it as key=value");
  // For "class.path=a=b;c" the key is "class.path" and the value "a=b;c". Nothing is trimmed, so
  // blanks around the "=" stay. "chdir=" gives an empty value, while "=x" gives an empty key,
  // which make_setting refuses.
  return make_setting(line.substr(0, eq), line.substr(eq + 1), where);
}

std::vector<Setting> read_settings_file(const std::string& path) {
  std::string text = read_whole(path, "the settings file");
  std::vector<Setting> settings;
  // Left in, the mark would become part of the first key, or hide the "#" of a comment on the
  // first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t at = 0;
  // Skipped lines count too, so the number in a message is the line's place in the file.
  for (int number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    // The last line may lack its LF; `at` then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Done before the blank test, which would otherwise take a lone CR for content. One CR goes,
    // and only at the end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of nothing but blanks is a blank line too.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    settings.push_back(parse_setting(line, path + ":" + std::to_string(number)));
  }
  return settings;
}

void append_jvm_options(std::vector<Setting>* settings, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  Setting* options = nullptr;
  for (Setting& s : *settings) {
    if (s.key == settings_keys::jvm_options) {
      options = &s;
      break;
    }
  }
  if (options == nullptr) {
    settings->push_back(Setting{settings_keys::jvm_options, "", "--java-options"});
    options = &settings->back();
  } else {
    options->where += " and --java-options";
  }
  for (const std::string& text : texts) {
    make_setting(settings_keys::jvm_options, text, "--java-options");
    // An empty jvm.options is an absent one: nothing to keep apart from.
    options->value += (options->value.empty() ? "" : " ") + text;
  }
}

std::string settings_text(const std::vector<Setting>& settings) {
  std::string text = "\n";
  for (const Setting& s : settings) text += s.key + "=" + s.value + "\n";
  // Appended as a character, since as a string literal it would add nothing.
  text += '\0';
  return text;
}

std::vector<std::string> duplicate_keys(const std::vector<Setting>& settings) {
  std::map<std::string, int> seen;
  std::vector<std::string> dups;
  for (const Setting& s : settings) {
    // The count passes 2 once, so a key given four times is listed once.
    if (++seen[s.key] == 2) dups.push_back(s.key);
  }
  return dups;
}

std::vector<std::string> settings_warnings(const std::vector<Setting>& settings) {
  std::vector<std::string> warnings;
  for (const std::string& key : duplicate_keys(settings))
    warnings.push_back("the settings key " + in_quotes(key) + " is given more than once; the launcher reads the first value");
  std::set<std::string> warned;
  for (const Setting& s : settings) {
    if (!warned.insert(s.key).second) continue;  // the launcher never reads a repetition
    if (s.value.empty()) {
      warnings.push_back("the value of " + in_quotes(s.key) + " is empty; the launcher treats the key as absent");
    } else if (s.key == settings_keys::options_file && s.value != "off" && s.value != "on") {
      warnings.push_back(s.key + "=" + s.value + " is neither off nor on; the launcher reads the options file beside "
                         "the executable unless the value is off");
    } else if (s.key == settings_keys::heap_mb) {
      // A share of the machine's memory: 1% to 100%.
      const std::string share = s.value.back() == '%' ? s.value.substr(0, s.value.size() - 1) : "";
      bool digits = s.value.find_first_not_of("0123456789") == std::string::npos;
      bool percent = !share.empty() && share.size() <= 3 && share.find_first_not_of("0123456789") == std::string::npos &&
                     std::stoi(share) >= 1 && std::stoi(share) <= 100;
      if (percent) continue;
      if (!digits || s.value.size() > 9)
        warnings.push_back(s.key + "=" + s.value + " is neither a number of MiB nor a share of the memory (such as 50%); "
                           "the VM will not take it as its heap size");
      else if (std::stol(s.value) < MIN_HEAP_MB)
        warnings.push_back(s.key + "=" + s.value + " is below " + std::to_string(MIN_HEAP_MB) +
                           " MiB, the least heap the launcher gives; the application may not start");
    }
  }
  return warnings;
}

}  // namespace hullpack
