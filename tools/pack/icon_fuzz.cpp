// Arbitrary bytes as an --icon file: refused as no icon (11), or taken as
// one RT_ICON per image and the group that lists them, each image's bytes
// those the directory points at. The sanitizers catch a read outside the
// file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "pe_resources.h"

using namespace hullpack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string ico(reinterpret_cast<const char*>(data), size);
  std::vector<Resource> icons;
  try {
    icons = icon_resources(ico, "fuzz.ico");
  } catch (const Failure& f) {
    if (f.code != EXIT_RESOURCE) std::abort();
    return 0;
  }
  const uint16_t count = read_le16(data + 4);
  if (icons.size() != size_t(count) + 1) std::abort();
  const Resource& group = icons.back();
  if (group.type.number != RT_GROUP_ICON_TYPE || group.data.size() != 6 + 14u * count) std::abort();
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + 16 * i;
    const Resource& icon = icons[i];
    if (icon.type.number != RT_ICON_TYPE || icon.name.number != i + 1) std::abort();
    if (icon.data != ico.substr(read_le32(entry + 12), read_le32(entry + 8))) std::abort();
    const uint8_t* listed = reinterpret_cast<const uint8_t*>(group.data.data()) + 6 + 14 * i;
    if (read_le16(listed + 12) != i + 1 || read_le32(listed + 8) != icon.data.size()) std::abort();
  }
  return 0;
}
