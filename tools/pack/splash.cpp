#include "splash.h"

#include <filesystem>

#include "failure.h"
#include "format/settings_keys.h"
#include "inputs.h"
#include "jar_blocks.h"
#include "names.h"
#include "pack.h"

namespace hullpack {

namespace fs = std::filesystem;

Splash find_splash(const PackOptions& o, const std::vector<Jar>& jars, const CarriedJars& carried, bool elf,
                   std::vector<std::string>* warnings) {
  Splash s;
  if (!o.splash.empty()) {
    input_file(o.splash, "the splash image");
    s.name = fs::path(o.splash).filename().string();
    s.path = o.splash;
    return s;
  }
  if (jars.empty() || !jars[0].zip || jars[0].manifest.splash_image.empty()) return s;
  const Jar& jar = jars[0];
  // java takes the name as an entry of the jar, a leading '/' and all.
  std::string wanted = jar.manifest.splash_image;
  while (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
  for (const JarEntry& e : jar.entries) {
    if (e.name != wanted) continue;
    s.name = e.name;
    s.jar = &jar;
    s.entry = &e;
    for (const CarriedFile& f : carried.files) {
      if (f.path == jar.path) s.jar_element = std::string(JAR_DIR_TOKEN) + (elf ? "/" : "\\") + f.name;
    }
    return s;
  }
  warnings->push_back("the jar " + in_quotes(jar.path) + " names the splash screen image " +
                      in_quotes(jar.manifest.splash_image) + " (SplashScreen-Image), which it does not hold: the "
                      "package shows no splash screen, as java shows none");
  return s;
}

void add_splash_settings(const Splash& s, std::vector<Setting>* settings) {
  if (s.name.empty()) return;
  settings->push_back(Setting{settings_keys::splash_image, s.name});
  if (!s.jar_element.empty()) settings->push_back(Setting{settings_keys::splash_jar, s.jar_element});
}

}  // namespace hullpack
