// The settings a package with classes gets from hullpack: the main class,
// and the Java runtime side (or the executable, for jars that travel as
// one) first on the class path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"

namespace hullpack {

struct PackOptions;

// The main class when neither --main-class nor a main.class setting names
// one: the Main-Class of the jars that may start the whole (those --jar
// names, itself or in its directory, that no other jar's Class-Path
// reaches), when they name one; several are refused (EXIT_CLASSES, naming
// each with its jars), never picked by order. A jar whose Class-Path pulls
// the others is the java -jar case: its own Main-Class.
struct Jar;
std::string default_main_class(const PackOptions& o, const std::vector<Jar>& jars);

// The main class (from --main-class or the settings; refused when missing
// or when the two differ) and hull-boot first on the class path, written
// with the separators of the stub's system, told from its first bytes (PE:
// "\\" and ";", ELF: "/" and ":"). Returns the main class in the class
// file's form (demo/Main). The class path names `carried` in the user's
// cache (jar_blocks.h), then the user's class.path. Throws Failure.
struct CarriedJars;
std::string settings_for_classes(const PackOptions& options, const uint8_t* stub_head, size_t n,
                                 std::vector<Setting>* settings, const CarriedJars& carried);

}  // namespace hullpack
