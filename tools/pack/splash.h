// The splash screen a package shows before its VM starts, as java shows
// it: the image of --splash, or the one the first jar's manifest names
// (SplashScreen-Image). It travels as a file the launcher writes into the
// run's directory (an F record), named by the setting splash.image; for
// the jar's image, splash.jar names the jar in the user's cache, so that
// java.awt.SplashScreen reports the image's URL in its jar, as under java.
#pragma once

#include <string>
#include <vector>

#include "jars.h"
#include "settings.h"

namespace hullpack {

struct PackOptions;
struct CarriedJars;

struct Splash {
  std::string name;                 // the record's name, UTF-8; empty: no splash
  std::string path;                 // --splash's file; empty: `entry` of `jar`
  const Jar* jar = nullptr;
  const JarEntry* entry = nullptr;
  std::string jar_element;          // %JARDIR% and the jar's file name, when carried whole
};

// The splash of the package: --splash first, else the first jar's
// SplashScreen-Image. A manifest's image the jar does not hold is a
// warning and no splash (java shows none either). Throws Failure
// (EXIT_INPUT) for a --splash that cannot be read.
Splash find_splash(const PackOptions& o, const std::vector<Jar>& jars, const CarriedJars& carried, bool elf,
                   std::vector<std::string>* warnings);

// splash.image and splash.jar for `s`.
void add_splash_settings(const Splash& s, std::vector<Setting>* settings);

}  // namespace hullpack
