#include "class_versions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "class_order.h"
#include "failure.h"
#include "format/records.h"
#include "format/settings_keys.h"
#include "names.h"
#include "settings.h"
#include "utf.h"

namespace hullpack {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t ACC_PUBLIC = 0x0001;
constexpr uint16_t ACC_PRIVATE = 0x0002;
constexpr uint16_t ACC_STATIC = 0x0008;
// The first Java whose java starts instance and no-argument mains.
constexpr int INSTANCE_MAINS_FROM = 25;
// Java 8's class file version: what the launcher's default java.min asks.
constexpr int JAVA_8_MAJOR = 52;


std::string dotted(std::string name) {
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

// The first 8 bytes of a class file give its version; a file that is no
// class is left to the checks that define it.
int major_of_file(const fs::path& path) {
  // The tree's walk refuses what is no regular file; until then, the open
  // does not wait on one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char head[8];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof head)) return 0;
  if (head[0] != 0xCA || head[1] != 0xFE || head[2] != 0xBA || head[3] != 0xBE) return 0;
  return head[6] << 8 | head[7];
}

// The class files of a --classes tree by their names, as the package holds
// them: each path below the directory as the walk spells it, a link under
// its own name.
std::map<std::string, fs::path> tree_classes(const std::string& dir) {
  std::map<std::string, fs::path> classes;
  if (dir.empty()) return classes;
  const size_t below = (fs::path(dir) / "").native().size();
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    std::string name = fs::path(it->path().native().substr(below)).generic_string();
    if (jar_class_entry(name)) classes.emplace(name, it->path());
  }
  return classes;
}

// The feature release a java.min or java.max text names: "1.N" is N.
int feature_of_setting(const std::string& text) {
  size_t i = text.find_first_of("0123456789");
  if (i == std::string::npos) return 0;
  size_t end = text.find_first_not_of("0123456789", i);
  int first = std::stoi(text.substr(i, std::min<size_t>(end - i, 6)));
  if (first == 1 && end != std::string::npos && text[end] == '.') {
    size_t j = text.find_first_not_of("0123456789", end + 1);
    std::string second = text.substr(end + 1, j == std::string::npos ? std::string::npos : j - end - 1);
    if (!second.empty() && second.size() < 6 && std::stoi(second) >= 2) return std::stoi(second);
  }
  return first;
}

const Setting* first_setting(const std::vector<Setting>& settings, const std::string& key) {
  for (const Setting& s : settings) {
    if (s.key == key) return s.value.empty() ? nullptr : &s;
  }
  return nullptr;
}

struct ClassFile {
  const std::string& bytes;
  const std::string& shown;
  size_t at = 8;

  [[noreturn]] void broken() const {
    throw Failure(EXIT_CLASSES, "the class file " + shown + " ends inside its method table");
  }
  uint32_t bytes_of(int n) {
    if (at + n > bytes.size()) broken();
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at++]);
    return v;
  }
  uint16_t u2() { return static_cast<uint16_t>(bytes_of(2)); }
  void skip(size_t n) {
    if (at + n > bytes.size()) broken();
    at += n;
  }
  void skip_attributes() {
    for (uint16_t n = u2(); n > 0; --n) {
      skip(2);
      skip(bytes_of(4));
    }
  }
};

// The pool's texts by index, and its class entries' text indexes.
void read_pool(ClassFile& f, std::map<uint16_t, std::string>* texts, std::map<uint16_t, uint16_t>* classes) {
  uint16_t count = f.u2();
  for (uint16_t i = 1; i < count; ++i) {
    uint8_t tag = static_cast<uint8_t>(f.bytes_of(1));
    if (tag == 1) {
      uint16_t n = f.u2();
      f.skip(n);
      (*texts)[i] = f.bytes.substr(f.at - n, n);
    } else if (tag == 7) {
      (*classes)[i] = f.u2();
    } else if (tag == 8 || tag == 16 || tag == 19 || tag == 20) {
      f.skip(2);
    } else if (tag == 15) {
      f.skip(3);
    } else if (tag == 5 || tag == 6) {
      f.skip(8);
      ++i;
    } else {
      f.skip(4);
    }
  }
}

