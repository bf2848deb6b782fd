#include "block_plan.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <set>

#include "block_writer.h"
#include "boot_jar.h"
#include "class_order.h"
#include "jar_blocks.h"
#include "failure.h"
#include "names.h"
#include "pack.h"
#include "format/records.h"
#include "format/block_types.h"
#include "runtime_image.h"
#include "settings.h"
#include "tree_walk.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// A file's block, from what was seen of it: a file of a walked tree is not
// looked at again before the write opens it.
Block file_block(Plan& plan, char type, const std::u16string& name, const NamedFile& f, const std::string& what) {
  InputFile in{f.size, f.id};
  if (f.size < 0) in = input_file(f.path, what);
  else check_input_size(f.size, f.path, what);
  plan.inputs.emplace_back(in.id, f.path);
  Block b{type, true, "", f.path, in.size};
  b.id = in.id;
  b.prefix = record_header(name, static_cast<int32_t>(in.size));
  return b;
}

// A class file's header, read through the descriptor that the write then
// reads the whole file from, when there are descriptors to spare.
ClassHeader class_file_header(Block& b, const std::string& shown) {
  std::shared_ptr<const KeptInput> file = open_kept(b.path, b.id, b.data_size);
  PreadBuf bytes(file->fd);
  std::istream in(&bytes);
  ClassHeader h = read_class_header(in, shown);
  if (spare_descriptors()) b.opened = std::move(file);
  return h;
}

