// Small class files for tests, written byte by byte: a header with the
// class, its superclass and interfaces, and no fields or methods. The VM
// defines such a class; hullpack reads only its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hullpack_test {

struct ClassSpec {
  std::string name;                       // internal form, UTF-8 (demo/Main)
  std::string super_name = "java/lang/Object";  // empty: none (only java/lang/Object has none)
  std::vector<std::string> interfaces;
  uint16_t access = 0x0021;               // public super; 0x0601 for an interface
  bool other_constants = true;            // entries of every other size before the names
};

inline void put_u2(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

inline std::string class_file(const ClassSpec& c) {
  std::string pool;
  uint16_t count = 1;
  if (c.other_constants) {
    // Integer, Long and Double (two entries each), String, MethodHandle,
    // NameAndType: a reader that sizes one of them wrong finds wrong names.
    pool += std::string("\x03\0\0\0\x2A", 5);
    pool += std::string("\x05\0\0\0\0\0\0\0\x07", 9);
    pool += std::string("\x06\x40\x09\x21\xFB\x54\x44\x2D\x18", 9);
    pool += std::string("\x08\0\x01", 3);
    pool += std::string("\x0F\x06\0\x01", 4);
    pool += std::string("\x0C\0\x01\0\x01", 5);
    count += 1 + 2 + 2 + 1 + 1 + 1;
  }
  const auto add_class = [&](const std::string& name) {
    pool += '\x01';
    put_u2(pool, static_cast<uint16_t>(name.size()));
    pool += name;
    pool += '\x07';
    put_u2(pool, count);
    count += 2;
    return static_cast<uint16_t>(count - 1);
  };
  uint16_t self = add_class(c.name);
  uint16_t super = c.super_name.empty() ? 0 : add_class(c.super_name);
  std::vector<uint16_t> interfaces;
  for (const std::string& i : c.interfaces) interfaces.push_back(add_class(i));

  std::string out("\xCA\xFE\xBA\xBE\0\0\0\x34", 8);  // Java 8
  put_u2(out, count);
  out += pool;
  put_u2(out, c.access);
  put_u2(out, self);
  put_u2(out, super);
  put_u2(out, static_cast<uint16_t>(interfaces.size()));
  for (uint16_t i : interfaces) put_u2(out, i);
  out += std::string(6, '\0');  // no fields, methods or attributes
  return out;
}

inline std::string class_file(const std::string& name, const std::string& super_name = "java/lang/Object",
                              const std::vector<std::string>& interfaces = {}) {
  ClassSpec c;
  c.name = name;
  c.super_name = super_name;
  c.interfaces = interfaces;
  return class_file(c);
}

}  // namespace hullpack_test
