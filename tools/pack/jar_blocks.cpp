#include "jar_blocks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>
#include <sys/stat.h>

#include "app_dir.h"
#include "boot_jar.h"
#include "failure.h"
#include "inputs.h"
#include "names.h"
#include "pack.h"
#include "settings.h"
#include "utf.h"
#include "zip_writer.h"

namespace hullpack {

namespace {

constexpr int64_t MAX_FILE_SIZE = INT32_MAX;

using Digest = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// The width and byte order are fixed, so a hash does not depend on the machine that packs: 258
// goes in as 02 01 and six zero bytes.
void add_le64(EVP_MD_CTX* md, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  EVP_DigestUpdate(md, b, sizeof b);
}

// The file's name, size and bytes go into the hash, each delimited, so no
// two different sets of files hash the same bytes.
void hash_file(EVP_MD_CTX* md, CarriedFile& f) {
  add_le64(md, f.name.size());
  EVP_DigestUpdate(md, f.name.data(), f.name.size());
  // An empty path marks content held in memory. Both branches also set f.size, which is 0 until
  // this runs.
  if (f.path.empty()) {
    f.size = static_cast<int64_t>(f.bytes.size());
    add_le64(md, static_cast<uint64_t>(f.size));
    EVP_DigestUpdate(md, f.bytes.data(), f.bytes.size());
    return;
  }
  struct stat st {};
  int fd = open_input_file(f.path, "the jar", &st);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fdopen(fd, "rb"), &std::fclose);
  if (!in) fail(EXIT_INPUT, "cannot read the jar " + in_quotes(f.path));
  f.size = static_cast<int64_t>(st.st_size);
  if (f.size > MAX_FILE_SIZE) fail(EXIT_TOO_LARGE, "the jar " + in_quotes(f.path) + " is larger than 2 GiB, which a package cannot hold");
  add_le64(md, static_cast<uint64_t>(f.size));
  std::vector<char> buf(1 << 16);
  int64_t read = 0;
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0; read += static_cast<int64_t>(n))
    EVP_DigestUpdate(md, buf.data(), n);
  // The size was hashed before the bytes, so a file that grew or shrank meanwhile would leave a
  // hash that contradicts itself.
  if (std::ferror(in.get()) || read != f.size)
    fail(EXIT_INPUT, "the jar " + in_quotes(f.path) + " changed or could not be read while packaging; run again once nothing writes it");
}

// A file name of its own in the entry: the jar's, or with "-2", "-3", ...
// before its extension when Windows would take it for one already there.
std::string own_name(NameSet& names, const std::string& name, const std::string& origin) {
  // Checked outside the loop, because a Failure inside it only means the name is taken and would
  // never reach the caller.
  check_file_name(name, "the file name of the jar " + in_quotes(origin), CARRIED_NAME_UNITS);
  // Only the last dot splits, so a second "lib.jar" becomes "lib-2.jar". A name whose only dot
  // comes first is all stem and gets the number at its end.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + extension;
    try {
      add_extract_name(names, candidate, origin);
      return candidate;
    } catch (const Failure&) {
      // Taken: try the next number.
    }
  }
}

}  // namespace

