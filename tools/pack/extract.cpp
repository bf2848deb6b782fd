// --extract: writes a package's content back out so a user can see what
// shipped: the settings as a file hullpack reads back, the extracted files
// under their names, the classes and resources as a jar. Only a package
// the launcher accepts is extracted, and nothing is written outside the
// directory, which is made here: a directory that already holds files
// could hold a link that points elsewhere.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/target_path.h"
#include "jars.h"
#include "extract.h"
#include "failure.h"
#include "inputs.h"
#include "listing.h"
#include "utf.h"
#include "names.h"
#include "zip_writer.h"
#include "format/blocks.h"
#include "format/records.h"
#include "format/settings_keys.h"

namespace hullpack {

namespace {



// The plain payload of a block the listing found intact.
std::vector<uint8_t> payload_of(int fd, const ListedBlock& b) {
  std::vector<uint8_t> bytes(static_cast<size_t>(b.length));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done,
                          static_cast<off_t>(b.offset + BLOCK_HEADER_SIZE + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fail(EXIT_INPUT, "cannot read the package: " + std::string(std::strerror(errno)));
    done += static_cast<size_t>(got);
  }
  if (b.type != BLOCK_DATA && b.type != BLOCK_JAR && b.type != BLOCK_RUNTIME && b.type != BLOCK_APP) {  // stored plain
    uint32_t state = PAYLOAD_SEED;
    unscramble_bytes(bytes.data(), static_cast<int32_t>(bytes.size()), &state);
  }
  return bytes;
}

// A stored name as a path below the directory, '\' separating as '/' does
// for the launcher. Names written below the directory follow the launcher's
// own rule, which --inspect has checked (96): relative, no ':', no
// component of dots and spaces alone; an empty component ("a//b") is
// written as the system writes it, as the launcher's is. A class or
// resource only goes into classes.jar, whose names must not climb out of
// the directory it is unpacked to, the rule for a jar's names as hullpack
// reads them.
std::string path_of(const ListedBlock& b, const std::string& package) {
  std::string path = utf16_to_utf8(b.name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool in_jar = is_class_block(b.type);
  if (in_jar ? climbing_entry_name(path) : !is_contained_name(b.name.c_str()))
    fail(EXIT_NAME, "the package " + in_quotes(package) + " names " + in_quotes(path) + ", which would leave the " +
                        (in_jar ? "directory classes.jar is unpacked to" : "directory") +
                        "; nothing was extracted, and the package should be rebuilt from its sources");
  return path;
}

struct Target {
  std::string dir;      // the extraction directory
  std::string package;  // for messages
};

[[noreturn]] void cannot_write(const Target& t, const std::string& path) {
  fail(EXIT_WRITE, "cannot write " + in_quotes(t.dir + "/" + path) + ": " + std::strerror(errno) +
                       "; free the space or pick another --extract directory");
}

// Makes the directories of `rel` below the target; each is made here, so
// none of them is a link.
void make_parents(const Target& t, const std::string& rel) {
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    std::string sub = t.dir + "/" + rel.substr(0, slash);
    if (::mkdir(sub.c_str(), 0755) == 0) continue;
    struct stat st {};
    if (errno != EEXIST || ::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      fail(EXIT_NAME, "the package " + in_quotes(t.package) + " holds both a file and a directory " +
                          in_quotes(rel.substr(0, slash)) + "; it cannot be extracted as it is");
  }
}

void write_out(const Target& t, const std::string& rel, const uint8_t* bytes, size_t n) {
  make_parents(t, rel);
  const std::string path = t.dir + "/" + rel;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST)
    fail(EXIT_NAME, "the package " + in_quotes(t.package) + " names " + in_quotes(rel) +
                        " twice; it cannot be extracted as it is");
  if (fd < 0) cannot_write(t, rel);
  for (size_t done = 0; done < n;) {
    ssize_t put = ::write(fd, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ::close(fd);
      cannot_write(t, rel);
    }
    done += static_cast<size_t>(put);
  }
  if (::close(fd) != 0) cannot_write(t, rel);
}

bool empty_dir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool empty = true;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  }
  ::closedir(d);
  return empty;
}

// The directory, made here; an empty one is taken as it is.
void make_target(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) == 0) return;
  struct stat st {};
  if (errno != EEXIST)
    fail(EXIT_WRITE, "cannot make the --extract directory " + in_quotes(dir) + ": " + std::strerror(errno) +
                         "; its parent must exist and be writable");
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail(EXIT_WRITE, "the --extract directory " + in_quotes(dir) + " exists and is not a directory; name a new one");
  if (!empty_dir(dir))
    fail(EXIT_WRITE, "the --extract directory " + in_quotes(dir) +
                         " exists and is not empty; name a new directory, or empty this one");
}

