#include "pack.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/stored.h"
#include "base/switches.h"
#include "boot_jar.h"
#include "class_order.h"
#include "class_versions.h"
#include "jars.h"
#include "zip_writer.h"
#include "names.h"
#include "pe_image.h"
#include "pe_resources.h"
#include "stubs.h"
#include "payload/blocks.h"
#include "base/build_constants.h"
#include "payload/payload_texts.h"
#include "payload/records.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// Inputs are copied in pieces of this size, so memory stays flat however
// large the package grows.
constexpr size_t CHUNK = 1 << 20;
constexpr int64_t MAX_FILE_SIZE = INT32_MAX;

[[noreturn]] void fail(int code, const std::string& what) { throw Failure(code, what); }

std::string system_error() { return std::strerror(errno); }

}  // namespace

int32_t next_code_point(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  int extra;
  int32_t cp;
  int32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

namespace {

// --- names --------------------------------------------------------------

std::u16string display_field(const std::string& name, const char* what) {
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.empty()) fail(EXIT_NAME, std::string("the ") + what + " is empty; give it a name");
  if (u.size() > static_cast<size_t>(NAME_FIELD_UNITS - 1))
    fail(EXIT_NAME, std::string("the ") + what + " " + in_quotes(name) + " is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(NAME_FIELD_UNITS - 1) + " fit: shorten it");
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, std::string("the ") + what + " holds a NUL; remove it");
  return u;
}

// Class and resource names only travel to the VM, never to the disk: the
// launcher's name buffer is their only limit.
std::u16string record_name(const std::string& name, const std::string& origin) {
  if (name.empty()) fail(EXIT_NAME, "an empty record name (" + origin + ")");
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, "the name " + in_quotes(name) + " holds a NUL");
  if (u.size() + 1 > static_cast<size_t>(RECORD_NAME_UNITS))
    fail(EXIT_NAME, "the name " + in_quotes(name) + " (" + origin + ") is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(RECORD_NAME_UNITS - 1) + " fit: shorten its path");
  return u;
}

// --- input files --------------------------------------------------------

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

FileId id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Opens an input for reading, only once it is known to be a regular file:
// a FIFO would be read forever and a device may act on being opened. The
// open itself does not wait (O_NONBLOCK), and the opened file is checked
// again in case the path changed in between.
int open_input(const std::string& path, const std::string& what, struct stat* st) {
  const std::string named = what + " " + in_quotes(path);
  if (::stat(path.c_str(), st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(EXIT_INPUT, "cannot find " + named + "; check the path");
    fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  }
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) fail(EXIT_INPUT, "cannot open " + named + ": " + system_error() + "; check that it is readable");
  if (::fstat(f.fd, st) != 0) fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  if (!S_ISREG(st->st_mode)) fail(EXIT_INPUT, named + " is " + kind_of(st->st_mode) + ", not a regular file; give a regular file");
  int flags = ::fcntl(f.fd, F_GETFL);
  if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail(EXIT_INPUT, "cannot read " + named + ": " + system_error() + "; check that it is readable");
  return f.release();
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File open_stream(const std::string& path, const std::string& what, struct stat* st) {
  Fd f(open_input(path, what, st));
  std::FILE* s = ::fdopen(f.fd, "rb");
  if (s == nullptr) fail(EXIT_INPUT, "cannot read " + what + " " + in_quotes(path) + ": " + system_error());
  f.release();
  return File(s, std::fclose);
}

struct InputFile {
  int64_t size;
  FileId id;
};

InputFile input_file(const std::string& path, const std::string& what) {
  struct stat st {};
  Fd f(open_input(path, what, &st));
  if (st.st_size > MAX_FILE_SIZE)
    fail(EXIT_TOO_LARGE, what + " " + in_quotes(path) + " is larger than 2 GiB, which a package cannot hold; leave it out and ship it beside the executable");
  return InputFile{static_cast<int64_t>(st.st_size), id_of(st)};
}

// The output as it stands before the run: it may only be a regular file,
// and its identity keeps it out of the inputs.
struct OutputTarget {
  bool exists = false;
  FileId id;
  std::string dir;          // where the temporary file goes
  FileId dir_id;            // that directory, when it exists
  std::string temp_prefix;  // the temporary file's name up to its random part
};

OutputTarget check_output(const std::string& path) {
  OutputTarget t;
  fs::path p(path);
  t.dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  t.temp_prefix = "." + p.filename().string() + ".hullpack-";
  struct stat st {};
  if (::stat(t.dir.c_str(), &st) == 0) t.dir_id = id_of(st);
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return t;
    fail(EXIT_WRITE, "cannot look at the output " + in_quotes(path) + ": " + system_error());
  }
  if (!S_ISREG(st.st_mode))
    fail(EXIT_WRITE, "the output " + in_quotes(path) + " exists and is " + kind_of(st.st_mode) +
                         "; hullpack replaces only a regular file");
  t.exists = true;
  t.id = id_of(st);
  return t;
}

// --- walking a tree -----------------------------------------------------

// Walks one directory tree into '/'-separated relative names in byte
// order, so that the same tree always gives the same package. A symbolic
// link is packaged under its own name with its target's content when the
// target lies inside the tree. Each directory is read whole and closed
// before its children are visited, and one path is grown and cut back as
// the walk goes down and up: it holds one directory open at a time and
// memory in proportion to the entries, not to depth squared.
struct Walk {
  std::string option;
  std::string root;       // as given
  std::string root_real;  // canonical, to tell where link targets lie
  size_t name_limit;      // UTF-16 units a name below the root may take
  const OutputTarget* out;
  std::vector<FileId> open_dirs;  // the directories on the current path, for loops
  std::string full;               // the current path, from the root as given
  std::string rel;                // the same below the root
  std::vector<NamedFile> found;
  std::vector<std::string> skipped;
};

size_t units_of(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a code point
    if ((c & 0xF8) == 0xF0) ++n;  // beyond the BMP: a surrogate pair
  }
  return n;
}

std::string shown(const Walk& w) { return in_quotes(w.root + "/" + w.rel); }

bool inside_root(const Walk& w, const std::string& real) {
  return real == w.root_real || real.compare(0, w.root_real.size() + 1, w.root_real + "/") == 0;
}

// An output left inside the tree by an earlier run, or this run's own
// temporary file, is never packaged into the next.
bool is_output(const Walk& w, const std::string& entry, const struct stat& st) {
  if (w.out->exists && id_of(st) == w.out->id) return true;
  return entry.compare(0, w.out->temp_prefix.size(), w.out->temp_prefix) == 0 && w.open_dirs.back() == w.out->dir_id;
}

