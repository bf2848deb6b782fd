#include "manifest_settings.h"

#include <cctype>

#include "failure.h"
#include "names.h"

namespace hullpack {

namespace {

std::vector<std::string> split_at(const std::string& s, char c) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(c, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

// Module and package names are dotted Java identifiers: nothing that would
// end the option's name or split its value ('=', ',', '/', a blank).
bool plain_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 0x80 && !std::isalnum(c) && c != '.' && c != '_' && c != '$') return false;
  }
  return true;
}

const char* const MANIFEST_KEYS[] = {settings_keys::manifest_exports, settings_keys::manifest_opens,
                                     settings_keys::manifest_native_access, settings_keys::manifest_agent};

}  // namespace

std::vector<std::string> module_pairs(const std::string& value, const std::string& attribute, const std::string& jar,
                                      std::vector<std::string>* warnings) {
  std::vector<std::string> pairs;
  // java splits at each blank; the empty elements between two are nothing.
  for (const std::string& element : split_at(value, ' ')) {
    if (element.empty()) continue;
    std::vector<std::string> parts = split_at(element, '/');
    // As java's split, which drops the empty strings at the end.
    while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() != 2 || !plain_name(parts[0]) || !plain_name(parts[1])) {
      warnings->push_back("the " + attribute + " of " + in_quotes(jar) + " names " + in_quotes(element) +
                          ", which is no module/package; skipped, as java does");
      continue;
    }
    pairs.push_back(parts[0] + "/" + parts[1]);
  }
  return pairs;
}

namespace {

// The pairs joined by one blank, a setting when there are any.
void add_pairs(const std::vector<std::string>& pairs, const char* key, std::vector<Setting>* settings) {
  std::string joined;
  for (const std::string& p : pairs) joined += (joined.empty() ? "" : " ") + p;
  if (!joined.empty()) settings->push_back(Setting{key, joined, "the manifest"});
}

}  // namespace

void add_manifest_settings(const Manifest& first, const std::string& jar_path, const std::string& main_class,
                           const std::string& agent_jar, std::vector<Setting>* settings,
                           std::vector<std::string>* warnings) {
  // java -cp reads no manifest for the VM: only the jar whose Main-Class
  // starts is read as java -jar reads it.
  if (first.main_class.empty() || first.main_class != main_class) return;
  add_pairs(module_pairs(first.add_exports, "Add-Exports", jar_path, warnings), settings_keys::manifest_exports, settings);
  add_pairs(module_pairs(first.add_opens, "Add-Opens", jar_path, warnings), settings_keys::manifest_opens, settings);
  if (first.has_native_access) {
    if (first.native_access != "ALL-UNNAMED")
      fail(EXIT_INPUT, "the manifest of " + in_quotes(jar_path) + " gives Enable-Native-Access: " +
                           in_quotes(first.native_access) + "; java takes only ALL-UNNAMED and, from Java 22 on, "
                           "refuses to start the jar with another value");
    settings->push_back(Setting{settings_keys::manifest_native_access, first.native_access, "the manifest"});
  }
  if (first.launcher_agent.empty()) return;
  if (agent_jar.empty())
    fail(EXIT_USAGE, "the manifest of " + in_quotes(jar_path) + " names the agent " +
                         in_quotes(first.launcher_agent) + " (Launcher-Agent-Class), which java starts from the jar itself; with --eager-jars the "
                         "package carries no jar: leave --eager-jars out");
  settings->push_back(Setting{settings_keys::manifest_agent, agent_jar, "the manifest"});
}

void refuse_manifest_settings(const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    for (const char* key : MANIFEST_KEYS) {
      if (s.key == key)
        fail(EXIT_SETTINGS, std::string("the setting ") + key + " is hullpack's own: it carries what the main jar's " +
                                "manifest gives the VM; leave it out of the settings (jvm.options takes options)");
    }
  }
}

}  // namespace hullpack
