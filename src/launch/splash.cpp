#include "launch/splash.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "format/format_texts.h"
#include "format/records.h"
#include "launch/launch_texts.h"

namespace {

// The library's entries, as its header declares them (the C convention).
using SplashInit = int (*)();
using SplashLoadFile = int (*)(const char* file8);
using SplashSetFileJarName = void (*)(const char* file8, const char* jar8);
using SplashSetScaleFactor = void (*)(float scale);
using SplashGetScaledImgNameMaxPstfixLen = int (*)(const char* file8);
using SplashGetScaledImageName = unsigned char (*)(const char* jar8, const char* file8, float* scale, char* scaled8,
                                                   size_t room);

// The splash library beside the JVM library's directory: a JDK's
// lib/server/libjvm.so has lib/libsplashscreen.so, bin\server\jvm.dll has
// bin\splashscreen.dll (and a JDK 8's jre/lib/amd64/server its amd64).
char16_t* splash_library_path(const char16_t* jvm_path16) {
  char16_t* p = replace_unit(jvm_path16, ALTERNATE_PATH_SEPARATOR, PATH_SEPARATOR);
  for (int up = 0; up < 2; ++up) {
    int32_t at = find_last_16(p, PATH_SEPARATOR_TEXT);
    if (at < 0) {
      tracked_free(p, __LINE__);
      return nullptr;
    }
    p[at] = 0;
  }
  char16_t* name = unscramble_text16(platform_texts::splash_library.bytes);
  char16_t* path = format_text("%s%s%s", p, PATH_SEPARATOR_TEXT, name);
  tracked_free(name, __LINE__);
  tracked_free(p, __LINE__);
  return path;
}

void* entry_of(Handle library, const char* stored_name8) {
  char* name = unscramble_text(stored_name8);
  void* entry = library_entry(library, name);
  tracked_free(name, __LINE__);
  return entry;
}

// The image for the display's scale, as java asks the library for it: the
// name with its scale's suffix (splash@2x.png, splash@150pct.png) when the
// library finds that file, which for a jar's image java then takes from the
// jar and the package carries beside the image. NULL, and scale 1, for the
// image itself. The 8-bit path of the system's own encoding.
char* scaled_image(Handle library, const char* named8, const char* jar8, const char16_t* resource_dir16,
                   float* scale) {
  *scale = 1.0f;
  auto room = reinterpret_cast<SplashGetScaledImgNameMaxPstfixLen>(
      entry_of(library, launch_texts::splash_scaled_length.bytes));
  auto name = reinterpret_cast<SplashGetScaledImageName>(entry_of(library, launch_texts::splash_scaled_name.bytes));
  if (room == nullptr || name == nullptr) return nullptr;
  const int n = room(named8);
  if (n <= 0) return nullptr;
  char* scaled8 = static_cast<char*>(tracked_alloc(n + 1));
  float found_scale = 1.0f;
  if (name(jar8, named8, &found_scale, scaled8, static_cast<size_t>(n)) == 0) {
    tracked_free(scaled8, __LINE__);
    return nullptr;
  }
  if (jar8 != nullptr) {
    // The jar's variant, as the package wrote it beside the image.
    char16_t* relative = SETTINGS_IN_UTF8 ? utf16_text(scaled8) : widen(scaled8);
    char16_t* path = format_text("%s%s%s", resource_dir16, PATH_SEPARATOR_TEXT, relative);
    tracked_free(relative, __LINE__);
    tracked_free(scaled8, __LINE__);
    scaled8 = nullptr;
    bool lossy = false;
    if (path_exists(path)) scaled8 = code_page_text(path, &lossy);
    tracked_free(path, __LINE__);
    if (scaled8 == nullptr) return nullptr;
  }
  *scale = found_scale;
  return scaled8;
}

// The library's answer for the image: shown, or why not.
const char* show_with(Handle library, const char16_t* file16, const char16_t* named16, const char16_t* jar16,
                      const char16_t* resource_dir16) {
  auto init = reinterpret_cast<SplashInit>(entry_of(library, launch_texts::splash_init.bytes));
  auto load = reinterpret_cast<SplashLoadFile>(entry_of(library, launch_texts::splash_load_file.bytes));
  auto names = reinterpret_cast<SplashSetFileJarName>(entry_of(library, launch_texts::splash_set_names.bytes));
  auto scale = reinterpret_cast<SplashSetScaleFactor>(entry_of(library, launch_texts::splash_set_scale.bytes));
  if (init == nullptr || load == nullptr || names == nullptr || init() == 0) return launch_texts::splash_not_shown.bytes;
  bool lossy = false;
  char* file8 = code_page_text(file16, &lossy);
  char* named8 = code_page_text(named16, &lossy);
  char* jar8 = jar16 != nullptr ? code_page_text(jar16, &lossy) : nullptr;
  float factor = 1.0f;
  char* scaled8 = scaled_image(library, named8, jar8, resource_dir16, &factor);
  if (scale != nullptr) scale(factor);
  load(scaled8 != nullptr ? scaled8 : file8);
  if (scaled8 != nullptr) tracked_free(scaled8, __LINE__);
  // What java.awt.SplashScreen reports as the image's URL: the entry in its
  // jar, or the file.
  names(named8, jar8);
  tracked_free(file8, __LINE__);
  tracked_free(named8, __LINE__);
  if (jar8 != nullptr) tracked_free(jar8, __LINE__);
  return launch_texts::splash_shown.bytes;
}

}  // namespace

void show_splash(const char* settings8, const char16_t* jvm_path16, const char16_t* resource_dir16,
                 const char16_t* jar_dir16) {
  char16_t* image = stored_setting(settings8, format_texts::key_splash_image.bytes, nullptr);
  if (image == nullptr || resource_dir16 == nullptr) return;
  char16_t* jar = stored_setting(settings8, format_texts::key_splash_jar.bytes, nullptr);
  if (jar != nullptr && jar_dir16 != nullptr) jar = expand_stored(jar, environment_texts::token_jar_dir.bytes, jar_dir16);
  if (jar != nullptr && jar_dir16 == nullptr) {
    // The jar's classes were defined at start: the image is named by its file.
    tracked_free(jar, __LINE__);
    jar = nullptr;
  }
  char16_t* file = format_text("%s%s%s", resource_dir16, PATH_SEPARATOR_TEXT, image);
  char16_t* library_path = splash_library_path(jvm_path16);
  Handle library = library_path != nullptr ? load_library(library_path) : nullptr;
  const char* outcome = library != nullptr ? show_with(library, file, jar != nullptr ? image : file, jar, resource_dir16)
                                           : launch_texts::splash_no_library.bytes;
  if (trace_flag) {
    char* said = unscramble_text(outcome);
    TRACE_STORED(launch_texts::trace_splash.bytes, file, library_path ? library_path : u"", said);
    tracked_free(said, __LINE__);
  }
  tracked_free(library_path, __LINE__);
  tracked_free(file, __LINE__);
  tracked_free(image, __LINE__);
  if (jar != nullptr) tracked_free(jar, __LINE__);
}