void walk_dir(Walk& w);

// The entry at w.full, named w.rel; `entry` is its last component.
void walk_entry(Walk& w, const std::string& entry) {
  struct stat st {};
  if (::lstat(w.full.c_str(), &st) != 0)
    fail(EXIT_INPUT, w.option + ": cannot read " + shown(w) + ": " + system_error());
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(w.full.c_str(), real) == nullptr) {
      if (errno == ENOENT || errno == ENOTDIR)
        fail(EXIT_INPUT, w.option + ": " + shown(w) + " is a symbolic link whose target does not exist; remove the link or restore its target");
      if (errno == ELOOP) fail(EXIT_INPUT, w.option + ": " + shown(w) + " is a symbolic link that loops; remove the link");
      fail(EXIT_INPUT, w.option + ": cannot follow the link " + shown(w) + ": " + system_error());
    }
    if (!inside_root(w, real))
      fail(EXIT_INPUT, w.option + ": " + shown(w) + " is a symbolic link to " + in_quotes(real) + ", outside " +
                           in_quotes(w.root) + "; copy the file into the tree instead");
    if (::stat(real, &st) != 0) fail(EXIT_INPUT, w.option + ": cannot read " + in_quotes(real) + ": " + system_error());
  }
  if (S_ISDIR(st.st_mode)) {
    if (std::find(w.open_dirs.begin(), w.open_dirs.end(), id_of(st)) != w.open_dirs.end())
      fail(EXIT_INPUT, w.option + ": " + shown(w) + " links back to a directory that contains it; remove the link");
    w.open_dirs.push_back(id_of(st));
    walk_dir(w);
    w.open_dirs.pop_back();
    return;
  }
  if (!S_ISREG(st.st_mode))
    fail(EXIT_INPUT, w.option + ": " + shown(w) + " is " + kind_of(st.st_mode) + ", not a regular file; move it out of the directory");
  if (is_output(w, entry, st)) {
    w.skipped.push_back(w.full);
    return;
  }
  w.found.push_back({w.rel, w.full});
}

// The directory at w.full, named w.rel.
void walk_dir(Walk& w) {
  DIR* d = ::opendir(w.full.c_str());
  if (d == nullptr) {
    if (errno == ENAMETOOLONG)
      fail(EXIT_INPUT, w.option + ": the path of " + shown(w) + " is longer than this system can open");
    fail(EXIT_INPUT, w.option + ": cannot read " + in_quotes(w.full) + ": " + system_error());
  }
  std::vector<std::string> entries;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.emplace_back(e->d_name);
  }
  int read_error = errno;
  ::closedir(d);
  if (read_error != 0)
    fail(EXIT_INPUT, w.option + ": cannot read " + in_quotes(w.full) + ": " + std::strerror(read_error));
  if (entries.empty()) return;
  // Anything below this point would have a name longer than the launcher
  // takes, so the walk goes no deeper.
  if (!w.rel.empty() && units_of(w.rel) + 2 > w.name_limit)
    fail(EXIT_NAME, w.option + ": " + shown(w) + " is nested too deep: the names below it would pass " +
                        std::to_string(w.name_limit) + " UTF-16 units; flatten or shorten the tree");
  std::sort(entries.begin(), entries.end());
  const size_t full_size = w.full.size();
  const size_t rel_size = w.rel.size();
  for (const std::string& entry : entries) {
    w.full.append("/").append(entry);
    w.rel.append(rel_size == 0 ? "" : "/").append(entry);
    walk_entry(w, entry);
    w.full.resize(full_size);
    w.rel.resize(rel_size);
  }
}

std::vector<NamedFile> walk(const std::string& dir, const char* option, size_t name_limit, const OutputTarget& out,
                            std::vector<std::string>* warnings) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail(EXIT_INPUT, std::string(option) + ": " + in_quotes(dir) + " is not a directory; give a directory");
  char real[PATH_MAX];
  if (::realpath(dir.c_str(), real) == nullptr)
    fail(EXIT_INPUT, std::string(option) + ": cannot read " + in_quotes(dir) + ": " + system_error());
  Walk w{option, dir, real, name_limit, &out, {id_of(st)}, dir, "", {}, {}};
  while (w.root.size() > 1 && w.root.back() == '/') w.root.pop_back();
  walk_dir(w);
  for (const std::string& s : w.skipped)
    warnings->push_back(std::string(option) + ": skipped " + in_quotes(s) + ", the output of this packager");
  // Byte order of the whole name, as the tree always had.
  std::sort(w.found.begin(), w.found.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  return w.found;
}

// --- the plan -----------------------------------------------------------

// Bytes of a payload after its prefix: held here, or an entry of a jar that
// is read again, a piece at a time, as the block is written.
struct Piece {
  std::string bytes;
  const Jar* jar = nullptr;
  const JarEntry* entry = nullptr;
  bool as_stored = false;  // the entry's bytes as its jar stores them, not inflated
  int64_t size() const {
    if (jar == nullptr) return static_cast<int64_t>(bytes.size());
    return static_cast<int64_t>(as_stored ? entry->stored_size : entry->size);
  }
};

struct Block {
  char type;
  bool scrambled;
  std::string prefix;  // bytes before the file's (record header, or the whole settings text)
  std::string path;    // file whose bytes follow the prefix and pieces; empty for none
  int64_t data_size;   // the file's size
  std::vector<Piece> pieces = {};
  int64_t payload_size() const {
    int64_t n = static_cast<int64_t>(prefix.size()) + data_size;
    for (const Piece& p : pieces) n += p.size();
    return n;
  }
};

struct Plan {
  std::vector<Block> blocks;
  std::vector<std::pair<FileId, std::string>> inputs;  // every file read: identity and path
  std::vector<std::string> warnings;
};

Block file_block(Plan& plan, char type, const std::u16string& name, const std::string& path,
                 const std::string& what) {
  InputFile in = input_file(path, what);
  plan.inputs.emplace_back(in.id, path);
  Block b{type, true, "", path, in.size};
  b.prefix = record_header(name, static_cast<int32_t>(in.size));
  return b;
}

