#include "class_path_settings.h"

#include "jar_blocks.h"

#include <algorithm>
#include <cstring>

#include "boot_jar.h"
#include "jars.h"
#include "names.h"
#include "failure.h"
#include "pack.h"
#include "utf.h"

namespace hullpack {

namespace {

// The first main.class line is the one the launcher reads.
bool has_main_class_setting(const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (s.key == settings_keys::main_class) return !s.value.empty();
  }
  return false;
}

}  // namespace

std::string default_main_class(const PackOptions& o, const std::vector<Jar>& jars) {
  if (!o.main_class.empty() || has_main_class_setting(o.settings) || jars.empty()) return o.main_class;
  // The jars that may start the whole, each main class once, in class path order.
  std::vector<std::pair<std::string, std::string>> found;  // main class, its jars
  for (const Jar& jar : jars) {
    if (!jar.starts || jar.manifest.main_class.empty()) continue;
    auto same = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == jar.manifest.main_class; });
    if (same == found.end()) found.emplace_back(jar.manifest.main_class, in_quotes(jar.path));
    else same->second += ", " + in_quotes(jar.path);
  }
  if (found.size() == 1) return found[0].first;
  if (found.empty()) return jars[0].manifest.main_class;  // only jars a Class-Path reaches: the first one's, as java -jar
  std::string which;
  for (const auto& [main, where] : found) which += (which.empty() ? "" : "; ") + main + " of " + where;
  fail(EXIT_CLASSES, "the jars given name " + std::to_string(found.size()) + " main classes in their manifests: " +
                         which + "; hullpack picks none of them by the jars' order: give --main-class NAME");
}

std::string settings_for_classes(const PackOptions& o, const uint8_t* head, size_t n, std::vector<Setting>* settings,
                                 const CarriedJars& carried) {
  std::string main;
  // The launcher and the Java side read the first line of a key.
  const auto first_of = [&](const char* key) -> Setting* {
    for (Setting& s : *settings) {
      if (s.key == key) return &s;
    }
    return nullptr;
  };
  Setting* main_setting = first_of(settings_keys::main_class);
  if (!o.main_class.empty()) {
    main = make_setting(settings_keys::main_class, o.main_class, "--main-class").value;
    if (main_setting != nullptr && !main_setting->value.empty() && main_setting->value != main)
      fail(EXIT_SETTINGS, "--main-class " + o.main_class + " differs from the setting " + settings_keys::main_class + "=" +
                              main_setting->value);
  } else if (main_setting != nullptr) {
    main = main_setting->value;
  }
  if (main.empty())
    fail(EXIT_CLASSES, "the package has classes but no main class to start; give --main-class NAME "
                       "(a dotted name, such as demo.Main)");
  if (main.find('/') != std::string::npos || main.front() == '.' || main.back() == '.')
    fail(EXIT_CLASSES, "the main class \"" + main + "\" is not a dotted class name (such as demo.Main)");
  if (main_setting != nullptr) main_setting->value = main;
  else settings->push_back(Setting{settings_keys::main_class, main});

  const bool pe = n >= 2 && head[0] == 'M' && head[1] == 'Z';
  const bool elf = n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  if (!pe && !elf)
    fail(EXIT_STUB, "the stub is neither a Windows (PE) nor a Linux (ELF) executable; hullpack cannot tell how its "
                    "class path is written");
  const char* separator = pe ? ";" : ":";
  const std::string carried_path = carried_class_path(carried, pe ? "\\" : "/", separator);
  std::string jar = std::string(setting_tokens::resource_dir) + (pe ? "\\" : "/") +
                    (o.runtime_side.empty() ? BOOT_DIR_NAME : BOOT_JAR_NAME);
  // The jars, whole in the user's cache, are read by the system class
  // loader as `java -cp` reads them; the Java side is among them unless the
  // user brings their own.
  if (!carried.files.empty()) jar = o.runtime_side.empty() ? carried_path : jar + separator + carried_path;
  Setting* class_path = first_of(settings_keys::class_path);
  if (class_path == nullptr) settings->push_back(Setting{settings_keys::class_path, jar});
  else class_path->value = class_path->value.empty() ? jar : jar + separator + class_path->value;
  std::replace(main.begin(), main.end(), '.', '/');
  return main;
}


}  // namespace hullpack
