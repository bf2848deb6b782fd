// The order in which the launcher may define the packaged classes. A class
// defined from memory needs its superclass and interfaces defined first, so
// every class is written after its supertypes within the package; the JDK's
// own classes come from the VM.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace hullpack {

// What the order needs of a class file: its own name and its supertypes,
// in the internal form (demo/Main), as UTF-16.
struct ClassHeader {
  std::u16string name;
  std::u16string super_name;  // empty only for java/lang/Object
  std::vector<std::u16string> interfaces;
  uint16_t major = 0;  // the class file's major version: 52 is Java 8, 65 Java 21
};

// Reads the header of a class file: magic, version, constant pool,
// access flags, this class, superclass, interfaces. Reads no further, so a
// large class costs only its header. Throws Failure(EXIT_CLASSES) naming
// `shown` when the bytes are not such a header.
ClassHeader read_class_header(std::istream& in, const std::string& shown);

// The class file's text form, modified UTF-8 (no NUL byte, no four-byte
// sequences, every UTF-16 unit on its own), into UTF-16; false when the
// bytes are no such text.
bool decode_modified_utf8(const std::string& s, std::u16string* out);

// Names under these packages are the JDK's (or JavaFX's, which the
// runtime brings as modules): the VM defines them itself.
bool is_jdk_class(const std::u16string& name);

// The positions of `classes` in an order where every class follows its
// supertypes that are in `classes`; classes that need no move keep their
// order. Throws Failure(EXIT_CLASSES) for a supertype that is neither in
// `classes` nor the JDK's (naming both) and for a cycle (naming its
// classes).
std::vector<size_t> order_classes(const std::vector<ClassHeader>& classes);

}  // namespace hullpack