CarriedJars carry_jars(const std::vector<Jar>& jars, const std::string& classes_jar, bool with_java_side,
                       const AppDir* app) {
  CarriedJars c;
  NameSet names;
  add_extract_name(names, ENTRY_RECORD_NAME, "the entry's record");
  // The Java side's name is its own, whatever the application's jars are called.
  add_extract_name(names, BOOT_JAR_NAME, "the Java runtime side");
  if (!classes_jar.empty())
    c.files.push_back(CarriedFile{own_name(names, "classes.jar", "--classes"), "", classes_jar, 0});
  for (const Jar& jar : jars) {
    const std::string in_app = app != nullptr ? path_in_app_dir(*app, jar.path) : "";
    if (!in_app.empty()) {
      CarriedFile f{in_app, jar.path, "", 0};
      f.in_app_dir = true;
      c.files.push_back(std::move(f));
      continue;
    }
    const std::string name = std::filesystem::path(jar.path).filename().string();
    c.files.push_back(CarriedFile{own_name(names, name, jar.path), jar.path, "", 0, FileId{jar.dev, jar.ino}});
  }
  if (with_java_side)
    c.files.push_back(CarriedFile{BOOT_JAR_NAME, "", std::string(reinterpret_cast<const char*>(BOOT_JAR), BOOT_JAR_SIZE), 0});

  Digest md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) fail(1, "internal: no SHA-256 from libcrypto");
  add_le64(md.get(), static_cast<uint64_t>(std::count_if(c.files.begin(), c.files.end(),
                                                        [](const CarriedFile& f) { return !f.in_app_dir; })));
  for (CarriedFile& f : c.files) {
    if (!f.in_app_dir) hash_file(md.get(), f);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(md.get(), digest, &n);
  // 128 bits of the hash: far beyond any chance meeting of two
  // applications, and short enough for the Windows path budget.
  c.entry = cache_names::entry_prefix;
  for (unsigned int i = 0; i < 16 && i < n; ++i) {
    c.entry += "0123456789abcdef"[digest[i] >> 4];
    c.entry += "0123456789abcdef"[digest[i] & 15];
  }
  return c;
}

// java -cp loads a class by the entry at its own path, and only when asked
// for it: an entry that holds another class (Jython's Lib/*$py.class,
// BOOT-INF/classes/... read by an application's own loader) is never
// loaded by that path, so it travels as it is. What the launcher asks for
// first is the main class: its first entry on the class path must be there,
// read, and hold that class.
void check_carried_classes(const std::vector<Jar>& jars, const std::string& main_class) {
  const std::string entry = main_class + ".class";
  for (const Jar& jar : jars) {
    for (const JarEntry& e : jar.entries) {
      if (e.name != entry) continue;
      const std::string shown = jar.path + (jar.zip ? "!/" : "/") + e.name;
      if (!e.header_error.empty()) fail(EXIT_CLASSES, "the main class: " + e.header_error);
      const std::u16string named = utf8_to_utf16(main_class, EXIT_CLASSES);
      if (e.header.name != named)
        fail(EXIT_CLASSES, "the class file " + in_quotes(shown) + " of the main class holds the class \"" +
                               printable(e.header.name) + "\", not \"" + printable(named) + "\" as its path says; " +
                               "the JVM would not load it; put it at the path of its class");
      return;
    }
  }
  std::string dotted = main_class;
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  fail(EXIT_CLASSES, "the main class " + in_quotes(dotted) + " is not among the classes of the jars; check --main-class "
                     "or the jar's Main-Class");
}

void refuse_entry_setting(const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (s.key == JARS_ENTRY_KEY)
      fail(EXIT_SETTINGS, std::string("the setting ") + JARS_ENTRY_KEY + " is hullpack's own: it names the jars' entry " +
                              "in the user's cache, a hash of their content; leave it out of the settings");
  }
}

std::string jar_of_held_entries(const Jar& dir) {
  Zip zip;
  for (const JarEntry& e : dir.entries) {
    // Tested before each addition, so the count stops at 65535 entries. The limit on the bytes so
    // far plus this file lies 256 MiB below 4 GiB, which leaves room for the records still to be
    // written.
    if (e.bytes.size() > UINT32_MAX || zip.bytes.size() + e.bytes.size() > 0xF0000000u || zip.index.entries == 0xFFFF)
      fail(EXIT_TOO_LARGE, "the --classes directory " + in_quotes(dir.path) + " does not fit a jar without 64-bit fields");
    zip_add(zip, e.name, reinterpret_cast<const uint8_t*>(e.bytes.data()), static_cast<uint32_t>(e.bytes.size()));
  }
  return zip_finish(zip);
}

std::string carried_class_path(const CarriedJars& c, const std::string& dir_separator, const std::string& separator) {
  std::string path;
  for (const CarriedFile& f : c.files) {
    if (!path.empty()) path += separator;
    if (!f.in_app_dir) {
      path += JAR_DIR_TOKEN + dir_separator + f.name;
      continue;
    }
    std::string name = f.name;
    std::replace(name.begin(), name.end(), '/', dir_separator[0]);
    path += APP_DIR_TOKEN + dir_separator + name;
  }
  return path;
}

}  // namespace hullpack