bool has_suffix(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool same_ascii_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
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
    if (blocks[i].type != 'B') continue;
    const Piece* from_jar = blocks[i].pieces.empty() ? nullptr : &blocks[i].pieces[0];
    const std::string shown =
        in_quotes(from_jar != nullptr ? from_jar->jar->path + "!/" + from_jar->entry->name : blocks[i].path);
    ClassHeader h;
    if (from_jar != nullptr) {
      // Read as the jar was checked.
      if (!from_jar->entry->header_error.empty()) fail(EXIT_CLASSES, from_jar->entry->header_error);
      h = from_jar->entry->header;
    } else {
      std::ifstream in(blocks[i].path, std::ios::binary);
      if (!in) fail(EXIT_INPUT, "cannot read the class file " + shown);
      h = read_class_header(in, shown);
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

// The blocks in the order the launcher's stages should meet them. V goes
// last: it is never empty, so the file never ends with an empty block.
// With classes, the Java runtime side comes first, as an extracted file.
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
    std::u16string name = record_name(e.name, shown);
    if (e.size > static_cast<uint64_t>(MAX_FILE_SIZE))
      fail(EXIT_TOO_LARGE, in_quotes(shown) + " is larger than 2 GiB, which a package cannot hold");
    if (is_class && !defined->insert(name.substr(0, name.size() - 6)).second) continue;
    if (is_class) class_names->push_back(name.substr(0, name.size() - 6));
    // Inflated as the block is written, a piece at a time.
    Block b{is_class ? 'B' : 'b', true, record_header(name, static_cast<int32_t>(e.size)), "", 0};
    b.pieces.push_back(Piece{"", &jar, &e, false});
    plan.blocks.push_back(std::move(b));
  }
}

// An application with jars travels as one jar in the last block, whose
// end record then ends the file: the JDK reads it from the executable and
// loads each class when it is first used, as under `java -cp`, instead of
// the launcher defining them all before the entry.
bool lazy_jars(const PackOptions& o) { return !o.jars.empty() && !o.eager_jars; }

