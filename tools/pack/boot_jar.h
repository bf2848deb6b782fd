// The Java runtime side every package with classes carries, compiled from
// java/hull/boot when hullpack is built: as hull-boot.jar, and as its class
// files, which packages carry as files of the directory hull-boot.
#pragma once

#include <cstddef>

namespace hullpack {

extern const unsigned char BOOT_JAR[];
extern const size_t BOOT_JAR_SIZE;

struct BootClass {
  const char* name;  // its path in the jar: hull/boot/Loader.class
  const unsigned char* bytes;
  size_t size;
};
extern const BootClass BOOT_CLASSES[];
extern const size_t BOOT_CLASS_COUNT;

// Where the Java side lies in the package and in the ResourceDir: the
// built-in one as the directory, one given with --runtime-side as the jar.
constexpr const char* BOOT_DIR_NAME = "hull-boot";
constexpr const char* BOOT_JAR_NAME = "hull-boot.jar";

}  // namespace hullpack
