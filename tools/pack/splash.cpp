#include "splash.h"

#include <algorithm>
#include <filesystem>

#include "failure.h"
#include "format/settings_keys.h"
#include "inputs.h"
#include "jar_blocks.h"
#include "names.h"
#include "pack.h"

namespace hullpack {

namespace fs = std::filesystem;

bool scaled_variant(const std::string& image, const std::string& candidate) {
  const size_t dot = image.rfind('.');
  const std::string stem = image.substr(0, dot), ext = dot == std::string::npos ? "" : image.substr(dot);
  if (candidate.size() <= stem.size() + ext.size() + 2 || candidate.compare(0, stem.size(), stem) != 0 ||
      candidate.compare(candidate.size() - ext.size(), ext.size(), ext) != 0 || candidate[stem.size()] != '@')
    return false;
  const std::string middle = candidate.substr(stem.size() + 1, candidate.size() - ext.size() - stem.size() - 1);
  size_t digits = 0;
  while (digits < middle.size() && middle[digits] >= '0' && middle[digits] <= '9') ++digits;
  return digits > 0 && (middle.substr(digits) == "x" || middle.substr(digits) == "pct");
}

Splash find_splash(const PackOptions& o, const std::vector<Jar>& jars, const CarriedJars& carried, bool elf,
                   std::vector<std::string>* warnings) {
  Splash s;
  if (!o.splash.empty()) {
    input_file(o.splash, "the splash image");
    const std::string name = fs::path(o.splash).filename().string();
    s.files.push_back(SplashFile{name, o.splash});
    std::vector<SplashFile> variants;
    std::error_code ec;
    const fs::path dir = fs::path(o.splash).parent_path().empty() ? fs::path(".") : fs::path(o.splash).parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string other = it->path().filename().string();
      std::error_code ignored;
      if (it->is_regular_file(ignored) && scaled_variant(name, other))
        variants.push_back(SplashFile{other, it->path().string()});
    }
    std::sort(variants.begin(), variants.end(), [](const SplashFile& a, const SplashFile& b) { return a.name < b.name; });
    s.files.insert(s.files.end(), variants.begin(), variants.end());
    return s;
  }
  if (jars.empty() || !jars[0].zip || jars[0].manifest.splash_image.empty()) return s;
  const Jar& jar = jars[0];
  // java takes the name as an entry of the jar, a leading '/' and all.
  std::string wanted = jar.manifest.splash_image;
  while (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
  for (const JarEntry& e : jar.entries) {
    if (e.name != wanted) continue;
    s.files.push_back(SplashFile{e.name, "", &e});
    for (const JarEntry& other : jar.entries) {
      if (scaled_variant(e.name, other.name)) s.files.push_back(SplashFile{other.name, "", &other});
    }
    s.jar = &jar;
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
  if (s.files.empty()) return;
  settings->push_back(Setting{settings_keys::splash_image, s.files[0].name});
  if (!s.jar_element.empty()) settings->push_back(Setting{settings_keys::splash_jar, s.jar_element});
}

}  // namespace hullpack
