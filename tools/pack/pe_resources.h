// Windows resources of a packaged executable: the icon a shell shows for
// it and the version information its file properties list. They are
// written into the stub's image before the payload, so the payload's
// checks and a signature made afterwards both cover them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pe_image.h"

namespace hullpack {

constexpr uint16_t RT_ICON_TYPE = 3;
constexpr uint16_t RT_GROUP_ICON_TYPE = 14;
constexpr uint16_t RT_VERSION_TYPE = 16;
constexpr uint16_t RT_MANIFEST_TYPE = 24;
// English (United States), with the Unicode code page in the version
// information's translation.
constexpr uint16_t RESOURCE_LANGUAGE = 0x0409;

// A resource's type or name: a number, or a text when `text` is not empty.
struct ResourceId {
  uint16_t number = 0;
  std::u16string text;
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  uint32_t codepage = 0;
  std::string data;
};

// The resources the image holds; false, with the reason, when its resource
// directory is malformed.
bool read_resources(const std::vector<uint8_t>& image, const PeImage& pe, std::vector<Resource>* out,
                    std::string* why);

// The bytes of a resource section holding `resources` at `rva`: the three
// levels of directories (type, name, language) with named entries before
// numbered ones, each in order, then the names, the data entries and the
// data, each aligned to 8 bytes.
std::string resource_section(std::vector<Resource> resources, uint32_t rva);

// The resources of an icon file (.ico): one RT_ICON per image, numbered
// from 1, and the RT_GROUP_ICON 1 that lists them. Throws Failure
// (EXIT_RESOURCE) naming `path` when the bytes are not an icon file.
std::vector<Resource> icon_resources(const std::string& ico, const std::string& path);

// The keys of --version-info, in the order --help lists them.
struct VersionKey {
  const char* key;
  const char* field;  // the StringFileInfo name
};
extern const VersionKey VERSION_KEYS[];
extern const size_t VERSION_KEY_COUNT;

// The RT_VERSION resource for KEY=VALUE items (UTF-8 values), with
// OriginalFilename and InternalName the executable's name. `version` sets
// FileVersion and ProductVersion, as text and as the fixed numbers.
// Throws Failure (EXIT_RESOURCE) for an unknown or repeated key, an empty
// or overlong value, or a version that does not start with 1 to 4 numbers.
Resource version_resource(const std::vector<std::pair<std::string, std::string>>& items,
                          const std::u16string& exe_name);

// Throws Failure (EXIT_STUB) naming `stub_path` when the image's layout is
// not one Windows loads (check_pe_layout): nothing is written into such a
// stub.
void check_stub_layout(const std::vector<uint8_t>& image, const PeImage& pe, const std::string& stub_path);

// Gives the PE image in `image` the icon (when `icon` holds the bytes of an
// .ico file, read from `icon_path`), the version information (when
// `version` is one) and the manifest (when `manifest` is one) in place of
// any it had; other resources stay. Throws
// Failure: EXIT_RESOURCE for the icon or version, EXIT_STUB for a stub
// whose layout or resources cannot be read or that has no room for them,
// 1 (internal) when the written image does not read back with the same
// resources.
void set_resources(std::vector<uint8_t>& image, const std::string& stub_path, const std::string& icon,
                   const std::string& icon_path, const Resource* version, const Resource* manifest = nullptr);

}  // namespace hullpack
