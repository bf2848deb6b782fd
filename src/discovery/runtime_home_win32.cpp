// A Java runtime below its home on Windows: its library, its bitness, its
// release file's version, and how a source offers what it found.
#include <windows.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"
#include "discovery/image.h"
#include "discovery/runtime_home.h"

namespace {

constexpr int32_t WORD_BYTES = 64;
// Release files are a few KiB; the version line comes near the top.
constexpr uint32_t RELEASE_BYTES = 16384;

// The first bytes of a file into `buffer`; -1 when it cannot be read.
int32_t read_head(const char16_t* path16, uint8_t* buffer, uint32_t capacity) {
  Handle file = open_file(path16, FILE_READ_EXISTING);
  if (file == HULL_INVALID_HANDLE) return -1;
  uint32_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(file), buffer + total, DWORD(capacity - total), &got, nullptr) || got == 0) break;
    total += got;
    if (total == capacity) break;
  }
  CloseHandle(static_cast<HANDLE>(file));
  return int32_t(total);
}

char16_t* with_leaf(const char16_t* home16, const char* stored_leaf8) {
  char leaf[WORD_BYTES];
  unscramble_into(leaf, WORD_BYTES, stored_leaf8);
  return format_text("%s%S", home16, leaf);
}

char16_t* release_version_in(const char16_t* home16) {
  char16_t* path = with_leaf(home16, discovery_texts::release_leaf.bytes);
  uint8_t text[RELEASE_BYTES];
  int32_t n = read_head(path, text, RELEASE_BYTES - 1);
  tracked_free(path, __LINE__);
  if (n < 0) return nullptr;
  text[n] = 0;
  return release_version(reinterpret_cast<char*>(text));
}

char16_t* place_text(const Place& place, uint32_t view) {
  if (place.kind == PLACE_REGISTRY) {
    char word[WORD_BYTES];
    unscramble_into(word, WORD_BYTES, view == VIEW_64 ? discovery_texts::word_64.bytes : discovery_texts::word_32.bytes);
    return format_stored(discovery_texts::place_registry.bytes, place.key8, word);
  }
  return format_stored(place.kind == PLACE_JAVA_HOME ? discovery_texts::place_java_home.bytes
                                                     : discovery_texts::place_search_path.bytes,
                       place.path16);
}

}  // namespace

int32_t library_bitness(const char16_t* library16) {
  uint8_t head[IMAGE_HEAD_BYTES];
  int32_t n = read_head(library16, head, IMAGE_HEAD_BYTES);
  return n < 0 ? 0 : image_bitness(head, n);
}

char16_t* home_version(const char16_t* home16) {
  char16_t* version = release_version_in(home16);
  if (version != nullptr) return version;
  char suffix[WORD_BYTES];
  unscramble_into(suffix, WORD_BYTES, discovery_texts::jre_suffix.bytes);
  char16_t* suffix16 = widen(suffix);
  int32_t n = length_16(home16), k = length_16(suffix16);
  bool below_jre = n > k && equals_16(home16 + n - k, suffix16);
  tracked_free(suffix16, __LINE__);
  if (!below_jre) return nullptr;
  char16_t* parent = copy_text(home16);
  parent[n - k] = 0;
  version = release_version_in(parent);
  tracked_free(parent, __LINE__);
  return version;
}

char16_t* plain_home(const char16_t* home16) {
  char16_t* home = copy_text(home16);
  int32_t n = length_16(home);
  while (n > 0 && (home[n - 1] == PATH_SEPARATOR || home[n - 1] == ALTERNATE_PATH_SEPARATOR)) home[--n] = 0;
  return home;
}

namespace {

const char* const library_layouts[] = {discovery_texts::library_server.bytes, discovery_texts::library_client.bytes,
                                       discovery_texts::library_jdk8_server.bytes,
                                       discovery_texts::library_jdk8_client.bytes};

}  // namespace

char16_t* library_in_home(const char16_t* home16) {
  for (const char* layout : library_layouts) {
    char16_t* library = with_leaf(home16, layout);
    if (path_exists(library) && !is_directory(library)) return library;
    tracked_free(library, __LINE__);
  }
  return nullptr;
}

void offer(const Offer& offer, const char16_t* version16, char16_t* library16, const Place& place) {
  if (library16 == nullptr) return;
  int32_t bitness = library_bitness(library16);
  bool other = offer.view == OWN_VIEW ? bitness == OTHER_BITNESS : bitness != OWN_BITNESS;
  // An image of the own bitness in the other view is neither taken nor named.
  if (!other && offer.view != OWN_VIEW) return;
  char16_t* where = place_text(place, offer.view);
  if (other) {
    other_bitness_runtime(offer.context, version16, library16, where);
  } else {
    offer.visit(offer.context, version16, library16, where);
  }
  tracked_free(where, __LINE__);
}

void offer_home(const Offer& o, const char16_t* home16, const Place& place) {
  char16_t* home = plain_home(home16);
  char16_t* version = home_version(home);
  offer(o, version, library_in_home(home), place);
  tracked_free(version, __LINE__);
  tracked_free(home, __LINE__);
}

char16_t* library_below_home(const char16_t* home16) {
  char16_t* home = plain_home(home16);
  char16_t* library = library_in_home(home);
  tracked_free(home, __LINE__);
  return library;
}

// "A, B, C or D", in library_in_home's order.
char16_t* libraries_tried_below(const char16_t* home16) {
  char16_t* home = plain_home(home16);
  char16_t* text = copy_text(u"");
  const int32_t count = int32_t(sizeof library_layouts / sizeof library_layouts[0]);
  for (int32_t i = 0; i < count; ++i) {
    char16_t* joint = i == 0 ? copy_text(u"")
                             : unscramble_text16(i + 1 == count ? discovery_texts::list_last.bytes
                                                                : discovery_texts::list_comma.bytes);
    char16_t* library = with_leaf(home, library_layouts[i]);
    char16_t* longer = format_text("%s%s%s", text, joint, library);
    tracked_free(library, __LINE__);
    tracked_free(joint, __LINE__);
    tracked_free(text, __LINE__);
    text = longer;
  }
  tracked_free(home, __LINE__);
  return text;
}
