// The --classes directory as a jar, for a package whose jars travel whole:
// it goes first on their class path, as classes.jar.
#pragma once

#include <string>
#include <vector>

#include "block_plan.h"
#include "jars.h"

namespace hullpack {

// The --classes directory as the first jar of the class path: its files
// are read now, class and resource alike, as the JDK would read them from
// a directory on the class path.
Jar classes_dir_jar(const PackOptions& o, const OutputTarget& out, std::vector<std::string>* warnings);

}  // namespace hullpack
