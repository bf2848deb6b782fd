// The Java runtime side every package with classes carries: the bytes of
// hull-boot.jar, compiled from java/hull/boot when hullpack is built.
#pragma once

#include <cstddef>

namespace hullpack {

extern const unsigned char BOOT_JAR[];
extern const size_t BOOT_JAR_SIZE;

// Its file name in the package and in the ResourceDir.
constexpr const char* BOOT_JAR_NAME = "hull-boot.jar";

}  // namespace hullpack