std::string read_whole(const std::string& path, const std::string& what);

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
    input_file(f.path, "the class file");  // refuses one of 2 GiB or more
    JarEntry e;
    e.name = f.name;
    e.held = true;
    e.bytes = read_whole(f.path, "the class file");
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
  struct Item {
    const Jar* jar;  // null for an entry made here
    JarEntry* entry;
  };
  std::deque<JarEntry> made;
  std::vector<Item> items;
  std::map<std::string, size_t> at;  // name -> item index
  std::map<std::string, const Jar*> owner;  // a versioned name -> the jar it comes from
  std::set<const JarEntry*> joined;  // service files joined from several jars
  const auto make = [&](const std::string& name, std::string bytes) {
    JarEntry e;
    e.name = name;
    e.held = true;
    e.bytes = std::move(bytes);
    made.push_back(std::move(e));
    items.push_back(Item{nullptr, &made.back()});
  };
  const bool versioned = std::any_of(jars.begin(), jars.end(), [](const Jar& j) { return j.versioned; });
  if (versioned) make("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMulti-Release: true\r\n\r\n");
  // The Java side first, so that no class of the application hides it.
  for (size_t i = 0; with_java_side && i < BOOT_CLASS_COUNT; ++i) {
    const BootClass& c = BOOT_CLASSES[i];
    at.emplace(c.name, items.size());
    owner.emplace(c.name, nullptr);  // no version of the application's replaces them
    make(c.name, std::string(reinterpret_cast<const char*>(c.bytes), c.size));
  }
  for (Jar& jar : jars) {
    for (JarEntry& e : jar.entries) {
      const bool service = e.name.rfind("META-INF/services/", 0) == 0;
      if (versioned) {
        // In a jar that is not multi-release such entries are plain
        // resources, which the package's versioned jar would make classes.
        const std::string base = versioned_base(e.name);
        if (!base.empty() && !jar.versioned) continue;
        const std::string& key = base.empty() ? e.name : base;
        if (!service && owner.emplace(key, &jar).first->second != &jar) continue;
      }
      auto found = at.find(e.name);
      if (found == at.end()) {
        if (jar_class_entry(e.name)) check_jar_class(e, jar.path + (jar.zip ? "!/" : "/") + e.name);
        at.emplace(e.name, items.size());
        items.push_back(Item{&jar, &e});
      } else if (service) {
        JarEntry& first = *items[found->second].entry;
        if (!first.bytes.empty() && first.bytes.back() != '\n') first.bytes += '\n';
        first.bytes += e.bytes;
        joined.insert(&first);
        std::string().swap(e.bytes);
      }
    }
  }
  if (at.count(main_class + ".class") == 0) {
    std::string dotted = main_class;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    fail(EXIT_CLASSES, "the main class " + in_quotes(dotted) + " is not among the classes of the jars; check --main-class "
                       "or the first jar's Main-Class");
  }
  if (items.size() > 65535) fail(EXIT_TOO_LARGE, "the jars hold more than 65535 entries, more than the package's jar takes");
  Block b{'Z', false, "", "", 0};
  ZipIndex zip;
  const auto hold = [&](const std::string& bytes) {
    if (b.pieces.empty() || b.pieces.back().jar != nullptr) b.pieces.push_back(Piece{});
    b.pieces.back().bytes += bytes;
  };
  for (const Item& item : items) {
    const JarEntry& e = *item.entry;
    // Deflated entries keep their jar's bytes: the package is about the
    // size of its jars, and reading a class costs what it costs under java -cp.
    const bool from_jar = item.jar != nullptr && item.jar->zip && joined.count(&e) == 0;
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

Plan plan_blocks(const PackOptions& o, std::vector<Jar>& jars, const OutputTarget& out,
                 const std::string& main_class) {
  Plan plan;
  const bool with_classes = !o.classes_dir.empty() || !o.jars.empty();

  std::vector<NamedFile> files;
  if (!o.files_dir.empty()) files = walk(o.files_dir, "--files", EXTRACT_NAME_UNITS, out, &plan.warnings);
  for (const NamedFile& f : o.files) files.push_back(f);
  std::stable_sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  NameSet names;
  if (with_classes && !o.runtime_side.empty()) {
    // A Java side of the user's own in place of the built-in one, under the
    // same name, so the launcher finds it where it finds ours.
    std::u16string jar = add_extract_name(names, BOOT_JAR_NAME, "--runtime-side");
    plan.blocks.push_back(file_block(plan, 'F', jar, o.runtime_side, "the Java runtime side"));
  } else if (with_classes && !lazy_jars(o)) {
    // As loose class files: a directory on the class path costs the VM far
    // less at start than a jar, whose reading brings up the JDK's zip
    // machinery (its classes, the file system, a cleaner thread).
    for (size_t i = 0; i < BOOT_CLASS_COUNT; ++i) {
      const BootClass& c = BOOT_CLASSES[i];
      std::string path = std::string(BOOT_DIR_NAME) + "/" + c.name;
      std::u16string name = add_extract_name(names, path, "the Java runtime side of hullpack");
      Block b{'F', true, record_header(name, static_cast<int32_t>(c.size)), "", 0};
      b.prefix.append(reinterpret_cast<const char*>(c.bytes), c.size);
      plan.blocks.push_back(std::move(b));
    }
  }
  for (const NamedFile& f : files) {
    if (with_classes && java_side_name(f.name))
      fail(EXIT_NAME, "the file " + in_quotes(f.name) + " (" + f.path + ") takes a name of the Java runtime side " +
                          "(hull-boot.jar, hull-boot/) that hullpack adds to every package with classes; rename it");
    std::u16string name = add_extract_name(names, f.name, f.path);
    plan.blocks.push_back(file_block(plan, 'F', name, f.path, "the file"));
  }

  if (!o.installer.empty()) {
    std::string base = fs::path(o.installer).filename().string();
    check_file_name(base, "the installer's name", EXTRACT_NAME_UNITS);
    std::u16string name = add_extract_name(names, base, "--installer");
    plan.blocks.push_back(file_block(plan, 'J', name, o.installer, "the installer"));
  }

  if (with_classes) {
    const size_t first = plan.blocks.size();
    std::vector<std::u16string> class_names;
    std::set<std::u16string> defined;
    if (!o.classes_dir.empty() && !lazy_jars(o)) {
      for (const NamedFile& f : walk(o.classes_dir, "--classes", RECORD_NAME_UNITS - 1, out, &plan.warnings)) {
        bool is_class = has_suffix(f.name, ".class");
        std::u16string name = record_name(f.name, f.path);
        if (is_class) class_names.push_back(name.substr(0, name.size() - 6));
        if (is_class) defined.insert(class_names.back());
        plan.blocks.push_back(file_block(plan, is_class ? 'B' : 'b', name, f.path, "the class file"));
      }
    }
    if (!lazy_jars(o)) {
      for (const Jar& jar : jars) add_jar_blocks(plan, jar, &class_names, &defined);
      const std::string sources =
          o.jars.empty() ? "--classes" : o.classes_dir.empty() ? "the jars" : "--classes and the jars";
      order_class_blocks(plan.blocks, first, class_names, main_class, sources);
    }
  }

  for (const std::string& path : o.data) {
    InputFile in = input_file(path, "the data file");
    plan.inputs.emplace_back(in.id, path);
    plan.blocks.push_back(Block{'Z', false, "", path, in.size});
  }

  plan.blocks.push_back(Block{'V', true, settings_text(o.settings), "", 0});
  if (lazy_jars(o)) {
    for (Jar& jar : jars) plan.inputs.emplace_back(FileId{jar.dev, jar.ino}, jar.path);
    // --classes comes first on the class path, before the jars.
    if (!o.classes_dir.empty()) jars.insert(jars.begin(), classes_dir_jar(o, out, &plan.warnings));
    plan.blocks.push_back(class_path_jar(jars, main_class, o.runtime_side.empty()));
  }
  return plan;
}

int64_t align(int64_t pos) { return (pos + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT; }

// --- the stub -----------------------------------------------------------

struct StubScan {
  std::vector<int64_t> markers;
  int64_t header = -1;  // first valid block header, -1 for none
  int64_t size = 0;
};

// One pass over the file in chunks; the tail of each chunk is carried over
// so that a marker or header across a chunk border is still seen.
StubScan scan_stub(std::FILE* f, const std::string& path) {
  StubScan scan;
  std::vector<uint8_t> buf(CHUNK + BLOCK_HEADER_SIZE);
  size_t kept = 0;       // carried bytes at the front of buf
  int64_t base = 0;      // file offset of buf[0]
  int64_t next_marker = 0;
  int64_t next_header = 0;
  for (;;) {
    size_t got = std::fread(buf.data() + kept, 1, CHUNK, f);
    if (got == 0) {
      if (std::ferror(f)) fail(EXIT_INPUT, "cannot read " + in_quotes(path) + ": " + system_error());
      break;
    }
    size_t len = kept + got;
    int64_t end = base + static_cast<int64_t>(len);
    for (int64_t p = next_marker; p + BUILD_MARKER_SIZE <= end; ++p) {
      const uint8_t* at = buf.data() + (p - base);
      const void* hit = memmem(at, static_cast<size_t>(end - p), BUILD_MARKER, BUILD_MARKER_SIZE);
      if (hit == nullptr) break;
      p = base + (static_cast<const uint8_t*>(hit) - buf.data());
      scan.markers.push_back(p);
    }
    next_marker = std::max(next_marker, end - BUILD_MARKER_SIZE + 1);
    for (int64_t p = next_header; p + BLOCK_HEADER_SIZE <= end; p += BLOCK_ALIGNMENT) {
      if (scan.header < 0 && header_valid(buf.data() + (p - base))) scan.header = p;
      next_header = p + BLOCK_ALIGNMENT;
    }
    int64_t keep_from = std::min(next_marker, next_header);
    kept = static_cast<size_t>(end - keep_from);
    std::memmove(buf.data(), buf.data() + (keep_from - base), kept);
    base = keep_from;
    scan.size = end;
  }
  return scan;
}

// --- output -------------------------------------------------------------

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The temporary output, for the signal handler: it may only make
// async-signal-safe calls, so the path waits in a fixed buffer.
char pending_temp[PATH_MAX];
volatile sig_atomic_t have_pending_temp = 0;

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_pending_temp(int sig) {
  if (have_pending_temp) ::unlink(pending_temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Holds the cleanup signals back while the temporary file and the record
// of it change together.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// The temporary file beside the output; removed unless committed, also
// when the run is interrupted or terminated, so a failed run leaves nothing
// half-written behind. Only SIGKILL can leave it.
class Output {
 public:
  explicit Output(const OutputTarget& target, const std::string& final_path) : final_(final_path) {
    std::string pattern = (fs::path(target.dir) / (target.temp_prefix + "XXXXXX")).string();
    if (pattern.size() >= sizeof pending_temp) fail(EXIT_WRITE, "the output path " + in_quotes(final_) + " is too long; choose a shorter one");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    install_handlers();
    int fd;
    {
      SignalsHeld held;
      fd = ::mkstemp(name.data());
      if (fd >= 0) {
        std::memcpy(pending_temp, name.data(), name.size());
        have_pending_temp = 1;
      }
    }
    if (fd < 0) {
      restore_handlers();
      fail(EXIT_WRITE, "cannot create a file in " + in_quotes(target.dir) + ": " + system_error() + "; the directory must exist and be writable");
    }
    temp_ = name.data();
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      ::close(fd);
      forget_temp(true);
      restore_handlers();
      fail(EXIT_WRITE, "cannot write " + in_quotes(temp_) + ": " + system_error());
    }
  }
  ~Output() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_) forget_temp(true);
    restore_handlers();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int64_t position() const { return pos_; }

  void write(const void* bytes, size_t n) {
    if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) broken();
    if (summing_) pe_checksum_add(sum_, static_cast<const uint8_t*>(bytes), n, pos_);
    pos_ += static_cast<int64_t>(n);
  }
  // A Windows image's checksum covers the whole file. Every byte written
  // from here on is summed as it passes; a placeholder written first as
  // zeros and then filled in counts once, with its final bytes.
  void sum_pe_checksum() { summing_ = true; }
  // Writes the checksum of everything written into the field at `at`,
  // which was written as zeros.
  void put_pe_checksum(int64_t at) {
    uint8_t field[4];
    set_le32(field, pe_checksum_finish(sum_, pos_));
    summing_ = false;
    int64_t end = pos_;
    seek(at);
    write(field, sizeof field);
    seek(end);
  }
  void seek(int64_t pos) {
    if (::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) broken();
    pos_ = pos;
  }
  // The output is checked once more right before it is replaced: what
  // stands there now must still be a regular file.
  void commit(mode_t mode) {
    if (std::fflush(file_) != 0 || ::fchmod(::fileno(file_), mode) != 0) broken();
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) broken();
    check_output(final_);
    SignalsHeld held;
    if (std::rename(temp_.c_str(), final_.c_str()) != 0)
      fail(EXIT_WRITE, "cannot move the package to " + in_quotes(final_) + ": " + system_error());
    have_pending_temp = 0;
    committed_ = true;
  }

 private:
  [[noreturn]] void broken() { fail(EXIT_WRITE, "cannot write " + in_quotes(final_) + ": " + system_error()); }

  void forget_temp(bool remove) {
    SignalsHeld held;
    if (remove) ::unlink(temp_.empty() ? pending_temp : temp_.c_str());
    have_pending_temp = 0;
  }

  // A signal the caller ignores (nohup) stays ignored.
  void install_handlers() {
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
      struct sigaction act {};
      act.sa_handler = remove_pending_temp;
      sigemptyset(&act.sa_mask);
      ::sigaction(CLEANUP_SIGNALS[i], nullptr, &old_[i]);
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(CLEANUP_SIGNALS[i], &act, nullptr);
    }
  }
  void restore_handlers() {
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) ::sigaction(CLEANUP_SIGNALS[i], &old_[i], nullptr);
  }

  std::string final_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  int64_t pos_ = 0;
  bool committed_ = false;
  bool summing_ = false;
  PeChecksum sum_;
  struct sigaction old_[std::size(CLEANUP_SIGNALS)] = {};
};

