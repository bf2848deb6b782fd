#include "app_dir.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "inputs.h"
#include "names.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// A path in the tree below the cache entry: about 60 units of root and 40
// of entry name leave this much of Windows' 259 for the tree's own.
constexpr int32_t APP_PATH_UNITS = 150;

struct Walk {
  AppDir& app;
  fs::path top_real;  // the tree's own place, links resolved
  bool keep_links;
  std::set<std::pair<dev_t, ino_t>> open_dirs;  // the directories being walked, for loops
};

// The real path's place inside the tree, or "" when it lies outside.
std::string inside(const Walk& w, const fs::path& real) {
  const fs::path rel = real.lexically_relative(w.top_real);
  if (rel.empty() || *rel.begin() == "..") return "";
  return rel.generic_string();
}

void check_name(const std::string& name, const std::string& path) {
  check_file_name(fs::path(name).filename().string(), "the file name of " + in_quotes(path), APP_PATH_UNITS);
  if (utf8_to_utf16(name, EXIT_NAME).size() > static_cast<size_t>(APP_PATH_UNITS))
    fail(EXIT_NAME, "the path " + in_quotes(name) + " in the application directory is longer than " +
                        std::to_string(APP_PATH_UNITS) + " characters, too long below the user's cache on Windows");
}

void walk(Walk& w, const fs::path& dir, const std::string& prefix);

// `path` (its name `name` in the tree) as what it is once links are
// followed: a file, or a directory walked in its turn.
void add_followed(Walk& w, const fs::path& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail(EXIT_INPUT, "cannot read " + in_quotes(path.string()) + ": " + system_error());
  if (S_ISDIR(st.st_mode)) return walk(w, path, name + "/");
  if (!S_ISREG(st.st_mode))
    fail(EXIT_INPUT, "the application directory's " + in_quotes(path.string()) + " is no plain file or directory");
  check_name(name, path.string());
  const InputFile in = input_file(path.string(), "the application's file");
  w.app.files.push_back(RuntimeFile{name, path.string(), in.size, (st.st_mode & S_IXUSR) != 0});
  w.app.size += in.size;
}

// A link: kept when it leads to a place inside the tree, else carried as
// what it names; one that leads nowhere is left out, as java would find
// nothing there either.
void add_link(Walk& w, const fs::path& path, const std::string& name) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) {
    w.app.skipped.push_back(name);
    return;
  }
  const std::string target = inside(w, real);
  if (w.keep_links && !target.empty()) {
    check_name(name, path.string());
    // Relative to the link's own directory, so the tree can move.
    const fs::path from = fs::path(name).parent_path();
    std::string relative;
    if (target != ".") relative = fs::path(target).lexically_relative(from).generic_string();
    else for (auto it = from.begin(); it != from.end(); ++it) relative += relative.empty() ? ".." : "/..";
    w.app.files.push_back(RuntimeFile{name, "", 0, false, relative.empty() ? "." : relative});
    return;
  }
  if (target.empty()) w.app.copied.push_back(name + " -> " + real.string());
  add_followed(w, path, name);
}

void walk(Walk& w, const fs::path& dir, const std::string& prefix) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail(EXIT_INPUT, "cannot read " + in_quotes(dir.string()) + ": " + system_error());
  const auto id = std::make_pair(st.st_dev, st.st_ino);
  if (!w.open_dirs.insert(id).second)
    fail(EXIT_INPUT, "the application directory's " + in_quotes(dir.string()) +
                         " leads back into a directory it is in; a package cannot carry an endless tree");
  std::error_code ec;
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) fail(EXIT_INPUT, "cannot read the directory " + in_quotes(dir.string()) + ": " + ec.message());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    const std::string name = prefix + p.filename().string();
    struct stat ls {};
    if (::lstat(p.c_str(), &ls) != 0) fail(EXIT_INPUT, "cannot read " + in_quotes(p.string()) + ": " + system_error());
    if (S_ISLNK(ls.st_mode)) add_link(w, p, name);
    else add_followed(w, p, name);
  }
  w.open_dirs.erase(id);
}

}  // namespace

AppDir read_app_dir(const std::string& dir, bool keep_links) {
  AppDir app;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) fail(EXIT_INPUT, "the application directory " + in_quotes(dir) + " is not a directory");
  app.dir = fs::absolute(dir).lexically_normal().string();
  while (app.dir.size() > 1 && app.dir.back() == '/') app.dir.pop_back();
  Walk w{app, fs::canonical(dir, ec), keep_links, {}};
  if (ec) fail(EXIT_INPUT, "cannot read the application directory " + in_quotes(dir) + ": " + ec.message());
  walk(w, dir, "");
  if (app.files.empty()) fail(EXIT_INPUT, "the application directory " + in_quotes(dir) + " holds no file");
  std::sort(app.files.begin(), app.files.end(), [](const RuntimeFile& a, const RuntimeFile& b) { return a.name < b.name; });
  app.entry = tree_entry(app.files);
  return app;
}

std::string path_in_app_dir(const AppDir& app, const std::string& jar) {
  if (app.dir.empty()) return "";
  const fs::path rel = fs::absolute(jar).lexically_normal().lexically_relative(app.dir);
  if (rel.empty() || *rel.begin() == ".." || rel == ".") return "";
  return rel.generic_string();
}

}  // namespace hullpack
