// Arbitrary bytes as a Windows stub given an icon and version information
// as hullpack gives them (its layout checked, a signature dropped, the
// resources set). The stub is refused (6), never with an internal error;
// or the image written parses, has a layout Windows loads, and holds
// exactly the stub's other resources and the new ones. The first byte
// picks the icon, the version or both; the rest is the stub.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ico_fixture.h"
#include "failure.h"
#include "pe_image.h"
#include "pe_resources.h"

using namespace hullpack;

namespace {

bool same_id(const ResourceId& a, const ResourceId& b) { return a.number == b.number && a.text == b.text; }

bool same(const Resource& a, const Resource& b) {
  return same_id(a.type, b.type) && same_id(a.name, b.name) && a.language == b.language && a.codepage == b.codepage &&
         a.data == b.data;
}

bool replaced(const Resource& r, bool icon, bool version) {
  if (!r.type.text.empty()) return false;
  return (icon && (r.type.number == RT_ICON_TYPE || r.type.number == RT_GROUP_ICON_TYPE)) ||
         (version && r.type.number == RT_VERSION_TYPE);
}

// What the stub should hold afterwards, or false when it must be refused.
bool expected_resources(const std::vector<uint8_t>& stub, bool icon, const Resource* version,
                        std::vector<Resource>* out) {
  std::vector<uint8_t> image = stub;
  PeImage pe;
  std::string why;
  bool dropped = false;
  if (!read_pe(image.data(), image.size(), &pe, &why) || !check_pe_layout(image.data(), pe, image.size(), &why) ||
      !drop_certificate_table(image, pe, &dropped, &why) || !read_pe(image.data(), image.size(), &pe, &why) ||
      !read_resources(image, pe, out, &why))
    return false;
  out->erase(std::remove_if(out->begin(), out->end(), [&](const Resource& r) { return replaced(r, icon, version); }),
             out->end());
  if (icon) {
    std::vector<Resource> icons = icon_resources(hullpack_test::sample_icon(), "fuzz.ico");
    out->insert(out->end(), icons.begin(), icons.end());
  }
  if (version != nullptr) out->push_back(*version);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool icon = (data[0] & 1) != 0, with_version = (data[0] & 2) != 0 || !icon;
  std::vector<uint8_t> image(data + 1, data + size);
  PeImage pe;
  std::string why;
  if (!read_pe(image.data(), image.size(), &pe, &why)) return 0;  // no Windows stub: never given resources
  static const Resource version = version_resource({{"product", "Fuzz"}, {"version", "1.2"}}, u"Fuzz.exe");
  const Resource* v = with_version ? &version : nullptr;
  std::vector<Resource> expected;
  const bool sound = expected_resources(image, icon, v, &expected);
  try {
    check_stub_layout(image, pe, "fuzz.exe");
    bool dropped = false;
    if (!drop_certificate_table(image, pe, &dropped, &why)) throw Failure(EXIT_STUB, why);
    set_resources(image, "fuzz.exe", icon ? hullpack_test::sample_icon() : "", icon ? "fuzz.ico" : "", v);
  } catch (const Failure& f) {
    if (f.code != EXIT_STUB) std::abort();
    return 0;
  }
  if (!sound) std::abort();  // taken, though its layout or resources cannot be read
  PeImage after;
  std::vector<Resource> back;
  if (!read_pe(image.data(), image.size(), &after, &why) || !check_pe_layout(image.data(), after, image.size(), &why) ||
      !read_resources(image, after, &back, &why))
    std::abort();
  if (back.size() != expected.size()) std::abort();
  for (const Resource& e : expected) {
    if (std::none_of(back.begin(), back.end(), [&](const Resource& b) { return same(b, e); })) std::abort();
  }
  return 0;
}