// The bytes of the first class of a name on the class path: the tree's,
// then each jar's; empty when the package has none.
std::string class_bytes(const std::map<std::string, fs::path>& tree, const std::vector<Jar>& jars,
                        const std::string& entry, std::string* shown) {
  auto in_tree = tree.find(entry);
  if (in_tree != tree.end()) {
    *shown = in_quotes(in_tree->second.string());
    std::ifstream in(in_tree->second, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  OpenJars open;
  for (const Jar& jar : jars) {
    for (const JarEntry& e : jar.entries) {
      if (e.name != entry) continue;
      *shown = in_quotes(jar.path + (jar.zip ? "!/" : "/") + e.name);
      if (e.held) return e.bytes;
      std::string bytes;
      read_entry(open, jar, e, false, [&](const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); });
      return bytes;
    }
  }
  return "";
}

}  // namespace

int java_feature_of_major(int major) { return major - 44; }

ClassesNeed classes_need(const std::string& classes_dir, const std::vector<Jar>& jars) {
  ClassesNeed need;
  // A name the tree or an earlier jar has hides a later copy, as on a class path.
  std::set<std::string> seen;
  const auto consider = [&](const std::string& name, int major) {
    if (!seen.insert(name).second || major <= need.major) return;
    need.major = major;
    need.class_name = dotted(name.substr(0, name.size() - 6));
  };
  for (const auto& [name, path] : tree_classes(classes_dir)) consider(name, major_of_file(path));
  for (const Jar& jar : jars) {
    for (const JarEntry& e : jar.entries) {
      if (jar.zip && jar_class_entry(e.name) && e.header_error.empty()) consider(e.name, e.header.major);
    }
  }
  return need;
}

void apply_classes_need(const ClassesNeed& need, std::vector<Setting>* settings, std::vector<std::string>* warnings) {
  const std::string min_key = settings_keys::java_min;
  const std::string max_key = settings_keys::java_max;
  const std::string heap_key = settings_keys::heap_mb;
  const int feature = java_feature_of_major(need.major);
  const Setting* min = first_setting(*settings, min_key);
  const std::string needs = need.class_name.empty() ? "" :
      "the class " + in_quotes(need.class_name) + " (class file version " + std::to_string(need.major) +
      ") needs Java " + std::to_string(feature);
  int min_feature = min != nullptr ? feature_of_setting(min->value) : 8;
  if (min == nullptr && need.major > JAVA_8_MAJOR) {
    settings->push_back(Setting{min_key, std::to_string(feature)});
    min_feature = feature;
  } else if (min != nullptr && need.major > JAVA_8_MAJOR && min_feature < feature) {
    warnings->push_back(min_key + "=" + min->value + " is below what the classes need: " + needs +
                        "; a runtime older than " + std::to_string(feature) +
                        " refuses that class at start (message 32); raise java.min or leave it out");
  }
  const Setting* max = first_setting(*settings, max_key);
  if (max != nullptr && need.major > JAVA_8_MAJOR && feature_of_setting(max->value) < feature)
    warnings->push_back(max_key + "=" + max->value + " admits no runtime the classes can run on: " + needs);
  const Setting* heap = first_setting(*settings, heap_key);
  if (heap != nullptr && heap->value.back() == '%' && min_feature < 10)
    warnings->push_back(heap_key + "=" + heap->value + " is a share of the memory, which Java 10 and later take "
                        "(-XX:MaxRAMPercentage); the package admits Java " + std::to_string(min_feature) +
                        ", and an older runtime then sizes its heap itself; set java.min=10 to be sure");
}

DeclaredMain declares_main(const std::string& bytes, const std::string& shown, std::string* super_name,
                           std::vector<std::string>* interfaces) {
  ClassFile f{bytes, shown};
  std::map<uint16_t, std::string> texts;
  std::map<uint16_t, uint16_t> classes;
  read_pool(f, &texts, &classes);
  f.skip(4);  // access flags, this class
  uint16_t super_index = f.u2();
  super_name->clear();
  if (classes.count(super_index) != 0) *super_name = texts[classes[super_index]];
  interfaces->clear();
  for (uint16_t n = f.u2(); n > 0; --n) {
    uint16_t i = f.u2();
    if (classes.count(i) != 0) interfaces->push_back(texts[classes[i]]);
  }
  for (uint16_t n = f.u2(); n > 0; --n) {  // fields
    f.skip(6);
    f.skip_attributes();
  }
  DeclaredMain found = DeclaredMain::none;
  for (uint16_t n = f.u2(); n > 0; --n) {
    uint16_t access = f.u2();
    const std::string& name = texts[f.u2()];
    const std::string& descriptor = texts[f.u2()];
    f.skip_attributes();
    if (name != "main" || (access & ACC_PRIVATE) != 0) continue;
    const bool with_strings = descriptor == "([Ljava/lang/String;)V";
    if (with_strings && (access & (ACC_PUBLIC | ACC_STATIC)) == (ACC_PUBLIC | ACC_STATIC)) return DeclaredMain::classic;
    if (with_strings || descriptor == "()V") found = DeclaredMain::newer;
  }
  return found;
}

