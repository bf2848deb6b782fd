#include "jars.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "pack.h"

namespace hullpack {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int code, const std::string& what) { throw Failure(code, what); }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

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

// Entries are only ever record names, never paths on a disk, but a name
// that climbs out of its jar or starts at a root is not one a jar tool
// writes: it is refused rather than guessed at.
bool unsafe_entry_name(const std::string& name) {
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

namespace {

std::string zip_open_error(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

using Zip = std::unique_ptr<zip_t, void (*)(zip_t*)>;

// The entry's stored bytes, read after its content (whose checksum libzip
// has checked by then).
std::string deflated_bytes(zip_t* z, zip_uint64_t i, const zip_stat_t& zs, const std::string& path) {
  zip_file_t* f = zip_fopen_index(z, i, ZIP_FL_COMPRESSED);
  if (f == nullptr) fail(EXIT_INPUT, "cannot read " + in_quotes(zs.name) + " in the jar " + in_quotes(path) + ": " + zip_strerror(z));
  std::string raw(static_cast<size_t>(zs.comp_size), '\0');
  zip_int64_t got = raw.empty() ? 0 : zip_fread(f, raw.data(), raw.size());
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(raw.size()))
    fail(EXIT_INPUT, "cannot read " + in_quotes(zs.name) + " in the jar " + in_quotes(path) + ": it is cut short");
  return raw;
}

Jar read_jar(const std::string& path, bool keep_deflated) {
  struct stat st {};
  int fd = open_input_file(path, "the jar", &st);
  int err = 0;
  zip_t* z = zip_fdopen(fd, ZIP_CHECKCONS, &err);
  if (z == nullptr) {
    ::close(fd);
    fail(EXIT_INPUT, "cannot read the jar " + in_quotes(path) + ": " + zip_open_error(err));
  }
  Zip zip(z, zip_discard);
  Jar jar{path, st.st_dev, st.st_ino, {}, {}};
  const zip_int64_t n = zip_get_num_entries(z, 0);
  bool has_versions = false;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t zs;
    // Raw names: the JDK reads a jar's names as UTF-8 whatever the flags say.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &zs) != 0 || zs.name == nullptr)
      fail(EXIT_INPUT, "cannot read the jar " + in_quotes(path) + ": " + zip_strerror(z));
    const std::string name = zs.name;
    if (ends_with(name, "/")) continue;  // a directory
    if (unsafe_entry_name(name))
      fail(EXIT_INPUT, "the jar " + in_quotes(path) + " holds the entry " + in_quotes(name) +
                           ", a name that is absolute or climbs out with \"..\"; rebuild the jar without it");
    const bool manifest = lower(name) == "meta-inf/manifest.mf";
    if (!manifest && signature_file(name)) continue;
    has_versions = has_versions || !versioned_base(name).empty();
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr)
      fail(EXIT_INPUT, "cannot read " + in_quotes(name) + " in the jar " + in_quotes(path) + ": " + zip_strerror(z));
    std::string bytes;
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(got));
    std::string why = got < 0 ? zip_file_strerror(f) : "";
    zip_fclose(f);
    if (got < 0) fail(EXIT_INPUT, "cannot read " + in_quotes(name) + " in the jar " + in_quotes(path) + ": " + why);
    // Only a jar's own loader reads its manifest; in the package it would
    // be a stray resource.
    if (manifest) {
      jar.manifest = parse_manifest(bytes);
      continue;
    }
    JarEntry entry{name, std::move(bytes), "", 0};
    const zip_uint64_t known = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    if (keep_deflated && (zs.valid & known) == known && zs.comp_method == ZIP_CM_DEFLATE && zs.comp_size <= UINT32_MAX) {
      entry.deflated = deflated_bytes(z, static_cast<zip_uint64_t>(i), zs, path);
      entry.crc = zs.crc;
    }
    jar.entries.push_back(std::move(entry));
  }
  jar.versioned = jar.manifest.multi_release && has_versions;
  return jar;
}

// The jars of one --jar: the jar itself, or a directory's *.jar files (as
// "dir/*" on a java class path: .jar or .JAR, not recursive) in name order.
std::vector<std::string> jars_of_argument(const std::string& arg, std::vector<std::string>* warnings) {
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
  if (names.empty()) warnings->push_back("--jar " + in_quotes(arg) + ": the directory holds no jar");
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back((fs::path(arg) / n).string());
  return out;
}

struct Walk {
  bool keep_deflated;
  JarPath result;
  std::set<std::pair<dev_t, ino_t>> seen;
};

void add_jar(Walk& w, const std::string& path) {
  Jar jar = read_jar(path, w.keep_deflated);
  if (!w.seen.insert({jar.dev, jar.ino}).second) return;
  const fs::path dir = fs::path(path).parent_path();
  std::vector<std::string> next;
  for (const std::string& url : jar.manifest.class_path) {
    std::string file = class_path_file(url);
    if (file.empty()) {
      w.result.warnings.push_back("the Class-Path of " + in_quotes(path) + " names " + in_quotes(url) +
                                  ", a URL of another scheme than file:; skipped, as java does");
      continue;
    }
    if (ends_with(file, "/")) {
      w.result.warnings.push_back("the Class-Path of " + in_quotes(path) + " names the directory " + in_quotes(url) +
                                  "; only jars are packaged, so it is skipped");
      continue;
    }
    fs::path p = starts_with(file, "/") ? fs::path(file) : dir / file;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      // The JDK skips a Class-Path jar it cannot find.
      w.result.warnings.push_back("the Class-Path of " + in_quotes(path) + " names " + in_quotes(url) + ", but " +
                                  in_quotes(p.string()) + " does not exist; skipped, as java does");
      continue;
    }
    next.push_back(p.string());
  }
  w.result.jars.push_back(std::move(jar));
  for (const std::string& p : next) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && w.seen.count({st.st_dev, st.st_ino}) != 0) continue;
    add_jar(w, p);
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

JarPath read_jar_path(const std::vector<std::string>& args, bool keep_deflated) {
  Walk w{keep_deflated, {}, {}};
  for (const std::string& arg : args) {
    for (const std::string& path : jars_of_argument(arg, &w.result.warnings)) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && w.seen.count({st.st_dev, st.st_ino}) != 0) continue;
      add_jar(w, path);
    }
  }
  return std::move(w.result);
}

}  // namespace hullpack
