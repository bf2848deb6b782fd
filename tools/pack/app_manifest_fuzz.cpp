// Arbitrary bytes as a --manifest file: refused (11), or taken whole as
// RT_MANIFEST 1 and then well-formed XML whose root is an assembly. The
// sanitizers catch a read past the text; the depth bound, a stack that a
// deeply nested file would exhaust.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app_manifest.h"
#include "failure.h"

using namespace hullpack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  Resource manifest;
  try {
    manifest = manifest_resource(xml, "fuzz.manifest");
  } catch (const Failure& f) {
    if (f.code != EXIT_RESOURCE) std::abort();
    return 0;
  }
  if (manifest.data != xml || manifest.type.number != RT_MANIFEST_TYPE || manifest.name.number != PROCESS_MANIFEST_ID)
    std::abort();
  XmlElement root;
  std::string why;
  if (!parse_xml(xml, &root, &why)) std::abort();
  const size_t colon = root.name.find(':');
  if ((colon == std::string::npos ? root.name : root.name.substr(colon + 1)) != "assembly") std::abort();
  return 0;
}
