// An application's installation directory carried whole (--app-dir DIR):
// every file as an A block under its path in the tree, so that a jar run
// from its place there finds its home beside it, as it does where it was
// installed. The launcher writes the tree once into the user's cache, in
// an entry named by a hash of its content; %APPDIR% names its place.
#pragma once

#include <string>
#include <vector>

#include "format/settings_keys.h"
#include "runtime_image.h"

namespace hullpack {

// The settings key that names the tree's cache entry, and the token of
// its place.
constexpr const char* APP_ENTRY_KEY = settings_keys::app_entry;
constexpr const char* APP_DIR_TOKEN = setting_tokens::app_dir;

struct AppDir {
  std::string dir;                  // as given, made absolute and lexically normal
  std::vector<RuntimeFile> files;   // in name order; a link kept has `link` set
  std::vector<std::string> copied;  // links that lead outside, carried as what they name
  std::vector<std::string> skipped; // links that lead nowhere, left out
  std::string entry;                // "sha256-" and 32 hex digits
  int64_t size = 0;
};

// Reads the tree at `dir`. A link to a place inside it stays a link
// (`keep_links`, the Linux launcher's packages; a Windows package carries
// the file or directory it names, as making a link takes a right most
// Windows users lack); a link leading outside is carried as what it names
// and listed in `copied`, as Debian's installations are mostly links into
// /usr/share/java. Throws Failure: EXIT_INPUT for a file that cannot be
// read, a link that leads back into a directory it is in, or a file that is
// no plain file; EXIT_NAME for a path too long below the user's cache.
AppDir read_app_dir(const std::string& dir, bool keep_links);

// The path of `jar` inside the tree ("lib/ant.jar"), or "" when it lies
// outside: compared lexically, as the JVM names a class path entry.
std::string path_in_app_dir(const AppDir& app, const std::string& jar);

}  // namespace hullpack