bool has_suffix(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name the Java runtime side takes, as a file or a directory, in any
// case: hull-boot.jar, hull-boot.
bool java_side_name(const std::string& name) {
  std::string first = name.substr(0, name.find('/'));
  return same_ascii_name(first, BOOT_JAR_NAME) || same_ascii_name(first, BOOT_DIR_NAME);
}

// The class records, each after its supertypes. Only the class records
// move: they take the places the classes had among the resources, in their
// new order, so a package that needs no move keeps today's order.
void order_class_blocks(std::vector<Block>& blocks, size_t first, const std::vector<std::u16string>& names,
                        const std::string& main_class, const std::string& sources) {
  std::vector<size_t> slots;
  std::vector<ClassHeader> headers;
  for (size_t i = first; i < blocks.size(); ++i) {
    if (blocks[i].type != BLOCK_CLASS) continue;
    const Piece* from_jar = blocks[i].pieces.empty() ? nullptr : &blocks[i].pieces[0];
    const std::string shown =
        in_quotes(from_jar != nullptr ? from_jar->jar->path + "!/" + from_jar->entry->name : blocks[i].path);
    ClassHeader h;
    if (from_jar != nullptr) {
      // Read as the jar was checked.
      if (!from_jar->entry->header_error.empty()) fail(EXIT_CLASSES, from_jar->entry->header_error);
      h = from_jar->entry->header;
    } else {
      h = class_file_header(blocks[i], shown);
    }
    const std::u16string& record = names[slots.size()];
    // The launcher defines each class under its file's name; the VM
    // refuses a class whose bytes name another.
    if (h.name != record)
      fail(EXIT_CLASSES, "the class file " + shown + " holds the class \"" + printable(h.name) + "\", not \"" +
                             printable(record) + "\" as its path says; put it at the path of its class");
    slots.push_back(i);
    headers.push_back(std::move(h));
  }
  const std::u16string main = utf8_to_utf16(main_class, EXIT_CLASSES);
  bool have_main = false;
  for (const ClassHeader& h : headers) have_main = have_main || h.name == main;
  if (!have_main) {
    std::string dotted = utf16_to_utf8(main);
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    fail(EXIT_CLASSES, "the main class " + in_quotes(dotted) + " is not among the classes of " + sources + " (" +
                           std::to_string(headers.size()) + " class files); check --main-class against the package names of the classes");
  }
  std::vector<size_t> order = order_classes(headers);
  std::vector<Block> moved;
  for (size_t k : order) moved.push_back(blocks[slots[k]]);
  for (size_t k = 0; k < slots.size(); ++k) blocks[slots[k]] = std::move(moved[k]);
}

// A jar's entries as records named as --classes names its files. A class
// defined earlier on the class path hides this one, as under `java -cp`;
// resources of the same name all stay, in class path order, so that
// getResources (and ServiceLoader) sees each jar's.
void add_jar_blocks(Plan& plan, const Jar& jar, std::vector<std::u16string>* class_names,
                    std::set<std::u16string>* defined) {
  plan.inputs.emplace_back(FileId{jar.dev, jar.ino}, jar.path);
  if (jar.versioned)
    fail(EXIT_CLASSES, "the jar " + in_quotes(jar.path) + " is a multi-release jar (Multi-Release: true, with " +
                           "entries under META-INF/versions/): which of them a JVM uses depends on its version, " +
                           "and class records are one set of classes; leave out --eager-jars, so that the " +
                           "package keeps the jar's versions for the JVM to choose, or rebuild the jar for one " +
                           "Java version");
  for (const JarEntry& e : jar.entries) {
    const std::string shown = jar.path + "!/" + e.name;
    // module-info is a module's descriptor, never a class a loader defines;
    // on a class path it is only a resource, as is anything under META-INF.
    const bool is_class = jar_class_entry(e.name);
    std::u16string name = check_record_name(e.name, shown);
    if (e.size > static_cast<uint64_t>(MAX_FILE_SIZE))
      fail(EXIT_TOO_LARGE, in_quotes(shown) + " is larger than 2 GiB, which a package cannot hold");
    if (is_class && !defined->insert(name.substr(0, name.size() - 6)).second) continue;
    if (is_class) class_names->push_back(name.substr(0, name.size() - 6));
    // Inflated as the block is written, a piece at a time.
    Block b{is_class ? BLOCK_CLASS : BLOCK_RESOURCE, true, record_header(name, static_cast<int32_t>(e.size)), "", 0};
    b.pieces.push_back(Piece{"", &jar, &e, false});
    plan.blocks.push_back(std::move(b));
  }
}

// The files the package extracts: --files and --file, in byte order of
// their names.
std::vector<NamedFile> extracted_files(const PackOptions& o, const OutputTarget& out, Plan& plan) {
  std::vector<NamedFile> files;
  if (!o.files_dir.empty()) files = walk(o.files_dir, "--files", EXTRACT_NAME_UNITS, out, &plan.warnings);
  for (const NamedFile& f : o.files) files.push_back(f);
  std::stable_sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  return files;
}

void add_java_side_blocks(const PackOptions& o, NameSet& names, Plan& plan) {
  if (!o.runtime_side.empty()) {
    // A Java side of the user's own in place of the built-in one, under the
    // same name, so the launcher finds it where it finds ours.
    std::u16string jar = add_extract_name(names, BOOT_JAR_NAME, "--runtime-side");
    plan.blocks.push_back(file_block(plan, BLOCK_FILE, jar, NamedFile{"", o.runtime_side}, "the Java runtime side"));
  }
}

void add_file_blocks(const PackOptions& o, const std::vector<NamedFile>& files, bool with_classes, NameSet& names,
                     Plan& plan) {
  for (const NamedFile& f : files) {
    if (with_classes && java_side_name(f.name))
      fail(EXIT_NAME, "the file " + in_quotes(f.name) + " (" + f.path + ") takes a name of the Java runtime side " +
                          "(hull-boot.jar, hull-boot/) that hullpack adds to every package with classes; rename it");
    std::u16string name = add_extract_name(names, f.name, f.path);
    plan.blocks.push_back(file_block(plan, BLOCK_FILE, name, f, "the file"));
  }
  if (!o.installer.empty()) {
    std::string base = fs::path(o.installer).filename().string();
    check_file_name(base, "the installer's name", EXTRACT_NAME_UNITS);
    std::u16string name = add_extract_name(names, base, "--installer");
    plan.blocks.push_back(file_block(plan, BLOCK_INSTALLER, name, NamedFile{"", o.installer}, "the installer"));
  }
}

// The splash image and its variants, files of the run's directory:
// --splash's, or the jar's entries, read again as the blocks are written.
void add_splash_blocks(const Splash& s, NameSet& names, Plan& plan) {
  for (const SplashFile& f : s.files) {
    const std::string origin = f.entry != nullptr ? s.jar->path + "!/" + f.name : f.path;
    std::u16string name = add_extract_name(names, f.name, origin);
    if (f.entry == nullptr) {
      plan.blocks.push_back(file_block(plan, BLOCK_FILE, name, NamedFile{"", f.path}, "the splash image"));
      continue;
    }
    if (f.entry->size > static_cast<uint64_t>(MAX_FILE_SIZE))
      fail(EXIT_TOO_LARGE, in_quotes(origin) + " is larger than 2 GiB, which a package cannot hold");
    Block b{BLOCK_FILE, true, record_header(name, static_cast<int32_t>(f.entry->size)), "", 0};
    b.pieces.push_back(Piece{"", s.jar, f.entry, false});
    plan.blocks.push_back(std::move(b));
  }
}

// Class and resource records, for a package whose classes the launcher
// defines before the entry: --classes' files, then the jars' entries.
void add_class_blocks(const PackOptions& o, const std::vector<Jar>& jars, const OutputTarget& out,
                      const std::string& main_class, Plan& plan) {
  const size_t first = plan.blocks.size();
  std::vector<std::u16string> class_names;
  std::set<std::u16string> defined;
  if (!o.classes_dir.empty()) {
    for (const NamedFile& f : walk(o.classes_dir, "--classes", RECORD_NAME_UNITS - 1, out, &plan.warnings)) {
      bool is_class = has_suffix(f.name, ".class");
      std::u16string name = check_record_name(f.name, f.path);
      if (is_class) class_names.push_back(name.substr(0, name.size() - 6));
      if (is_class) defined.insert(class_names.back());
      plan.blocks.push_back(file_block(plan, is_class ? BLOCK_CLASS : BLOCK_RESOURCE, name, f, "the class file"));
    }
  }
  for (const Jar& jar : jars) add_jar_blocks(plan, jar, &class_names, &defined);
  const std::string sources =
      o.jars.empty() ? "--classes" : o.classes_dir.empty() ? "the jars" : "--classes and the jars";
  order_class_blocks(plan.blocks, first, class_names, main_class, sources);
}

void add_data_blocks(const PackOptions& o, Plan& plan) {
  for (const std::string& path : o.data) {
    InputFile in = input_file(path, "the data file");
    plan.inputs.emplace_back(in.id, path);
    Block b{BLOCK_DATA, false, "", path, in.size};
    b.id = in.id;
    plan.blocks.push_back(std::move(b));
  }
}

}  // namespace

