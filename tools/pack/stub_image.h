// The stub as a package starts from it: read whole into memory, holding
// the build constants' marker exactly once and no payload yet; a Windows
// stub without a signature of its own and with the resources asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "inputs.h"
#include "pe_image.h"

namespace hullpack {

struct PackOptions;

struct StubScan {
  std::vector<int64_t> markers;
  int64_t header = -1;  // first valid block header, -1 for none
  int64_t size = 0;
};

// One pass over the file in chunks: every marker, and the first valid
// block header at an aligned offset.
StubScan scan_stub(std::FILE* f, const std::string& path);
// The position of every occurrence of the marker in a file.
std::vector<int64_t> find_marker(const std::string& path);

struct Stub {
  std::vector<uint8_t> image;  // the package's first bytes, prepared
  std::vector<uint8_t> head;   // the file's first bytes as they were, for what it is
  int64_t marker = 0;          // where the build constants are
  FileId id;
  mode_t mode = 0;             // the package gets the stub's permissions
  bool small = false;          // held to the 32-bit launcher's limit
  bool windows = false;
  PeImage pe;                  // when `windows`
  std::vector<std::string> warnings;
};

// Reads --stub (throws Failure: EXIT_STUB for a stub that is none or is
// packaged already, EXIT_USAGE for --icon and --version-info on a stub
// that is no Windows stub). `exe` names the executable in its version
// information. A Windows stub's checksum field is zeros, to be filled in
// once the whole file is written.
Stub read_stub(const PackOptions& o, const std::u16string& exe);

}  // namespace hullpack
