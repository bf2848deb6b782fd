// Small class files for tests, written byte by byte: a header with the
// class, its superclass and interfaces, no fields, and a native
// `public static void main(String[])` unless asked otherwise, which is
// what hullpack asks of a main class. The VM defines such a class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hullpack_test {

struct ClassShape {
  std::string name;                       // internal form, UTF-8 (demo/Main)
  std::string super_name = "java/lang/Object";  // empty: none (only java/lang/Object has none)
  std::vector<std::string> interfaces;
  uint16_t access = 0x0021;               // public super; 0x0601 for an interface
  bool other_constants = true;            // entries of every other size before the names
  bool main_method = true;                // public static native void main(String[])
  uint16_t main_access = 0x0109;          // the main's flags: public static native
  std::string main_descriptor = "([Ljava/lang/String;)V";
};

inline void put_u2(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

inline std::string class_file(const ClassShape& c) {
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
  const auto add_text = [&](const std::string& text) {
    pool += '\x01';
    put_u2(pool, static_cast<uint16_t>(text.size()));
    pool += text;
    return count++;
  };
  uint16_t main_name = c.main_method ? add_text("main") : 0;
  uint16_t main_type = c.main_method ? add_text(c.main_descriptor) : 0;

  std::string out("\xCA\xFE\xBA\xBE\0\0\0\x34", 8);  // Java 8
  put_u2(out, count);
  out += pool;
  put_u2(out, c.access);
  put_u2(out, self);
  put_u2(out, super);
  put_u2(out, static_cast<uint16_t>(interfaces.size()));
  for (uint16_t i : interfaces) put_u2(out, i);
  put_u2(out, 0);  // no fields
  put_u2(out, c.main_method ? 1 : 0);
  if (c.main_method) {
    put_u2(out, c.main_access);  // native: no code to carry
    put_u2(out, main_name);
    put_u2(out, main_type);
    put_u2(out, 0);
  }
  put_u2(out, 0);  // no attributes
  return out;
}

inline std::string class_file(const std::string& name, const std::string& super_name = "java/lang/Object",
                              const std::vector<std::string>& interfaces = {}) {
  ClassShape c;
  c.name = name;
  c.super_name = super_name;
  c.interfaces = interfaces;
  return class_file(c);
}

}  // namespace hullpack_test