// In the order the launcher's stages should meet them. With classes, the
// Java runtime side comes first, as an extracted file. V goes after the
// data: it is never empty, so the file never ends with an empty block. The
// jars carried whole come last.
Plan plan_blocks(const PackOptions& o, std::vector<Jar>& jars, const OutputTarget& out,
                 const std::string& main_class, const CarriedJars& carried, const Splash& splash) {
  Plan plan;
  const bool with_classes = !o.classes_dir.empty() || !o.jars.empty();
  std::vector<NamedFile> files = extracted_files(o, out, plan);
  NameSet names;
  if (with_classes) add_java_side_blocks(o, names, plan);
  add_file_blocks(o, files, with_classes, names, plan);
  add_splash_blocks(splash, names, plan);
  if (with_classes && !lazy_jars(o)) add_class_blocks(o, jars, out, main_class, plan);
  add_data_blocks(o, plan);
  plan.blocks.push_back(Block{BLOCK_SETTINGS, true, settings_text(o.settings), "", 0});
  if (lazy_jars(o)) {
    for (Jar& jar : jars) {
      if (jar.zip) plan.inputs.emplace_back(FileId{jar.dev, jar.ino}, jar.path);
    }
    check_carried_classes(jars, main_class);
  }
  if (!carried.files.empty()) {
    // Plain records, whose bytes the launcher writes straight from its
    // image into the user's cache.
    for (const CarriedFile& f : carried.files) {
      if (f.in_app_dir) continue;
      Block b{BLOCK_JAR, false, record_header(utf8_to_utf16(f.name, EXIT_NAME), static_cast<int32_t>(f.size)), f.path,
              f.path.empty() ? 0 : f.size};
      b.id = f.id;
      if (f.path.empty()) b.pieces.push_back(Piece{f.bytes});
      plan.blocks.push_back(std::move(b));
    }
  }
  return plan;
}

void add_runtime_blocks(Plan& plan, const RuntimeImage& image) { add_tree_blocks(plan, image.files, BLOCK_RUNTIME); }

void add_tree_blocks(Plan& plan, const std::vector<RuntimeFile>& files, char type) {
  for (const RuntimeFile& f : files) {
    if (!f.link.empty()) {
      Block b{type, false, record_header(utf8_to_utf16(f.name, EXIT_NAME), static_cast<int32_t>(f.link.size() + 1)), "", 0};
      b.prefix += static_cast<char>(TREE_LINK);
      b.pieces.push_back(Piece{f.link});
      plan.blocks.push_back(std::move(b));
      continue;
    }
    const InputFile in = input_file(f.path, "the runtime's file");
    plan.inputs.emplace_back(in.id, f.path);
    Block b{type, false, record_header(utf8_to_utf16(f.name, EXIT_NAME), static_cast<int32_t>(f.size + 1)),
            f.path, f.size};
    // The write finds the file it planned, by its identity, as for every input.
    b.id = in.id;
    b.prefix += static_cast<char>(f.program ? RUNTIME_PROGRAM : 0);
    plan.blocks.push_back(std::move(b));
  }
}

}  // namespace hullpack