namespace {

// The main the class, its superclasses and its interfaces in the package
// declare, the classic form first; `*outside` when the search met a
// superclass the package does not hold (the VM's to judge), `*fx` when it
// met JavaFX's Application.
DeclaredMain main_in_hierarchy(const std::map<std::string, fs::path>& tree, const std::vector<Jar>& jars,
                               const std::string& start, bool* outside, bool* fx) {
  DeclaredMain best = DeclaredMain::none;
  std::set<std::string> visited;
  std::vector<std::string> interfaces_seen;
  for (std::string name = start; best != DeclaredMain::classic && visited.insert(name).second;) {
    if (name == "javafx/application/Application") *fx = true;
    std::string shown;
    const std::string bytes = class_bytes(tree, jars, name + ".class", &shown);
    // A class without a superclass is java.lang.Object itself, which has no main.
    if (bytes.empty()) {
      *outside = *outside || name != "java/lang/Object";
      break;
    }
    std::string super_name;
    std::vector<std::string> interfaces;
    const DeclaredMain here = declares_main(bytes, shown, &super_name, &interfaces);
    if (here != DeclaredMain::none && best == DeclaredMain::none) best = here;
    if (here == DeclaredMain::classic) best = here;
    interfaces_seen.insert(interfaces_seen.end(), interfaces.begin(), interfaces.end());
    std::u16string super16;
    if (super_name.empty() || !decode_modified_utf8(super_name, &super16)) break;
    name = utf16_to_utf8(super16);
  }
  // An interface's default main counts from 25 on; one outside the package
  // is the JDK's or a library's, which declare none.
  for (size_t i = 0; i < interfaces_seen.size() && best == DeclaredMain::none; ++i) {
    std::u16string name16;
    if (!visited.insert(interfaces_seen[i]).second || !decode_modified_utf8(interfaces_seen[i], &name16)) continue;
    std::string shown, super_name;
    std::vector<std::string> more;
    const std::string bytes = class_bytes(tree, jars, utf16_to_utf8(name16) + ".class", &shown);
    if (bytes.empty()) continue;
    if (declares_main(bytes, shown, &super_name, &more) != DeclaredMain::none) best = DeclaredMain::newer;
    interfaces_seen.insert(interfaces_seen.end(), more.begin(), more.end());
  }
  return best;
}

}  // namespace

// Class.getMethod, which the Java side calls before 25, finds a public
// static main of a superclass too, as `java` does; from 25 on it looks
// further, as java does there.
void check_main_method(const std::string& classes_dir, const std::vector<Jar>& jars, const std::string& main_class,
                       const std::vector<Setting>& settings, std::vector<std::string>* warnings) {
  const std::map<std::string, fs::path> tree = tree_classes(classes_dir);
  bool outside = false, fx = false;
  const DeclaredMain found = main_in_hierarchy(tree, jars, main_class, &outside, &fx);
  if (found == DeclaredMain::classic || fx) return;
  if (found == DeclaredMain::newer) {
    const Setting* min = first_setting(settings, settings_keys::java_min);
    const int min_feature = min != nullptr ? feature_of_setting(min->value) : 8;
    if (min_feature < INSTANCE_MAINS_FROM)
      warnings->push_back("the main class " + in_quotes(dotted(main_class)) + " has an instance main or a main "
                          "without arguments, which java starts from Java " + std::to_string(INSTANCE_MAINS_FROM) +
                          " on; an older runtime refuses it (message 53); set java.min=" +
                          std::to_string(INSTANCE_MAINS_FROM) + " or give it a public static void main(String[])");
    return;
  }
  if (outside) return;
  throw Failure(EXIT_CLASSES, "the main class " + in_quotes(dotted(main_class)) + " has no main method that java "
                                  "starts (public static void main(String[]), or from Java 25 on an instance or "
                                  "no-argument main), nor has a superclass of it in the package, and is no JavaFX "
                                  "application, so the launcher could not start it; give --main-class the class that "
                                  "has one");
}

}  // namespace hullpack