void copy_bytes(Output& out, std::FILE* f, const std::string& path, int64_t size, std::vector<uint8_t>& buf,
                const std::function<void(uint8_t*, size_t)>& feed) {
  int64_t left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    size_t got = std::fread(buf.data(), 1, want, f);
    if (got != want) fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging; run again once nothing writes it");
    if (feed) feed(buf.data(), got);
    else out.write(buf.data(), got);
    left -= static_cast<int64_t>(got);
  }
}

void write_constants(std::vector<uint8_t>& image, int64_t marker, int32_t count, int32_t size,
                     const std::u16string& display, const std::u16string& exe) {
  uint8_t* area = image.data() + marker + BUILD_MARKER_SIZE;
  std::memset(area, 0, sizeof(BuildConstants) - BUILD_MARKER_SIZE);
  put_le32(area + 0, static_cast<uint32_t>(count));
  put_le32(area + 4, static_cast<uint32_t>(size));
  uint8_t* name = area + 8;
  for (const std::u16string* text : {&display, &exe}) {
    for (size_t i = 0; i < text->size(); ++i) {
      name[2 * i] = static_cast<uint8_t>((*text)[i]);
      name[2 * i + 1] = static_cast<uint8_t>((*text)[i] >> 8);
    }
    name += 2 * NAME_FIELD_UNITS;
  }
}

std::string read_whole(const std::string& path, const std::string& what) {
  struct stat st {};
  File f = open_stream(path, what, &st);
  std::string bytes;
  std::vector<char> buf(CHUNK);
  size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) bytes.append(buf.data(), got);
  if (std::ferror(f.get())) fail(EXIT_INPUT, "cannot read " + what + " " + in_quotes(path) + ": " + system_error());
  return bytes;
}

// A Windows stub as the package starts: without a signature of its own,
// which covered the bare stub and would stand between the image and the
// payload, and with the icon and version information asked for. Nothing
// it holds moves, so the build constants stay where the scan found them;
// what is added must not look like them or like a payload block.
void prepare_windows_stub(std::vector<uint8_t>& image, const PeImage& pe, const PackOptions& o,
                          const std::u16string& exe, int64_t marker, std::vector<std::string>* warnings) {
  check_stub_layout(image, pe, o.stub);
  bool dropped = false;
  std::string why;
  if (!drop_certificate_table(image, pe, &dropped, &why))
    fail(EXIT_STUB, in_quotes(o.stub) + " is signed, but " + why + "; give an unsigned stub from a clean build");
  if (dropped)
    warnings->push_back("the stub " + in_quotes(o.stub) + " was signed; its signature covers the bare stub only and is "
                        "left out: sign the package after packaging");
  if (o.icon.empty() && o.version_info.empty()) return;
  std::string icon;
  if (!o.icon.empty()) icon = read_whole(o.icon, "the icon");
  Resource version;
  if (!o.version_info.empty()) version = version_resource(o.version_info, exe);
  set_resources(image, o.stub, icon, o.icon, o.version_info.empty() ? nullptr : &version);
  std::FILE* memory = ::fmemopen(image.data(), image.size(), "rb");
  if (memory == nullptr) fail(1, "cannot scan the stub's image in memory: " + system_error());
  File scanned(memory, std::fclose);
  StubScan again = scan_stub(scanned.get(), o.stub);
  if (again.markers.size() != 1 || again.markers[0] != marker || again.header >= 0)
    fail(EXIT_RESOURCE, "the icon or version information holds bytes that the launcher would take for its build "
                        "constants or for a payload block; give another icon file");
}

// One line on standard error, rewritten in place, once a run has taken a
// second; at most ten times a second, so it costs nothing to speak of.
struct Progress {
  bool on = false;
  int64_t total = 0;
  int32_t blocks = 0;
  int32_t blocks_done = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last;
  bool shown = false;
};

