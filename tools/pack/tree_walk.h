// The --files and --classes trees, walked into named files with the links
// and special files they may hold refused or followed safely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"

namespace hullpack {

struct NamedFile {
  std::string name;  // UTF-8, '/' separated
  std::string path;
  // What the walk saw of the file (a link's target), so that it is not
  // looked at again before it is opened; a size of -1 for one not walked
  // (--file).
  int64_t size = -1;
  FileId id = {};
};

// The regular files below `dir`, named by their relative paths in byte
// order, so that the same tree always gives the same package. A symbolic
// link is taken, under its own name with its target's content, only when
// the target lies inside the tree; a link out of it, a dangling link, a
// loop and any file that is not regular are refused (EXIT_INPUT), and so is
// a tree whose names would pass `name_limit` UTF-16 units (EXIT_NAME).
// `option` starts each message. The output, or a temporary file of
// hullpack's, inside the tree is left out with a warning.
std::vector<NamedFile> walk(const std::string& dir, const char* option, size_t name_limit, const OutputTarget& out,
                            std::vector<std::string>* warnings);

}  // namespace hullpack
