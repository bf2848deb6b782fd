#include "tree_walk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "failure.h"
#include "names.h"

namespace hullpack {

namespace {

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
  w.found.push_back({w.rel, w.full, static_cast<int64_t>(st.st_size), id_of(st)});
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

}  // namespace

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

}  // namespace hullpack
