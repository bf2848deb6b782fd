#include "stub_image.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "format/build_constants.h"
#include "failure.h"
#include "names.h"
#include "pack.h"
#include "package_limits.h"
#include "format/blocks.h"
#include "app_manifest.h"
#include "pe_resources.h"
#include "stubs.h"

namespace hullpack {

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

std::vector<int64_t> find_marker(const std::string& path) {
  struct stat st {};
  File f = open_stream(path, "the file", &st);
  return scan_stub(f.get(), path).markers;
}

namespace {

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
  std::string icon;
  if (!o.icon.empty()) icon = read_whole(o.icon, "the icon");
  Resource version;
  if (!o.version_info.empty()) version = version_resource(o.version_info, exe);
  // Every package has a manifest: without one Windows takes the process
  // for a legacy one (a stretched bitmap on a high-DPI screen, installer
  // detection, unthemed boxes, compatibility shims).
  const Resource manifest = o.manifest.empty() ? manifest_resource(default_manifest(), "(the default manifest)")
                                               : manifest_resource(read_whole(o.manifest, "the manifest"), o.manifest);
  set_resources(image, o.stub, icon, o.icon, o.version_info.empty() ? nullptr : &version, &manifest);
  std::FILE* memory = ::fmemopen(image.data(), image.size(), "rb");
  if (memory == nullptr) fail(1, "cannot scan the stub's image in memory: " + system_error());
  File scanned(memory, std::fclose);
  StubScan again = scan_stub(scanned.get(), o.stub);
  if (again.markers.size() != 1 || again.markers[0] != marker || again.header >= 0)
    fail(EXIT_RESOURCE, "the icon, version information or manifest holds bytes that the launcher would take for its "
                        "build constants or for a payload block; give another icon or manifest file");
}

// The stub's marker and no payload yet: a stub packaged again would carry
// two chains of blocks, and the launcher reads the constants it finds first.
int64_t check_marker(const StubScan& stub, const std::string& path) {
  if (stub.markers.empty())
    fail(EXIT_STUB, in_quotes(path) + " holds no build constants marker; give a launcher stub (hull.exe, or hull of a Linux build) as --stub");
  if (stub.markers.size() > 1)
    fail(EXIT_STUB, in_quotes(path) + " holds the build constants marker " + std::to_string(stub.markers.size()) +
                        " times; the packager cannot tell which one the launcher reads: give a stub from a clean build");
  if (stub.markers[0] + static_cast<int64_t>(sizeof(BuildConstants)) > stub.size)
    fail(EXIT_STUB, in_quotes(path) + " ends inside its build constants: it is cut short; give a stub from a clean build");
  if (stub.header >= 0)
    fail(EXIT_STUB, in_quotes(path) + " already carries payload blocks (at offset " + std::to_string(stub.header) +
                        "); package a bare stub");
  return stub.markers[0];
}

// The file, read as scanned: its first bytes as they are, and the whole.
void read_image(std::FILE* f, const std::string& path, int64_t size, Stub* stub) {
  uint8_t head[4096];
  size_t head_size = static_cast<size_t>(::pread(::fileno(f), head, sizeof head, 0));
  if (head_size > sizeof head) head_size = 0;
  stub->head.assign(head, head + head_size);
  stub->small = stub_is_32bit(stub_kind(head, head_size).machine);
  stub->image.resize(static_cast<size_t>(size));
  std::rewind(f);
  if (std::fread(stub->image.data(), 1, stub->image.size(), f) != stub->image.size())
    fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging; run again once nothing writes it");
}

}  // namespace

Stub read_stub(const PackOptions& o, const std::u16string& exe) {
  Stub stub;
  struct stat st {};
  File file = open_stream(o.stub, "the stub", &st);
  stub.id = id_of(st);
  stub.mode = st.st_mode & 0777;
  const StubScan scan = scan_stub(file.get(), o.stub);
  stub.marker = check_marker(scan, o.stub);
  read_image(file.get(), o.stub, scan.size, &stub);
  file.reset();
  std::string not_pe;
  stub.windows = read_pe(stub.image.data(), stub.image.size(), &stub.pe, &not_pe);
  if (!stub.windows && (!o.icon.empty() || !o.version_info.empty() || !o.manifest.empty()))
    fail(EXIT_USAGE, std::string(!o.icon.empty() ? "--icon" : !o.manifest.empty() ? "--manifest" : "--version-info") +
                         " needs a Windows stub; " + in_quotes(o.stub) + " is none (" + not_pe + ")");
  if (stub.windows) {
    prepare_windows_stub(stub.image, stub.pe, o, exe, stub.marker, &stub.warnings);
    // Summed as zeros, filled in once the whole file is written.
    std::memset(stub.image.data() + stub.pe.checksum_at(), 0, 4);
  }
  return stub;
}

}  // namespace hullpack
