// The block plan: every block of a package in the order the launcher's
// stages meet it, with where each one's bytes come from, made before a
// byte is written so that every refusal comes first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "jars.h"
#include "output_file.h"
#include "splash.h"

namespace hullpack {

struct PackOptions;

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
  FileId id = {};      // the file as planned, which the write must find
  std::shared_ptr<const KeptInput> opened = nullptr;  // the file, when kept open since the plan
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

// The blocks of the package: the Java runtime side (with classes), the
// files, the installer, the classes and resources (each class after its
// supertypes), the data, the settings, and, for jars that travel whole,
// each of `carried` as a C block; the splash image among the files.
// `main_class` is in the class file's form (demo/Main).
struct CarriedJars;
Plan plan_blocks(const PackOptions& o, std::vector<Jar>& jars, const OutputTarget& out,
                 const std::string& main_class, const CarriedJars& carried, const Splash& splash = Splash{});

// Every file of the carried runtime image as an R block, after the rest:
// a plain record of its path, a flags byte, then its bytes.
struct RuntimeImage;
void add_runtime_blocks(Plan& plan, const RuntimeImage& image);
// The same for any tree of files as blocks of `type` (A: the application
// directory's); a link is a record of the TREE_LINK flag and its target.
struct RuntimeFile;
void add_tree_blocks(Plan& plan, const std::vector<RuntimeFile>& files, char type);

}  // namespace hullpack
