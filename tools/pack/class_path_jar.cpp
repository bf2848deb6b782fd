#include "class_path_jar.h"

#include <sstream>

#include "failure.h"
#include "names.h"
#include "pack.h"
#include "format/records.h"
#include "format/block_types.h"
#include "tree_walk.h"
#include "utf.h"

namespace hullpack {


// The --classes directory as the first jar of the class path, for a package
// whose jars travel whole: its files are read now, class and resource
// alike, as the JDK would read them from a directory on the class path.
Jar classes_dir_jar(const PackOptions& o, const OutputTarget& out, std::vector<std::string>* warnings) {
  Jar jar;
  jar.path = o.classes_dir;
  jar.zip = false;
  for (const NamedFile& f : walk(o.classes_dir, "--classes", RECORD_NAME_UNITS - 1, out, warnings)) {
    // A directory's manifest is a plain file on a class path; in the
    // package's jar the JDK would read it as that jar's own.
    if (same_ascii_name(f.name, "META-INF/MANIFEST.MF")) continue;
    check_input_size(f.size, f.path, "the class file");
    JarEntry e;
    e.name = f.name;
    e.held = true;
    e.bytes = read_planned(f.path, f.id, f.size);
    if (jar_class_entry(e.name)) {
      std::istringstream in(e.bytes);
      try {
        e.header.name = read_class_header(in, in_quotes(f.path)).name;
      } catch (const Failure& broken) {
        e.header_error = broken.what();
      }
    }
    jar.entries.push_back(std::move(e));
  }
  return jar;
}

}  // namespace hullpack