void show_progress(Progress& p, int64_t written, bool last) {
  if (!p.on) return;
  auto now = std::chrono::steady_clock::now();
  if (!last && (now - p.start < std::chrono::seconds(1) || now - p.last < std::chrono::milliseconds(100))) return;
  if (last && !p.shown) return;
  p.last = now;
  p.shown = true;
  int percent = p.total > 0 ? static_cast<int>(written * 100 / p.total) : 100;
  std::fprintf(stderr, "\rhullpack: %lld of %lld bytes, %d of %d blocks, %d%%%s", static_cast<long long>(written),
               static_cast<long long>(p.total), p.blocks_done, p.blocks, percent, last ? "\n" : "");
  std::fflush(stderr);
}

// Scrambles and hashes the payload as it streams past; the header is
// written as a placeholder first and filled in once the hash is known.
void write_block(Output& out, const Block& b, std::vector<uint8_t>& buf, Progress& progress, OpenJars& jars) {
  static const uint8_t filler[BLOCK_ALIGNMENT] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  out.write(filler, static_cast<size_t>(align(out.position()) - out.position()));
  int64_t header_at = out.position();
  uint8_t header[BLOCK_HEADER_SIZE] = {};
  out.write(header, sizeof header);

  uint32_t state = PAYLOAD_SEED;
  uint64_t hash = 0;
  int32_t offset = 0;
  auto feed = [&](uint8_t* bytes, size_t n) {
    if (b.scrambled) scramble_bytes(bytes, static_cast<int32_t>(n), &state);
    hash = payload_hash_add(hash, bytes, static_cast<int32_t>(n), offset);
    offset += static_cast<int32_t>(n);
    out.write(bytes, n);
    show_progress(progress, out.position(), false);
  };

  const auto held = [&](const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += buf.size()) {
      size_t n = std::min(buf.size(), bytes.size() - at);
      std::memcpy(buf.data(), bytes.data() + at, n);
      feed(buf.data(), n);
    }
  };
  held(b.prefix);
  for (const Piece& p : b.pieces) {
    if (p.jar == nullptr) {
      held(p.bytes);
      continue;
    }
    read_entry(jars, *p.jar, *p.entry, p.as_stored, [&](const uint8_t* bytes, size_t n) {
      std::memcpy(buf.data(), bytes, n);  // the pieces are smaller than buf
      feed(buf.data(), n);
    });
  }
  if (!b.path.empty()) {
    struct stat st {};
    File f = open_stream(b.path, "the input", &st);
    copy_bytes(out, f.get(), b.path, b.data_size, buf, feed);
  }

  make_block_header(header, b.type, hash | 1, static_cast<int32_t>(b.payload_size()));
  int64_t end = out.position();
  out.seek(header_at);
  out.write(header, sizeof header);
  out.seek(end);
}

}  // namespace

// --- public -------------------------------------------------------------

std::u16string utf8_to_utf16(const std::string& s, int code) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = next_code_point(s, i);
    if (cp < 0) fail(code, in_quotes(s) + " is not valid UTF-8; write it in UTF-8");
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate cannot be shown
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_latin1(const std::string& s, int code) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = next_code_point(s, i);
    if (cp < 0) fail(code, in_quotes(s) + " is not valid UTF-8; write it in UTF-8");
    if (cp > 0xFF) fail(code, in_quotes(s) + " holds a character beyond U+00FF, which the launcher reads as Latin-1");
    out += static_cast<char>(cp);
  }
  return out;
}

Setting make_setting(const std::string& key, const std::string& value, const std::string& where) {
  const std::string at = where + ": ";
  if (key.empty()) fail(EXIT_SETTINGS, at + "empty settings key; write the line as key=value");
  if (key.find('=') != std::string::npos) fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds \"=\"");
  if (key.find('\n') != std::string::npos || key.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds a line feed or NUL");
  Setting s{key, value, where};
  try {
    utf8_to_utf16(key, EXIT_SETTINGS);
    utf8_to_utf16(value, EXIT_SETTINGS);
  } catch (const Failure& f) {
    fail(EXIT_SETTINGS, at + "setting " + in_quotes(key) + ": " + f.what());
  }
  if (s.key.size() > static_cast<size_t>(MAX_SETTINGS_KEY))
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " is " + std::to_string(s.key.size()) +
                            " characters long; the launcher looks up keys of at most " +
                            std::to_string(MAX_SETTINGS_KEY));
  if (value.find('\n') != std::string::npos || value.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the value of " + in_quotes(key) + " holds a line feed or NUL");
  return s;
}

void settings_for_stub(std::vector<Setting>* settings, bool latin1) {
  if (!latin1) return;
  for (Setting& s : *settings) {
    try {
      s.key = utf8_to_latin1(s.key, EXIT_SETTINGS);
      s.value = utf8_to_latin1(s.value, EXIT_SETTINGS);
    } catch (const Failure& f) {
      fail(EXIT_SETTINGS, (s.where.empty() ? "" : s.where + ": ") + "setting " + in_quotes(s.key) + ": " + f.what() +
                              " (a Windows launcher passes options in the system's code page; a Linux one takes UTF-8)");
    }
  }
}

Setting parse_setting(const std::string& line, const std::string& where) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) fail(EXIT_SETTINGS, where + ": " + in_quotes(line) + " is not key=value; write it as key=value");
  return make_setting(line.substr(0, eq), line.substr(eq + 1), where);
}

std::vector<Setting> read_settings_file(const std::string& path) {
  struct stat st {};
  File f = open_stream(path, "the settings file", &st);
  std::vector<Setting> settings;
  std::string text;
  std::vector<char> buf(CHUNK);
  size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) text.append(buf.data(), got);
  if (std::ferror(f.get())) fail(EXIT_INPUT, "cannot read the settings file " + in_quotes(path) + ": " + system_error());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of nothing but blanks is a blank line too.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    settings.push_back(parse_setting(line, path + ":" + std::to_string(number)));
  }
  return settings;
}

std::string settings_text(const std::vector<Setting>& settings) {
  std::string text = "\n";
  for (const Setting& s : settings) text += s.key + "=" + s.value + "\n";
  text += '\0';
  return text;
}

std::vector<std::string> duplicate_keys(const std::vector<Setting>& settings) {
  std::map<std::string, int> seen;
  std::vector<std::string> dups;
  for (const Setting& s : settings) {
    if (++seen[s.key] == 2) dups.push_back(s.key);
  }
  return dups;
}

