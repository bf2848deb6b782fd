// The package's jar: an application of jars travels as one jar in the
// last block, whose end record then ends the file, and the JDK reads it
// from the executable as `java -cp` reads a jar.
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

// The jar of the last block, from `jars` in class path order, the Java
// runtime side first when `with_java_side`. Throws Failure (EXIT_CLASSES)
// when `main_class` (demo/Main) is not among its classes.
Block class_path_jar(std::vector<Jar>& jars, const std::string& main_class, bool with_java_side);

}  // namespace hullpack
