// What `java -jar` reads from the main jar's manifest for the VM, as
// settings the launcher applies in the running VM as java does: the
// packages of Add-Exports and Add-Opens, Enable-Native-Access, and the jar
// of a Launcher-Agent-Class.
#pragma once

#include <string>
#include <vector>

#include "jars.h"
#include "settings.h"

namespace hullpack {

// The "module/package" pairs of an Add-Opens or Add-Exports value (which
// `attribute` names), split at blanks as java splits it. An element java
// would pass over (not exactly one '/', an empty name, or a character no
// module or package name holds) is left out, with a warning naming `jar`.
std::vector<std::string> module_pairs(const std::string& value, const std::string& attribute, const std::string& jar,
                                      std::vector<std::string>* warnings);

// What the manifest of the first jar, `first` (read from `jar_path`), gives
// the VM, added to `settings` when the package starts that jar's
// Main-Class, as java -jar does; `main_class` is the package's (dotted).
// `agent_jar` is the jar's class path entry in the user's cache
// ("%JARDIR%/app.jar"), empty when the jar does not travel whole.
// Throws Failure: EXIT_INPUT for an Enable-Native-Access other than
// ALL-UNNAMED (java refuses to start the jar), EXIT_USAGE for an agent
// without its jar (--eager-jars).
void add_manifest_settings(const Manifest& first, const std::string& jar_path, const std::string& main_class,
                           const std::string& agent_jar, std::vector<Setting>* settings,
                           std::vector<std::string>* warnings);

// The manifest's keys are hullpack's to write: a user's line of one is
// refused (EXIT_SETTINGS).
void refuse_manifest_settings(const std::vector<Setting>& settings);

}  // namespace hullpack