// The leading entry of a class path that hullpack wrote, or 0.
size_t added_entry(const std::u16string& v) {
  const std::u16string res = utf8_to_utf16(setting_tokens::resource_dir, EXIT_NAME), jars = utf8_to_utf16(setting_tokens::jar_dir, EXIT_NAME);
  for (const std::u16string& e : {res + u"\\hull-boot", res + u"/hull-boot", res + u"\\hull-boot.jar", res + u"/hull-boot.jar",
                                  utf8_to_utf16(setting_tokens::exe_path, EXIT_NAME)}) {
    if (v.compare(0, e.size(), e) == 0 && (v.size() == e.size() || v[e.size()] == u';' || v[e.size()] == u':'))
      return e.size();
  }
  // A carried jar, in the cache entry's directory.
  for (const std::u16string& e : {jars + u"/", jars + u"\\"}) {
    if (v.compare(0, e.size(), e) == 0) return std::min(v.find_first_of(u";:", e.size()), v.size());
  }
  return 0;
}

// hullpack put the Java side and the executable first on the class path;
// the settings given back are the user's, so that packaging them again does
// not add them twice.
void drop_java_side_path(std::vector<ListedSetting>& settings) {
  // The cache entry's name is a hash hullpack takes again of the jars.
  const std::u16string entry_key = latin1_to_utf16(settings_keys::jars_entry);
  settings.erase(std::remove_if(settings.begin(), settings.end(),
                                [&](const ListedSetting& s) { return s.key == entry_key; }),
                 settings.end());
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    if (it->key != latin1_to_utf16(settings_keys::class_path)) continue;
    for (size_t n; (n = added_entry(it->value)) != 0;) {
      if (n == it->value.size()) {
        settings.erase(it);
        return;
      }
      it->value.erase(0, n + 1);
    }
    return;  // the launcher reads the first class.path only
  }
}