std::vector<std::string> settings_warnings(const std::vector<Setting>& settings) {
  std::vector<std::string> warnings;
  for (const std::string& key : duplicate_keys(settings))
    warnings.push_back("the settings key " + in_quotes(key) + " is given more than once; the launcher reads the first value");
  char heap_key[MAX_SETTINGS_KEY + 1];
  unscramble_into(heap_key, sizeof heap_key, payload_texts::key_heap.bytes);
  std::set<std::string> warned;
  for (const Setting& s : settings) {
    if (!warned.insert(s.key).second) continue;  // the launcher never reads a repetition
    if (s.value.empty()) {
      warnings.push_back("the value of " + in_quotes(s.key) + " is empty; the launcher treats the key as absent");
    } else if (s.key == heap_key) {
      // A share of the machine's memory: 1% to 100%.
      const std::string share = s.value.back() == '%' ? s.value.substr(0, s.value.size() - 1) : "";
      bool digits = s.value.find_first_not_of("0123456789") == std::string::npos;
      bool percent = !share.empty() && share.size() <= 3 && share.find_first_not_of("0123456789") == std::string::npos &&
                     std::stoi(share) >= 1 && std::stoi(share) <= 100;
      if (percent) continue;
      if (!digits || s.value.size() > 9)
        warnings.push_back(s.key + "=" + s.value + " is neither a number of MiB nor a share of the memory (such as 50%); "
                           "the VM will not take it as its heap size");
      else if (std::stol(s.value) < MIN_HEAP_MB)
        warnings.push_back(s.key + "=" + s.value + " is below " + std::to_string(MIN_HEAP_MB) +
                           " MiB, the least heap the launcher gives; the application may not start");
    }
  }
  return warnings;
}

