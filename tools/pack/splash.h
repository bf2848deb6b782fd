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

// One file of the splash: the image, or a variant of it for a scaled
// display (splash@2x.png, splash@150pct.png), which java's splash library
// looks for beside the image.
struct SplashFile {
  std::string name;                 // the record's name, UTF-8
  std::string path;                 // --splash's file or its variant; empty: `entry` of the jar
  const JarEntry* entry = nullptr;
};

struct Splash {
  std::vector<SplashFile> files;    // the image first; empty: no splash
  const Jar* jar = nullptr;
  std::string jar_element;          // %JARDIR% and the jar's file name, when carried whole
};

// Whether `candidate` is `image` with a scale's suffix before its
// extension (after its last '.', as the splash library splits it): "@" and
// digits, then "x" or "pct".
bool scaled_variant(const std::string& image, const std::string& candidate);

// The splash of the package: --splash first, else the first jar's
// SplashScreen-Image, each with the variants beside it (in its directory,
// in the jar). A manifest's image the jar does not hold is a
// warning and no splash (java shows none either). Throws Failure
// (EXIT_INPUT) for a --splash that cannot be read.
Splash find_splash(const PackOptions& o, const std::vector<Jar>& jars, const CarriedJars& carried, bool elf,
                   std::vector<std::string>* warnings);

// splash.image and splash.jar for `s`.
void add_splash_settings(const Splash& s, std::vector<Setting>* settings);

}  // namespace hullpack
