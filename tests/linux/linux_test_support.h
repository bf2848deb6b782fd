// Helpers of the Linux end-to-end tests: shell quoting, files, waiting for
// the cleanup copy. Test equipment only.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/shell.h"

inline std::string quote(const std::string& s) { return hull_test::shell_quote(s); }

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

// The cleanup copy runs after the launcher has ended: give it a moment.
inline bool gone_soon(const std::string& path) {
  for (int i = 0; i < 100 && exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !exists(path);
}

inline size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every path below `root`, one a line (links not followed), sorted.
inline std::string work_listing(const std::string& root) {
  std::string listing_file = root + ".listing";
  std::system(("find " + quote(root) + " -mindepth 1 | LC_ALL=C sort >" + quote(listing_file) + " 2>/dev/null").c_str());
  std::string listing = read_text(listing_file);
  std::remove(listing_file.c_str());
  return listing;
}