std::string plural(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string setting_line(const ListedSetting& s) {
  return utf16_to_utf8(s.key) + (s.has_value ? "=" + utf16_to_utf8(s.value) : "") + "\n";
}

// What an extraction has written so far.
struct Written {
  std::vector<std::string> lines;
  Zip jar;
  int32_t counts[7] = {};  // files, runtime side, installer, data, jars, carried Java runtime, application directory
  // The application directory's links, made after every file so that none
  // is written through one.
  std::vector<std::pair<std::string, std::string>> links;
};

void write_settings(const Target& t, const Listing& l, bool carries_java_side, Written& w) {
  std::string text = "# the settings of " + t.package + ", read back by hullpack --settings\n";
  std::vector<ListedSetting> settings = l.settings;
  if (carries_java_side) drop_java_side_path(settings);
  // The runtime image's and the application directory's entries are
  // hashes hullpack takes again of their content, and what the main jar's
  // manifest gives the VM it reads again from the jar.
  const std::u16string own[] = {latin1_to_utf16(settings_keys::runtime_entry),
                                latin1_to_utf16(settings_keys::app_entry),
                                latin1_to_utf16(settings_keys::manifest_exports),
                                latin1_to_utf16(settings_keys::manifest_opens),
                                latin1_to_utf16(settings_keys::manifest_native_access),
                                latin1_to_utf16(settings_keys::manifest_agent)};
  const auto hullpacks = [&](const ListedSetting& s) {
    return std::find(std::begin(own), std::end(own), s.key) != std::end(own);
  };
  settings.erase(std::remove_if(settings.begin(), settings.end(), hullpacks), settings.end());
  for (const ListedSetting& s : settings) text += setting_line(s);
  write_out(t, "settings.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  w.lines.push_back("settings.txt: " + plural(static_cast<int32_t>(settings.size()), "setting", "settings"));
}

// A record: a class or resource into classes.jar, any other to its file.
void write_record(const Target& t, const ListedBlock& b, const std::vector<uint8_t>& bytes, const std::string& path,
                  Written& w) {
  PayloadRecord r;
  if (!read_record(bytes.data(), b.length, &r))
    fail(EXIT_INSPECT, "the record at offset " + std::to_string(b.offset) + " of " + in_quotes(t.package) +
                           " changed while it was read; extract it again");
  const size_t n = static_cast<size_t>(r.data_length);
  if (is_class_block(b.type)) {
    if (w.jar.index.entries == 0xFFFF || w.jar.bytes.size() + r.data_length > 0xFFFFFFF0u - w.jar.index.central.size())
      fail(EXIT_TOO_LARGE, "the classes of " + in_quotes(t.package) +
                               " do not fit a jar without 64-bit fields, which this extractor does not write");
    zip_add(w.jar, path, r.data, static_cast<uint32_t>(r.data_length));
  } else if (b.type == BLOCK_RUNTIME && n >= 1) {
    // The image as --runtime takes it again, its programs executable.
    write_out(t, "java-runtime/" + path, r.data + 1, n - 1), ++w.counts[5];
    if ((r.data[0] & RUNTIME_PROGRAM) != 0) ::chmod((t.dir + "/java-runtime/" + path).c_str(), 0755);
  } else if (b.type == BLOCK_APP && n >= 1) {
    // The directory as --app-dir takes it again.
    if ((r.data[0] & TREE_LINK) != 0) w.links.emplace_back("app-dir/" + path, std::string(r.data + 1, r.data + n));
    else write_out(t, "app-dir/" + path, r.data + 1, n - 1);
    if ((r.data[0] & TREE_LINK) == 0 && (r.data[0] & RUNTIME_PROGRAM) != 0) ::chmod((t.dir + "/app-dir/" + path).c_str(), 0755);
    ++w.counts[6];
  } else if (b.type == BLOCK_JAR && b.kind == "jar") {
    write_out(t, "jars/" + path, r.data, n), ++w.counts[4];
  } else if (b.kind == "runtime") {
    write_out(t, "runtime-side/" + path, r.data, n), ++w.counts[1];
  } else if (b.type == BLOCK_INSTALLER) {
    write_out(t, "installer/" + path, r.data, n), ++w.counts[2];
  } else {
    write_out(t, "files/" + path, r.data, n), ++w.counts[0];
  }
}

// The lines for the user: the jar of the classes, then each directory.
void finish(const Target& t, Written& w) {
  if (w.jar.index.entries > 0) {
    const uint32_t n = w.jar.index.entries;
    std::string bytes = zip_finish(w.jar);
    write_out(t, "classes.jar", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    w.lines.push_back("classes.jar: " + plural(static_cast<int32_t>(n), "class or resource", "classes and resources"));
  }
  for (const auto& [rel, target] : w.links) {
    make_parents(t, rel);
    if (::symlink(target.c_str(), (t.dir + "/" + rel).c_str()) != 0) cannot_write(t, rel);
  }
  const char* what[] = {"files/", "runtime-side/", "installer/", "data/", "jars/", "java-runtime/", "app-dir/"};
  const char* one[] = {"file", "file of the Java runtime side", "installer", "data block", "jar, whole",
                       "file of the carried Java runtime", "file or link of the application directory"};
  const char* many[] = {"files", "files of the Java runtime side", "installers", "data blocks", "jars, whole",
                        "files of the carried Java runtime", "files and links of the application directory"};
  for (int k = 0; k < 7; ++k) {
    if (w.counts[k] > 0) w.lines.push_back(std::string(what[k]) + ": " + plural(w.counts[k], one[k], many[k]));
  }
}

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

}  // namespace

std::vector<std::string> extract(const std::string& package, const std::string& dir) {
  Listing l = list_package(package);
  if (!l.problems.empty())
    fail(EXIT_INSPECT, "the launcher would refuse " + in_quotes(package) + " (" + l.problems.front() +
                           "); run hullpack --inspect on it for the whole listing. Nothing was extracted");
  // Every name is checked before the directory exists.
  std::vector<std::string> paths(l.blocks.size());
  bool carries_java_side = false;
  for (size_t i = 0; i < l.blocks.size(); ++i) {
    if (l.blocks[i].named) paths[i] = path_of(l.blocks[i], package);
    carries_java_side = carries_java_side || l.blocks[i].kind == "runtime" || l.blocks[i].kind == "jar";
  }
  const Target t{dir, package};
  make_target(dir);
  struct stat st {};
  Closer closer{open_input_file(package, "the package", &st)};
  Written w;
  bool seen_settings = false;
  for (size_t i = 0; i < l.blocks.size(); ++i) {
    const ListedBlock& b = l.blocks[i];
    if (b.kind == "unknown" || (b.type == BLOCK_SETTINGS && seen_settings)) continue;
    std::vector<uint8_t> bytes = payload_of(closer.fd, b);
    if (b.type == BLOCK_SETTINGS) {
      seen_settings = true;
      write_settings(t, l, carries_java_side, w);
    } else if (b.kind == "jar" && b.type == BLOCK_DATA) {
      write_out(t, "classes.jar", bytes.data(), bytes.size());
      w.lines.push_back("classes.jar: the package's jar, " + std::to_string(bytes.size()) + " bytes");
    } else if (b.type == BLOCK_DATA) {
      write_out(t, "data/" + std::to_string(++w.counts[3]), bytes.data(), bytes.size());
    } else {
      write_record(t, b, bytes, paths[i], w);
    }
  }
  finish(t, w);
  return w.lines;
}

}  // namespace hullpack
