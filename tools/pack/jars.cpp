#include "jars.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <istream>
#include <memory>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "names.h"
#include "failure.h"
#include "inputs.h"

namespace hullpack {

namespace fs = std::filesystem;

namespace {


std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A manifest's lines, continuation lines already joined.
std::vector<std::string> main_section(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (line.empty()) break;  // the main section ends here
    if (line[0] == ' ' && !lines.empty()) lines.back() += line.substr(1);
    else lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> split_spaces(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = s.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = s.find(' ', at);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A Class-Path URL resolved as the JDK resolves it against a jar's file
// URL: a path relative to the jar's directory, an absolute path, or an
// absolute file: URL's path; empty for another scheme, which it ignores.
std::string class_path_file(const std::string& url) {
  std::string s = url;
  if (starts_with(lower(s), "file:")) {
    s = s.substr(5);
    if (!starts_with(s, "/")) return "";
  } else if (s.find(':') != std::string::npos && s.find(':') < s.find('/')) {
    return "";  // another scheme
  }
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// A module descriptor does not count: many jars are multi-release only to
// carry one, and on a class path it changes nothing.
std::string versioned_base(const std::string& name) {
  const std::string prefix = "META-INF/versions/";
  if (!starts_with(name, prefix)) return "";
  size_t i = prefix.size();
  size_t digits = i;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  if (digits == i || digits + 1 >= name.size() || name[digits] != '/') return "";
  std::string base = name.substr(digits + 1);
  return base == "module-info.class" ? "" : base;
}

// Entries are only ever record names, never paths on a disk, but a name
// that climbs out of its jar or starts at a root is not one a jar tool
// writes: it is refused rather than guessed at.
bool climbing_entry_name(const std::string& name) {
  if (starts_with(name, "/") || starts_with(name, "\\")) return true;
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find_first_of("/\\", at);
    if (end == std::string::npos) end = name.size();
    if (name.compare(at, end - at, "..") == 0 && end - at == 2) return true;
    at = end + 1;
  }
  return false;
}

namespace {

std::string zip_open_error(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

using Zip = std::unique_ptr<zip_t, void (*)(zip_t*)>;
constexpr size_t PIECE = 1 << 16;

std::string entry_in(const std::string& name, const std::string& path) {
  return in_quotes(name) + " in the jar " + in_quotes(path);
}

// An entry's inflated bytes as a stream, a piece at a time, for the class
// header reader; counts what passed and keeps libzip's error.
class EntryStream : public std::streambuf {
 public:
  explicit EntryStream(zip_file_t* f) : f_(f) {}
  uint64_t total() const { return total_; }
  bool failed() const { return failed_; }
  // Reads what is left, so that libzip checks the entry's checksum.
  void drain() {
    while (!failed_ && underflow() != traits_type::eof()) setg(buf_, buf_ + 1, buf_ + 1);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (failed_) return traits_type::eof();
    zip_int64_t got = zip_fread(f_, buf_, sizeof buf_);
    if (got < 0) failed_ = true;
    if (got <= 0) return traits_type::eof();
    total_ += static_cast<uint64_t>(got);
    setg(buf_, buf_, buf_ + got);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  zip_file_t* f_;
  char buf_[PIECE];
  uint64_t total_ = 0;
  bool failed_ = false;
};

struct EntryFile {
  zip_file_t* f;
  ~EntryFile() { zip_fclose(f); }
};

// Inflates the entry once, a piece at a time: libzip checks its checksum at
// the end, so a damaged entry is refused here and not by the VM later. A
// class's header is read on the way; an entry read whole (`held`) may not
// pass MAX_HELD_ENTRY, whatever its directory says it holds.
void check_entry(zip_t* z, const std::string& path, JarEntry& e, bool is_class) {
  zip_file_t* f = zip_fopen_index(z, e.index, 0);
  if (f == nullptr) fail(EXIT_INPUT, "cannot read " + entry_in(e.name, path) + ": " + zip_strerror(z));
  EntryFile closer{f};
  EntryStream stream(f);
  if (is_class) {
    std::istream in(&stream);
    try {
      e.header = read_class_header(in, in_quotes(path + "!/" + e.name));
    } catch (const Failure& broken) {
      e.header_error = broken.what();
    }
  } else if (e.held) {
    for (int c; (c = stream.sbumpc()) != std::char_traits<char>::eof();) {
      if (e.bytes.size() == MAX_HELD_ENTRY)
        fail(EXIT_INPUT, entry_in(e.name, path) + " inflates to more than " + std::to_string(MAX_HELD_ENTRY >> 20) +
                             " MiB, more than hullpack reads of a manifest or a service file; rebuild the jar without it");
      e.bytes += static_cast<char>(c);
    }
  }
  stream.drain();
  if (stream.failed()) fail(EXIT_INPUT, "cannot read " + entry_in(e.name, path) + ": " + zip_file_strerror(f));
  if (stream.total() != e.size)
    fail(EXIT_INPUT, "cannot read " + entry_in(e.name, path) + ": it inflates to " + std::to_string(stream.total()) +
                         " bytes, its directory says " + std::to_string(e.size) + "; the jar is damaged");
}

// The entry's place, sizes and checksum from the jar's directory; the JDK
// reads only stored and deflated entries.
JarEntry entry_of(zip_t* z, const std::string& path, zip_uint64_t i, const zip_stat_t& zs) {
  JarEntry e;
  e.name = zs.name;
  e.index = i;
  const zip_uint64_t known = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_SIZE | ZIP_STAT_CRC;
  if ((zs.valid & known) != known)
    fail(EXIT_INPUT, "cannot read " + entry_in(e.name, path) + ": " + zip_strerror(z));
  if (zs.comp_method != ZIP_CM_STORE && zs.comp_method != ZIP_CM_DEFLATE)
    fail(EXIT_INPUT, entry_in(e.name, path) + " is compressed with method " + std::to_string(zs.comp_method) +
                         ", which the JDK does not read (only stored and deflated); rebuild the jar with a jar tool");
  e.method = zs.comp_method;
  e.size = zs.size;
  e.stored_size = zs.comp_size;
  e.crc = zs.crc;
  return e;
}

Jar read_jar(const std::string& path, bool keep_headers) {
  struct stat st {};
  int fd = open_input_file(path, "the jar", &st);
  int err = 0;
  zip_t* z = zip_fdopen(fd, ZIP_CHECKCONS | ZIP_RDONLY, &err);
  if (z == nullptr) {
    ::close(fd);
    fail(EXIT_INPUT, "cannot read the jar " + in_quotes(path) + ": " + zip_open_error(err));
  }
  Zip zip(z, zip_discard);
  Jar jar;
  jar.path = path;
  jar.dev = st.st_dev;
  jar.ino = st.st_ino;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  bool has_versions = false;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t zs;
    // Raw names: the JDK reads a jar's names as UTF-8 whatever the flags say.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &zs) != 0 || zs.name == nullptr)
      fail(EXIT_INPUT, "cannot read the jar " + in_quotes(path) + ": " + zip_strerror(z));
    const std::string name = zs.name;
    if (ends_with(name, "/")) continue;  // a directory
    if (climbing_entry_name(name))
      fail(EXIT_INPUT, "the jar " + in_quotes(path) + " holds the entry " + in_quotes(name) +
                           ", a name that is absolute or climbs out with \"..\"; rebuild the jar without it");
    const bool manifest = lower(name) == "meta-inf/manifest.mf";
    if (!manifest && signature_file(name)) continue;
    has_versions = has_versions || !versioned_base(name).empty();
    JarEntry e = entry_of(z, path, static_cast<zip_uint64_t>(i), zs);
    const bool is_class = jar_class_entry(name);
    // A package's jar joins the service files of one name, so they are read.
    e.held = manifest || starts_with(name, "META-INF/services/");
    check_entry(z, path, e, is_class);
    // Without class records only the class's own name is checked.
    if (!keep_headers) e.header = ClassHeader{std::move(e.header.name), {}, {}, e.header.major};
    // Only a jar's own loader reads its manifest; in the package it would
    // be a stray resource.
    if (manifest) {
      jar.manifest = parse_manifest(e.bytes);
      continue;
    }
    jar.entries.push_back(std::move(e));
  }
  jar.versioned = jar.manifest.multi_release && has_versions;
  return jar;
}

// The jars of one --jar: the jar itself, or a directory's *.jar files (as
// "dir/*" on a java class path: .jar or .JAR, not recursive) in name order.
std::vector<std::string> jars_of_argument(const std::string& arg) {
  struct stat st {};
  if (::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {arg};
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(arg, ec)) {
    std::string name = e.path().filename().string();
    if (!ends_with(name, ".jar") && !ends_with(name, ".JAR")) continue;
    struct stat est {};
    if (::stat(e.path().c_str(), &est) == 0 && S_ISREG(est.st_mode)) names.push_back(name);
  }
  if (ec) fail(EXIT_INPUT, "cannot read the directory " + in_quotes(arg) + " of --jar: " + ec.message());
  std::sort(names.begin(), names.end());
  if (names.empty())
    fail(EXIT_INPUT, "no jar in " + in_quotes(arg) + " (--jar takes a directory's *.jar files); give the jars' "
                     "directory, or the jar itself");
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back((fs::path(arg) / n).string());
  return out;
}

// The jars a jar's Class-Path names that exist, in its order; a warning for
// each that is skipped, as java skips it.
std::vector<std::string> class_path_jars(const Jar& jar, std::vector<std::string>* warnings, bool* names_directory) {
  const fs::path dir = fs::path(jar.path).parent_path();
  std::vector<std::string> next;
  for (const std::string& url : jar.manifest.class_path) {
    std::string file = class_path_file(url);
    if (file.empty()) {
      warnings->push_back("the Class-Path of " + in_quotes(jar.path) + " names " + in_quotes(url) +
                          ", a URL of another scheme than file:; skipped, as java does");
      continue;
    }
    fs::path p = starts_with(file, "/") ? fs::path(file) : dir / file;
    struct stat st {};
    const bool exists = ::stat(p.c_str(), &st) == 0;
    if (ends_with(file, "/") || (exists && S_ISDIR(st.st_mode))) {
      warnings->push_back("the Class-Path of " + in_quotes(jar.path) + " names the directory " + in_quotes(url) +
                          "; only jars are packaged, so it is skipped");
      *names_directory = true;
      continue;
    }
    if (!exists) {
      // The JDK skips a Class-Path jar it cannot find.
      warnings->push_back("the Class-Path of " + in_quotes(jar.path) + " names " + in_quotes(url) + ", but " +
                          in_quotes(p.string()) + " does not exist; skipped, as java does");
      continue;
    }
    next.push_back(p.string());
  }
  return next;
}

struct Walk {
  bool keep_headers;
  JarPath result;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::set<std::pair<dev_t, ino_t>> named, pulled;  // by the command line, by another jar's Class-Path
};

// Marks the jars a Class-Path names as pulled, the naming jar itself aside.
void note_pulled(Walk& w, const Jar& by, const std::vector<std::string>& next) {
  for (const std::string& path : next) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_dev != by.dev || st.st_ino != by.ino))
      w.pulled.insert({st.st_dev, st.st_ino});
  }
}

bool seen_before(const Walk& w, const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && w.seen.count({st.st_dev, st.st_ino}) != 0;
}

// One jar given on the command line and the jars its Class-Path reaches,
// depth first, each right after the jar that names it: a stack, not
// recursion, so a chain of any length costs no stack.
void add_jar(Walk& w, const std::string& start) {
  struct Pending {
    std::string path;
    size_t depth;  // 0 for the jar given
  };
  std::vector<Pending> stack{{start, 0}};
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    if (seen_before(w, p.path)) continue;
    if (p.depth > MAX_CLASS_PATH_DEPTH)
      fail(EXIT_INPUT, "the Class-Path chain that starts at " + in_quotes(start) + " goes deeper than " +
                           std::to_string(MAX_CLASS_PATH_DEPTH) + " jars, each naming the next (down to " +
                           in_quotes(p.path) + "); hullpack follows a chain no further: give its jars as --jar options");
    if (w.result.jars.size() == MAX_CLASS_PATH_JARS)
      fail(EXIT_INPUT, "the class path of --jar and the Class-Path starting at " + in_quotes(start) +
                           " names more than " + std::to_string(MAX_CLASS_PATH_JARS) +
                           " jars; hullpack packages no more: join the jars");
    Jar jar = read_jar(p.path, w.keep_headers);
    if (p.depth == 0) w.named.insert({jar.dev, jar.ino});
    if (!w.seen.insert({jar.dev, jar.ino}).second) continue;
    std::vector<std::string> next = class_path_jars(jar, &w.result.warnings, &w.result.names_directory);
    note_pulled(w, jar, next);
    w.result.jars.push_back(std::move(jar));
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back({*it, p.depth + 1});
  }
}

}  // namespace

Manifest parse_manifest(const std::string& text) {
  Manifest m;
  for (const std::string& line : main_section(text)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = lower(line.substr(0, colon));
    const std::string value = trim(line.substr(colon + 1));
    if (key == "main-class") m.main_class = value;
    else if (key == "class-path") m.class_path = split_spaces(value);
    else if (key == "multi-release") m.multi_release = lower(value) == "true";
    else if (key == "add-opens") m.add_opens = value;
    else if (key == "add-exports") m.add_exports = value;
    else if (key == "launcher-agent-class") m.launcher_agent = value;
    else if (key == "enable-native-access") m.has_native_access = true, m.native_access = value;
    else if (key == "splashscreen-image") m.splash_image = value;
  }
  return m;
}

bool signature_file(const std::string& name) {
  const std::string u = lower(name);
  if (!starts_with(u, "meta-inf/")) return false;
  const std::string base = u.substr(9);
  if (base.empty() || base.find('/') != std::string::npos) return false;
  return ends_with(base, ".sf") || ends_with(base, ".rsa") || ends_with(base, ".dsa") || ends_with(base, ".ec") ||
         starts_with(base, "sig-");
}

JarPath read_jar_path(const std::vector<std::string>& args, bool keep_headers) {
  Walk w{keep_headers, {}, {}, {}, {}};
  for (const std::string& arg : args) {
    for (const std::string& path : jars_of_argument(arg)) add_jar(w, path);
  }
  for (Jar& jar : w.result.jars) {
    const std::pair<dev_t, ino_t> id{jar.dev, jar.ino};
    jar.starts = w.named.count(id) != 0 && w.pulled.count(id) == 0;
  }
  return std::move(w.result);
}

bool jar_class_entry(const std::string& name) {
  return ends_with(name, ".class") && name != "module-info.class" && !ends_with(name, "/module-info.class") &&
         !starts_with(name, "META-INF/");
}

OpenJars::~OpenJars() {
  for (auto& [path, z] : open) zip_discard(z);
}

void read_entry(OpenJars& zips, const Jar& jar, const JarEntry& e, bool as_stored,
                const std::function<void(const uint8_t*, size_t)>& use) {
  const std::string changed = in_quotes(jar.path) + " changed while packaging; run again once nothing writes it";
  auto found = zips.open.find(jar.path);
  if (found == zips.open.end()) {
    // Class records come in the order of their supertypes, from any jar;
    // a few jars stay open, not every one of thousands.
    if (zips.open.size() == 64) {
      for (auto& [path, z] : zips.open) zip_discard(z);
      zips.open.clear();
    }
    struct stat st {};
    int fd = open_input_file(jar.path, "the jar", &st);
    int err = 0;
    zip_t* z = st.st_dev == jar.dev && st.st_ino == jar.ino ? zip_fdopen(fd, ZIP_RDONLY, &err) : nullptr;
    if (z == nullptr) {
      ::close(fd);
      fail(EXIT_INPUT, changed);
    }
    found = zips.open.emplace(jar.path, z).first;
  }
  zip_t* z = found->second;
  zip_stat_t zs;
  if (zip_stat_index(z, e.index, ZIP_FL_ENC_RAW, &zs) != 0 || zs.name == nullptr || e.name != zs.name ||
      zs.crc != e.crc || zs.size != e.size || zs.comp_size != e.stored_size || zs.comp_method != e.method)
    fail(EXIT_INPUT, changed);
  zip_file_t* f = zip_fopen_index(z, e.index, as_stored ? ZIP_FL_COMPRESSED : 0);
  if (f == nullptr) fail(EXIT_INPUT, changed);
  EntryFile closer{f};
  uint8_t buf[PIECE];
  uint64_t left = as_stored ? e.stored_size : e.size;
  zip_int64_t got;
  while ((got = zip_fread(f, buf, sizeof buf)) > 0) {
    if (static_cast<uint64_t>(got) > left) fail(EXIT_INPUT, changed);
    use(buf, static_cast<size_t>(got));
    left -= static_cast<uint64_t>(got);
  }
  if (got < 0 || left != 0) fail(EXIT_INPUT, changed);
}

}  // namespace hullpack
