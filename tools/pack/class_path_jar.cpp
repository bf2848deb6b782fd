#include "class_path_jar.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <sstream>

#include "boot_jar.h"
#include "failure.h"
#include "names.h"
#include "pack.h"
#include "payload/records.h"
#include "tree_walk.h"
#include "utf.h"
#include "zip_writer.h"

namespace hullpack {

namespace {

// The checks a class of a package's jar gets before the VM meets it: its
// header reads, and it holds the class its name says. Its supertypes are
// the VM's to find when it loads the class, as under java -cp.
void check_jar_class(const JarEntry& e, const std::string& shown) {
  if (!e.header_error.empty()) fail(EXIT_CLASSES, e.header_error);
  const std::u16string named = utf8_to_utf16(e.name.substr(0, e.name.size() - 6), EXIT_CLASSES);
  if (e.header.name != named)
    fail(EXIT_CLASSES, "the class file " + in_quotes(shown) + " holds the class \"" + printable(e.header.name) +
                           "\", not \"" + printable(named) + "\" as its path says; the JVM would not load it; put it " +
                           "at the path of its class");
}

// The entries of the package's jar, in order, each name once.
struct JarItems {
  struct Item {
    const Jar* jar;  // null for an entry made here
    JarEntry* entry;
  };
  std::deque<JarEntry> made;
  std::vector<Item> items;
  std::map<std::string, size_t> at;         // name -> item index
  std::map<std::string, const Jar*> owner;  // a versioned name -> the jar it comes from
  std::set<const JarEntry*> joined;         // service files joined from several jars
  bool versioned = false;

  void make(const std::string& name, std::string bytes) {
    JarEntry e;
    e.name = name;
    e.held = true;
    e.bytes = std::move(bytes);
    made.push_back(std::move(e));
    items.push_back(Item{nullptr, &made.back()});
  }
};

// The Java side first, so that no class of the application hides it.
void add_java_side(JarItems& j) {
  for (size_t i = 0; i < BOOT_CLASS_COUNT; ++i) {
    const BootClass& c = BOOT_CLASSES[i];
    j.at.emplace(c.name, j.items.size());
    j.owner.emplace(c.name, nullptr);  // no version of the application's replaces them
    j.make(c.name, std::string(reinterpret_cast<const char*>(c.bytes), c.size));
  }
}

void add_jar(JarItems& j, Jar& jar) {
  for (JarEntry& e : jar.entries) {
    const bool service = e.name.rfind("META-INF/services/", 0) == 0;
    if (j.versioned) {
      // In a jar that is not multi-release such entries are plain
      // resources, which the package's versioned jar would make classes.
      const std::string base = versioned_base(e.name);
      if (!base.empty() && !jar.versioned) continue;
      const std::string& key = base.empty() ? e.name : base;
      if (!service && j.owner.emplace(key, &jar).first->second != &jar) continue;
    }
    auto found = j.at.find(e.name);
    if (found == j.at.end()) {
      if (jar_class_entry(e.name)) check_jar_class(e, jar.path + (jar.zip ? "!/" : "/") + e.name);
      j.at.emplace(e.name, j.items.size());
      j.items.push_back(JarItems::Item{&jar, &e});
    } else if (service) {
      JarEntry& first = *j.items[found->second].entry;
      if (!first.bytes.empty() && first.bytes.back() != '\n') first.bytes += '\n';
      first.bytes += e.bytes;
      j.joined.insert(&first);
      std::string().swap(e.bytes);
    }
  }
}

// The zip of the items: headers and held bytes in the block, the entries of
// jars as pieces read from them while the block is written.
Block jar_block(const JarItems& j) {
  if (j.items.size() > 65535) fail(EXIT_TOO_LARGE, "the jars hold more than 65535 entries, more than the package's jar takes");
  Block b{'Z', false, "", "", 0};
  ZipIndex zip;
  const auto hold = [&](const std::string& bytes) {
    if (b.pieces.empty() || b.pieces.back().jar != nullptr) b.pieces.push_back(Piece{});
    b.pieces.back().bytes += bytes;
  };
  for (const JarItems::Item& item : j.items) {
    const JarEntry& e = *item.entry;
    // Deflated entries keep their jar's bytes: the package is about the
    // size of its jars, and reading a class costs what it costs under java -cp.
    const bool from_jar = item.jar != nullptr && item.jar->zip && j.joined.count(&e) == 0;
    const uint64_t n = from_jar ? e.size : e.bytes.size();
    const uint64_t stored = from_jar ? e.stored_size : n;
    if (n > UINT32_MAX || stored > UINT32_MAX || zip.size + stored + (1 << 17) > UINT32_MAX)
      fail(EXIT_TOO_LARGE, in_quotes(e.name) + " does not fit the package's jar, which stays below 4 GiB");
    if (from_jar) {
      hold(zip_entry_header(zip, e.name, e.method, e.crc, static_cast<uint32_t>(stored), static_cast<uint32_t>(n)));
      b.pieces.push_back(Piece{"", item.jar, &e, true});
    } else {
      const uint8_t* data = reinterpret_cast<const uint8_t*>(e.bytes.data());
      hold(zip_entry_header(zip, e.name, 0, zip_crc32(data, n), static_cast<uint32_t>(n), static_cast<uint32_t>(n)));
      hold(e.bytes);
    }
  }
  hold(zip_directory(zip));
  return b;
}

}  // namespace

// The --classes directory as the first jar of the class path, for a package
// whose jars travel as one jar: its files are read now, class and resource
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

// The jar of the last block, in class path order: the first class of a name
// wins; service files of one name are joined, as `java -cp` shows every
// jar's providers; any other resource keeps its first copy, which is what
// getResource finds on a class path. When a multi-release jar is among them
// the package's jar is one too, and a name belongs, with all its versions,
// to the first jar that has it in any version: each JVM then finds in it
// what it finds on the class path of the original jars (but for a jar whose
// only copy of a name is a version newer than the running JVM). Entries
// keep the bytes their jars stored: the block reads them from there as it
// is written, so only names, service files and the Java side are held.
Block class_path_jar(std::vector<Jar>& jars, const std::string& main_class, bool with_java_side) {
  JarItems j;
  j.versioned = std::any_of(jars.begin(), jars.end(), [](const Jar& jar) { return jar.versioned; });
  if (j.versioned) j.make("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMulti-Release: true\r\n\r\n");
  if (with_java_side) add_java_side(j);
  for (Jar& jar : jars) add_jar(j, jar);
  if (j.at.count(main_class + ".class") == 0) {
    std::string dotted = main_class;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    fail(EXIT_CLASSES, "the main class " + in_quotes(dotted) + " is not among the classes of the jars; check --main-class "
                       "or the first jar's Main-Class");
  }
  return jar_block(j);
}

}  // namespace hullpack