std::string record_header(const std::u16string& name, int32_t data_length) {
  // N, the name, its NUL and four zero bytes: data_length then sits at
  // offset 10 + 2N where the readers look for it.
  const size_t n = name.size();
  std::string h(14 + 2 * n, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(&h[0]);
  put_le32(p, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    p[4 + 2 * i] = static_cast<uint8_t>(name[i]);
    p[5 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
  }
  put_le32(p + 10 + 2 * n, static_cast<uint32_t>(data_length));
  return h;
}

int open_input_file(const std::string& path, const std::string& what, struct stat* st) {
  return open_input(path, what, st);
}

std::vector<int64_t> find_marker(const std::string& path) {
  struct stat st {};
  File f = open_stream(path, "the file", &st);
  return scan_stub(f.get(), path).markers;
}

bool stub_is_32bit(uint16_t machine) { return machine != PE_MACHINE_X64; }

bool copied_at_start(char type) { return type == 'F' || type == 'J' || type == 'B' || type == 'b' || type == 'V'; }

std::string size_in_mib(int64_t bytes) {
  return std::to_string(bytes >> 20) + "." + std::to_string(((bytes & 0xFFFFF) * 10) >> 20) + " MiB";
}

std::string settings_for_classes(const PackOptions& o, const uint8_t* head, size_t n, std::vector<Setting>* settings) {
  std::string main;
  // The launcher and the Java side read the first line of a key.
  const auto first_of = [&](const char* key) -> Setting* {
    for (Setting& s : *settings) {
      if (s.key == key) return &s;
    }
    return nullptr;
  };
  Setting* main_setting = first_of(MAIN_CLASS_KEY);
  if (!o.main_class.empty()) {
    main = make_setting(MAIN_CLASS_KEY, o.main_class, "--main-class").value;
    if (main_setting != nullptr && !main_setting->value.empty() && main_setting->value != main)
      fail(EXIT_SETTINGS, "--main-class " + o.main_class + " differs from the setting " + MAIN_CLASS_KEY + "=" +
                              main_setting->value);
  } else if (main_setting != nullptr) {
    main = main_setting->value;
  }
  if (main.empty())
    fail(EXIT_CLASSES, "the package has classes but no main class to start; give --main-class NAME "
                       "(a dotted name, such as demo.Main)");
  if (main.find('/') != std::string::npos || main.front() == '.' || main.back() == '.')
    fail(EXIT_CLASSES, "the main class \"" + main + "\" is not a dotted class name (such as demo.Main)");
  if (main_setting != nullptr) main_setting->value = main;
  else settings->push_back(Setting{MAIN_CLASS_KEY, main});

  const bool pe = n >= 2 && head[0] == 'M' && head[1] == 'Z';
  const bool elf = n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  if (!pe && !elf)
    fail(EXIT_STUB, "the stub is neither a Windows (PE) nor a Linux (ELF) executable; hullpack cannot tell how its "
                    "class path is written");
  const char* separator = pe ? ";" : ":";
  std::string jar = std::string("%RESDIR%") + (pe ? "\\" : "/") +
                    (o.runtime_side.empty() ? BOOT_DIR_NAME : BOOT_JAR_NAME);
  // The jars' classes are read by the system class loader straight from the
  // executable's last block, as `java -cp` reads a jar; the Java side is in
  // that jar too unless the user brings their own.
  if (lazy_jars(o)) jar = o.runtime_side.empty() ? EXE_PATH_TOKEN : jar + separator + EXE_PATH_TOKEN;
  Setting* class_path = first_of(CLASS_PATH_KEY);
  if (class_path == nullptr) settings->push_back(Setting{CLASS_PATH_KEY, jar});
  else class_path->value = class_path->value.empty() ? jar : jar + separator + class_path->value;
  std::replace(main.begin(), main.end(), '.', '/');
  return main;
}

namespace {

// The first main.class line is the one the launcher reads.
bool has_main_class_setting(const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (s.key == MAIN_CLASS_KEY) return !s.value.empty();
  }
  return false;
}

}  // namespace

PackResult pack(const PackOptions& options) {
  // The second before progress shows counts from here: reading a large
  // tree takes time too.
  Progress progress;
  PackOptions o = options;

  std::u16string display = display_field(o.display_name, "display name");
  std::string exe_name = o.exe_name_given ? o.exe_name : fs::path(o.out).filename().string();
  std::u16string exe = check_file_name(exe_name, "the executable name", NAME_FIELD_UNITS - 1);

  const OutputTarget target = check_output(o.out);

  struct stat stub_st {};
  File stub_file = open_stream(o.stub, "the stub", &stub_st);
  StubScan stub = scan_stub(stub_file.get(), o.stub);
  if (stub.markers.empty())
    fail(EXIT_STUB, in_quotes(o.stub) + " holds no build constants marker; give a launcher stub (hull.exe, or hull of a Linux build) as --stub");
  if (stub.markers.size() > 1)
    fail(EXIT_STUB, in_quotes(o.stub) + " holds the build constants marker " + std::to_string(stub.markers.size()) +
                        " times; the packager cannot tell which one the launcher reads: give a stub from a clean build");
  if (stub.markers[0] + static_cast<int64_t>(sizeof(BuildConstants)) > stub.size)
    fail(EXIT_STUB, in_quotes(o.stub) + " ends inside its build constants: it is cut short; give a stub from a clean build");
  if (stub.header >= 0)
    fail(EXIT_STUB, in_quotes(o.stub) + " already carries payload blocks (at offset " + std::to_string(stub.header) +
                        "); package a bare stub");
  uint8_t head[4096];
  size_t head_size = static_cast<size_t>(::pread(::fileno(stub_file.get()), head, sizeof head, 0));
  if (head_size > sizeof head) head_size = 0;
  const bool small_stub = stub_is_32bit(stub_kind(head, head_size).machine);

  std::vector<uint8_t> image(static_cast<size_t>(stub.size));
  std::rewind(stub_file.get());
  if (std::fread(image.data(), 1, image.size(), stub_file.get()) != image.size())
    fail(EXIT_INPUT, in_quotes(o.stub) + " changed or could not be read while packaging; run again once nothing writes it");
  stub_file.reset();
  std::vector<std::string> stub_warnings;
  PeImage pe;
  std::string not_pe;
  const bool windows_stub = read_pe(image.data(), image.size(), &pe, &not_pe);
  if (!windows_stub && (!o.icon.empty() || !o.version_info.empty()))
    fail(EXIT_USAGE, std::string(o.icon.empty() ? "--version-info" : "--icon") + " needs a Windows stub; " +
                         in_quotes(o.stub) + " is none (" + not_pe + ")");
  if (windows_stub) {
    prepare_windows_stub(image, pe, o, exe, stub.markers[0], &stub_warnings);
    // Summed as zeros, filled in once the whole file is written.
    std::memset(image.data() + pe.checksum_at(), 0, 4);
  }

  const bool with_classes = !o.classes_dir.empty() || !o.jars.empty();
  JarPath jars;
  if (!o.jars.empty()) jars = read_jar_path(o.jars, !lazy_jars(o));
  if (o.main_class.empty() && !jars.jars.empty() && !has_main_class_setting(o.settings))
    o.main_class = jars.jars[0].manifest.main_class;
  std::string main_class;
  if (with_classes) main_class = settings_for_classes(o, head, head_size, &o.settings);
  else if (!o.main_class.empty()) fail(EXIT_USAGE, "--main-class needs --classes or --jar: there are no classes to start");
  if (o.eager_jars && o.jars.empty()) fail(EXIT_USAGE, "--eager-jars needs --jar: there are no jars to define");
  if (!o.runtime_side.empty() && !with_classes)
    fail(EXIT_USAGE, "--runtime-side needs --classes or --jar: a package without classes carries no Java runtime side");
  PackResult result{0, 0, settings_warnings(o.settings)};
  result.warnings.insert(result.warnings.begin(), stub_warnings.begin(), stub_warnings.end());
  result.warnings.insert(result.warnings.end(), jars.warnings.begin(), jars.warnings.end());
  // The runtime the classes need, before the settings are written.
  if (with_classes) apply_classes_need(classes_need(o.classes_dir, jars.jars), &o.settings, &result.warnings);
  // Only a Linux launcher reads UTF-8; any other stub, as Windows' do, Latin-1.
  settings_for_stub(&o.settings, !(head_size >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0));

  Plan plan = plan_blocks(o, jars.jars, target, main_class);
  plan.inputs.emplace_back(id_of(stub_st), o.stub);
  if (!o.icon.empty()) plan.inputs.emplace_back(input_file(o.icon, "the icon").id, o.icon);
  if (!o.settings_file.empty()) {
    struct stat st {};
    if (::stat(o.settings_file.c_str(), &st) == 0) plan.inputs.emplace_back(id_of(st), o.settings_file);
  }
  if (target.exists) {
    for (const auto& [id, path] : plan.inputs) {
      if (id == target.id)
        fail(EXIT_USAGE, "the output " + in_quotes(o.out) + " is the input " + in_quotes(path) +
                             "; hullpack never writes over what it reads");
    }
  }
  result.warnings.insert(result.warnings.end(), plan.warnings.begin(), plan.warnings.end());

  const std::vector<Block>& blocks = plan.blocks;
  if (blocks.size() > static_cast<size_t>(MAX_BLOCK_COUNT))
    fail(EXIT_TOO_LARGE, "the package would hold " + std::to_string(blocks.size()) + " blocks; the launcher takes at most " +
                             std::to_string(MAX_BLOCK_COUNT) + ": put many small files into an archive");
  int64_t size = static_cast<int64_t>(image.size());
  for (const Block& b : blocks) size = align(size) + BLOCK_HEADER_SIZE + b.payload_size();
  if (size > MAX_FILE_SIZE)
    fail(EXIT_TOO_LARGE, "the package would be larger than 2 GiB, which its 32-bit size fields cannot describe; ship the largest "
                         "files beside the executable");
  int64_t largest_copy = 0;
  for (const Block& b : blocks) {
    if (copied_at_start(b.type)) largest_copy = std::max(largest_copy, b.payload_size());
  }
  if (small_stub && size + largest_copy > WIN32_PACKAGE_LIMIT)
    fail(EXIT_TOO_LARGE, "the package would be " + size_in_mib(size) + ", its largest record " + size_in_mib(largest_copy) +
                             "; the 32-bit launcher holds its whole file and a copy of each record it reads in one " +
                             "address space, and can start at most " + size_in_mib(WIN32_PACKAGE_LIMIT) +
                             " of the two together");
  // After the size checks, as it reads the main class and its superclasses
  // whole. A Java side of the user's own starts the main class its own way.
  if (with_classes && o.runtime_side.empty()) check_main_method(o.classes_dir, jars.jars, main_class);
  std::vector<uint8_t> buf(CHUNK);
  Output out(target, o.out);
  write_constants(image, stub.markers[0], static_cast<int32_t>(blocks.size()), static_cast<int32_t>(size), display, exe);
  if (windows_stub) out.sum_pe_checksum();
  out.write(image.data(), image.size());
  std::vector<uint8_t>().swap(image);
  progress.on = o.progress;
  progress.total = size;
  progress.blocks = static_cast<int32_t>(blocks.size());
  OpenJars open_jars;
  for (const Block& b : blocks) {
    write_block(out, b, buf, progress, open_jars);
    ++progress.blocks_done;
  }
  show_progress(progress, out.position(), true);
  if (windows_stub) out.put_pe_checksum(pe.checksum_at());
  if (out.position() != size) fail(EXIT_WRITE, "internal: wrote " + std::to_string(out.position()) + " bytes, planned " +
                                                  std::to_string(size));
  out.commit(stub_st.st_mode & 0777);

  result.block_count = static_cast<int32_t>(blocks.size());
  result.file_size = size;
  return result;
}

}  // namespace hullpack
