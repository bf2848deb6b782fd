// Arbitrary bytes as a class file's header, as a manifest and as jar entry
// names: every reader stays inside its input, fails only with a numbered
// refusal, and keeps what it returns consistent with what it read.
#include <cstdlib>
#include <sstream>
#include <string>

#include "class_order.h"
#include "jars.h"
#include "names.h"
#include "failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream in(bytes);
    hullpack::ClassHeader h = hullpack::read_class_header(in, "\"fuzz.class\"");
    // Each name kept comes out of the pool, and the pool is capped.
    size_t units = h.name.size() + h.super_name.size();
    for (const std::u16string& i : h.interfaces) units += i.size();
    if (h.name.empty() || units > size) std::abort();
  } catch (const hullpack::Failure& f) {
    if (f.code != hullpack::EXIT_CLASSES) std::abort();
  }

  const hullpack::Manifest m = hullpack::parse_manifest(bytes);
  for (const std::string& url : m.class_path) {
    if (url.empty() || url.find(' ') != std::string::npos) std::abort();
  }
  if (m.main_class.size() > size) std::abort();

  // Each line as an entry name.
  std::istringstream lines(bytes);
  for (std::string name; std::getline(lines, name);) {
    const std::string base = hullpack::versioned_base(name);
    // A versioned name stands for a name it ends with, below the versions.
    if (!base.empty() && (name.compare(0, 18, "META-INF/versions/") != 0 || base.size() >= name.size() ||
                          name.compare(name.size() - base.size(), base.size(), base) != 0))
      std::abort();
    if (hullpack::jar_class_entry(name) && name.size() < 6) std::abort();
    hullpack::climbing_entry_name(name);
    const std::string shown = hullpack::printable(name);
    for (char c : shown) {
      if ((c >= 0 && c < 0x20) || c == 0x7F) std::abort();
    }
    if (hullpack::printable(shown) != shown) std::abort();
  }
  return 0;
}
