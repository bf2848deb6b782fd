// --inspect: lists a packaged executable and checks it the way the launcher
// does at start, so that a refused package can be explained before anyone
// runs it on Windows. The file is read in pieces, never whole: a package
// of 2 GiB is inspected in a few MiB of memory.
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/target_path.h"
#include "names.h"
#include "failure.h"
#include "inputs.h"
#include "listing.h"
#include "package_limits.h"
#include "stub_image.h"
#include "utf.h"
#include "runtime_image.h"
#include "app_manifest.h"
#include "pe_image.h"
#include "pe_resources.h"
#include "stubs.h"
#include "format/blocks.h"
#include "format/build_constants.h"
#include "format/content_name.h"
#include "format/little_endian.h"
#include "format/record_head.h"
#include "format/records.h"
#include "format/settings_keys.h"

namespace hullpack {

namespace {

// Record headers beyond this are not read into memory; the packager never
// writes one anywhere near it.
constexpr int64_t MAX_RECORD_HEADER = 16 << 20;

std::u16string read_name_field(const uint8_t* p) {
  std::u16string s;
  for (int32_t i = 0; i < NAME_FIELD_UNITS; ++i) {
    char16_t c = read_le16(p + 2 * i);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

std::string hex(int64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::setw(8) << std::setfill('0') << v;
  return s.str();
}

// The file, read through a window that moves forward with the scan.
struct Reader {
  int fd = -1;
  int64_t size = 0;
  std::vector<uint8_t> window;
  int64_t window_at = 0;
  size_t window_len = 0;
  std::vector<uint8_t> piece;  // for payloads, which must not move the window
};

// Reads exactly n bytes at pos into out; false on a short read.
bool read_at(const Reader& r, int64_t pos, uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::pread(r.fd, out, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got, pos += got, n -= static_cast<size_t>(got);
  }
  return true;
}

// The n bytes at pos (n at most the window's size), or null past the end.
const uint8_t* bytes_at(Reader& r, int64_t pos, size_t n) {
  if (pos < r.window_at || pos + static_cast<int64_t>(n) > r.window_at + static_cast<int64_t>(r.window_len)) {
    size_t len = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(r.window.size()), r.size - pos));
    if (len < n || !read_at(r, pos, r.window.data(), len)) return nullptr;
    r.window_at = pos;
    r.window_len = len;
  }
  return r.window.data() + (pos - r.window_at);
}

// Calls `use` on the stored payload of the block at `pos`, a piece at a
// time, in order; false when the file cannot be read.
template <typename Use>
bool each_piece(Reader& r, int64_t pos, int32_t length, Use use) {
  int64_t at = pos + BLOCK_HEADER_SIZE;
  for (int64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(r.piece.size()), length - done));
    if (!read_at(r, at + done, r.piece.data(), n)) return false;
    use(r.piece.data(), n, done);
    done += static_cast<int64_t>(n);
  }
  return true;
}

// The launcher's scan rule over the file in pieces: the next valid header
// at or after `start` whose payload lies inside the file. `damaged` tells
// that its payload fails the check, where the launcher stops with 91.
int64_t next_block(Reader& r, int64_t start, bool* damaged) {
  for (int64_t pos = start / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT; pos + BLOCK_HEADER_SIZE < r.size;
       pos += BLOCK_ALIGNMENT) {
    const uint8_t* h = bytes_at(r, pos, BLOCK_HEADER_SIZE);
    if (h == nullptr) return 0;
    if (h[0] != signature_byte(0) || !header_valid(h)) continue;
    int32_t length = block_length(h);
    if (length < 0 || pos + BLOCK_HEADER_SIZE + length > r.size) continue;
    uint64_t check = block_payload_check(h);
    uint64_t hash = 0;
    bool read = each_piece(r, pos, length, [&](const uint8_t* p, size_t n, int64_t offset) {
      hash = payload_hash_add(hash, p, static_cast<int32_t>(n), static_cast<int32_t>(offset));
    });
    *damaged = !read || (hash | 1) * check != 1;
    return pos;
  }
  return 0;
}

// The first n stored bytes of the payload at pos (zeros where the file
// cannot be read).
std::vector<uint8_t> stored_prefix(Reader& r, int64_t pos, int64_t n) {
  std::vector<uint8_t> out(static_cast<size_t>(n));
  if (n > 0 && !read_at(r, pos + BLOCK_HEADER_SIZE, out.data(), out.size())) out.assign(out.size(), 0);
  return out;
}

// Describes a record block; false when its fields do not fit the payload.
bool describe_record(Reader& r, int64_t pos, int32_t length, bool scrambled, std::string* text,
                     std::u16string* name_out, int32_t* data_length, int64_t* data_at = nullptr) {
  if (length < 4) {
    *text = "record too short to hold its fields";
    return false;
  }
  // The launcher's reading of the head, over the bytes read here.
  int32_t n = 0;
  const std::vector<uint8_t> first = stored_prefix(r, pos, 4);
  int64_t fixed = -1;
  if (scrambled) {
    fixed = record_head_length(first.data(), length, &n);
  } else {
    // A jar's record is stored plain (BLOCK_JAR).
    n = static_cast<int32_t>(read_le32(first.data()));
    fixed = n < 0 || record_head_size(n) > length ? -1 : record_head_size(n);
  }
  if (fixed < 0) {
    *text = "record with a name length of " + std::to_string(n) + " units, which does not fit its payload";
    return false;
  }
  if (fixed > MAX_RECORD_HEADER) {
    *text = "record with a name field of " + std::to_string(n) + " units, too large to check";
    return false;
  }
  // read_record looks only at the fields before the data, so the plain
  // record header is all it needs, checked against the full length.
  std::vector<uint8_t> plain = stored_prefix(r, pos, fixed);
  if (scrambled) unscramble_head(plain.data(), static_cast<int32_t>(fixed));
  PayloadRecord record;
  if (!read_record(plain.data(), length, &record)) {
    *text = "record whose name or data length does not fit its payload";
    return false;
  }
  std::u16string name;
  for (const uint8_t* p = plain.data() + 4; p[0] != 0 || p[1] != 0; p += 2) name.push_back(char16_t(p[0] | p[1] << 8));
  *name_out = name;
  *data_length = record.data_length;
  if (data_at != nullptr) *data_at = pos + BLOCK_HEADER_SIZE + (record.data - plain.data());
  *text = printable(name) + " (" + std::to_string(record.data_length) + (record.data_length == 1 ? " byte)" : " bytes)");
  return true;
}

// Counts the settings lines before the text's NUL (the launcher adds one
// behind a payload that lacks it), unscrambling a piece at a time.
std::string describe_settings(Reader& r, int64_t pos, int32_t length, bool first, std::string* text_out) {
  uint32_t state = PAYLOAD_SEED;
  int32_t lines = 0;
  bool in_line = false;  // a line has begun since the last LF
  bool ended = false;    // the NUL was met
  bool leading_lf = false;
  std::vector<uint8_t> plain;
  each_piece(r, pos, length, [&](const uint8_t* p, size_t n, int64_t offset) {
    plain.assign(p, p + n);
    unscramble_bytes(plain.data(), static_cast<int32_t>(n), &state);
    if (offset == 0) leading_lf = plain[0] == '\n';
    for (size_t i = 0; i < n && !ended; ++i) {
      if (plain[i] == 0) {
        ended = true;
        break;
      }
      if (text_out->size() < static_cast<size_t>(MAX_RECORD_HEADER)) text_out->push_back(char(plain[i]));
      if (plain[i] == '\n') {
        if (in_line) ++lines;
        in_line = false;
      } else {
        in_line = true;
      }
    }
  });
  std::string text = "settings, " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
  if (!leading_lf) text += "; the first line cannot be looked up (the text must start with LF)";
  if (!first) text += "; ignored, the launcher reads the first V block";
  return text;
}

}  // namespace


namespace {

// The settings text as the launcher reads it: key=value lines after the
// leading LF, Latin-1 for a Windows stub, UTF-8 for a Linux one (a line
// that is no UTF-8 shows as Latin-1, byte for byte).
std::vector<ListedSetting> split_settings(const std::string& text, bool utf8) {
  std::vector<ListedSetting> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::u16string line;
    try {
      if (utf8) line = utf8_to_utf16(text.substr(at, end - at), EXIT_INSPECT);
    } catch (const Failure&) {
      line.clear();
    }
    if (line.empty())
      for (size_t i = at; i < end; ++i) line.push_back(char16_t(uint8_t(text[i])));
    if (!line.empty()) {
      size_t eq = line.find(u'=');
      out.push_back(eq == std::u16string::npos ? ListedSetting{line, u"", false}
                                               : ListedSetting{line.substr(0, eq), line.substr(eq + 1), true});
    }
    at = end + 1;
  }
  return out;
}

// The runtimes the launcher will take, from the first java.min and
// java.max (hullpack sets java.min from the classes when none is given).
void describe_java_range(Listing* l) {
  std::u16string min, max;
  bool have_min = false, have_max = false;
  for (const ListedSetting& s : l->settings) {
    if (s.key == u"java.min" && !have_min && !s.value.empty()) min = s.value, have_min = true;
    if (s.key == u"java.max" && !have_max && !s.value.empty()) max = s.value, have_max = true;
  }
  if (l->settings.empty()) return;
  l->java_range = ((have_min ? printable(min) : std::string("8")) +
                   (have_max ? " to " + printable(max) : std::string(" or later")) +
                   (have_min ? " (java.min" + std::string(have_max ? ", java.max)" : ")")
                             : have_max ? " (java.max)" : " (no java.min: the launcher's default)"));
}

// A signature (Authenticode) is a certificate table that a signing tool
// appends after the blocks; the security directory gives its file offset.
// The launcher ignores it like any bytes after the last block. A table
// before the blocks is a signed stub's, which the payload has made stale.
void describe_signature(const uint8_t* head, size_t head_size, int64_t end_of_blocks, int64_t size, Listing* l) {
  PeImage pe;
  std::string why;
  if (!read_pe(head, head_size, &pe, &why) || pe.directory_at(PE_DIRECTORY_SECURITY) + 8 > head_size) return;
  PeDirectory cert = pe_directory(head, pe, PE_DIRECTORY_SECURITY);
  if (cert.size == 0) return;
  if (end_of_blocks > 0 && cert.address >= end_of_blocks && cert.address + int64_t(cert.size) <= size) {
    l->signature_at = cert.address;
    l->signature_size = cert.size;
  } else {
    l->notes.push_back("the certificate table at " + hex(cert.address) + " (" + std::to_string(cert.size) +
                       " bytes) does not follow the payload: the signature cannot hold; sign the package after packaging");
  }
  // The JDK finds a jar's end record only in the last 64 KiB of its file:
  // a jar that ended the file is read as long as less follows it.
  if (end_of_blocks > 0 && l->trailing > 0xFFFF && !l->blocks.empty() && l->blocks.back().type == BLOCK_DATA)
    l->notes.push_back(std::to_string(l->trailing) + " bytes follow the last block: the Java side may not find a jar "
                       "held there (the JDK looks for a jar's end record within the last 64 KiB of its file)");
}

const char* kind_of_block(char type, const std::u16string& name) {
  switch (type) {
    case BLOCK_SETTINGS: return "settings";
    case BLOCK_CLASS: return "class";
    case BLOCK_RESOURCE: return "resource";
    case BLOCK_INSTALLER: return "installer";
    case BLOCK_DATA: return "data";
    case BLOCK_JAR: return name == u"hull-boot.jar" ? "runtime" : "jar";
    case BLOCK_RUNTIME: return "java";
    case BLOCK_APP: return "app";
    case BLOCK_FILE:
      return name == u"hull-boot.jar" || name.compare(0, 10, u"hull-boot/") == 0 ? "runtime" : "file";
    default: return "unknown";
  }
}

}  // namespace

namespace {

// What the walk over the blocks gathers on its way.
struct Walked {
  int32_t found = 0;
  bool damaged = false;
  bool have_settings = false;
  bool elf = false;  // a Linux launcher's settings are UTF-8
  int64_t largest_copy = 0;
  int64_t end_of_blocks = 0;
  std::vector<std::string> record_problems;
  // The records carried into the user's cache, for their entries' names.
  struct Carried {
    char type;
    std::u16string name;
    int64_t data_at;
    int32_t size;
  };
  std::vector<Carried> carried;
  bool carried_bad = false;
};

// The image before the payload: which stub it is built on, and whether
// Windows and the 32-bit launcher would take it at all. True for a stub
// held to the 32-bit limit.
bool check_image(Reader& r, const uint8_t* head, size_t head_size, bool head_read, Listing& l) {
  // Which stub the package is built on: bitness and subsystem, from its header.
  const StubKind stub = head_read ? stub_kind(head, head_size) : StubKind{};
  l.stub = describe_stub(stub);
  // An image whose layout Windows cannot map is refused before the
  // launcher runs at all (error 193).
  PeImage pe;
  std::string not_loaded;
  if (head_read && read_pe(head, head_size, &pe, &not_loaded) && !check_pe_layout(head, pe, uint64_t(r.size), &not_loaded))
    l.problems.push_back("Windows would not start it: " + not_loaded);
  const bool small_stub = stub_is_32bit(stub.machine);
  if (small_stub && r.size > WIN32_PACKAGE_LIMIT)
    l.problems.push_back("82 too large to start: the 32-bit launcher maps its whole file into its address space, "
                         "which holds at most " + size_in_mib(WIN32_PACKAGE_LIMIT) + " of it; this file is " +
                         size_in_mib(r.size));
  return small_stub;
}

// Which manifest Windows starts the package with: the image is read up to
// the end of its resource section, which lies before the payload.
void describe_manifest(Reader& r, const uint8_t* head, size_t head_size, Listing& l) {
  PeImage pe;
  std::string why;
  if (!read_pe(head, head_size, &pe, &why)) return;
  l.manifest = "none";
  const PeDirectory dir = pe_directory(head, pe, PE_DIRECTORY_RESOURCE);
  if (dir.address == 0) return;
  int64_t end = 0;
  for (const PeSection& s : pe.sections) {
    if (dir.address >= s.virtual_address && dir.address - s.virtual_address < s.raw_size)
      end = int64_t(s.raw_offset) + s.raw_size;
  }
  // A stub's resources are a few hundred KiB at most; a larger section is
  // not one hullpack wrote.
  if (end <= 0 || end > r.size || end > (int64_t(64) << 20)) return;
  std::vector<uint8_t> image(static_cast<size_t>(end));
  std::vector<Resource> resources;
  if (!read_at(r, 0, image.data(), image.size()) || !read_resources(image, pe, &resources, &why)) return;
  for (const Resource& res : resources) {
    if (!res.type.text.empty() || res.type.number != RT_MANIFEST_TYPE || !res.name.text.empty() ||
        res.name.number != PROCESS_MANIFEST_ID)
      continue;
    l.manifest = res.data == default_manifest() ? "default" : "own";
    l.manifest_size = static_cast<int64_t>(res.data.size());
  }
}

// The build constants the packager wrote; returns the block count they
// expect (0 when there are none).
int32_t read_constants(Reader& r, const std::string& path, int32_t size, Listing& l) {
  std::vector<int64_t> markers = find_marker(path);
  uint8_t constants[sizeof(BuildConstants)];
  if (markers.empty() || markers[0] + static_cast<int64_t>(sizeof(BuildConstants)) > size ||
      !read_at(r, markers[0], constants, sizeof constants)) {
    l.problems.push_back("no build constants found: this is not a packaged launcher");
    return 0;
  }
  const int32_t count = read_le32_signed(constants + offsetof(BuildConstants, expected_block_count));
  l.have_constants = true;
  l.constants_at = markers[0];
  l.expected_blocks = count;
  l.expected_size = read_le32_signed(constants + offsetof(BuildConstants, expected_file_size));
  l.display_name = read_name_field(constants + offsetof(BuildConstants, display_name));
  l.exe_name = read_name_field(constants + offsetof(BuildConstants, built_in_exe_name));
  if (size < l.expected_size)
    l.problems.push_back("90 incomplete file: it is " + std::to_string(l.expected_size - size) +
                         " bytes shorter than packaged (" + std::to_string(l.expected_size) + " expected, " +
                         std::to_string(size) + " present)");
  if (count < 1 || count > MAX_BLOCK_COUNT)
    l.problems.push_back("94 block count " + std::to_string(count) + " is outside 1.." + std::to_string(MAX_BLOCK_COUNT));
  return count;
}

// A file, installer, class or resource record, checked as the launcher
// checks it before the VM exists.
void list_record(Reader& r, ListedBlock& b, Listing& l, Walked& w) {
  const char type = b.type;
  const bool extracted = is_file_block(type);
  const std::string at = "the " + std::string(1, type) + " block at " + hex(b.offset);
  std::u16string name;
  int64_t data_at = 0;
  if (!describe_record(r, b.offset, b.length, type != BLOCK_JAR, &b.content, &name, &b.data_size, &data_at)) {
    w.carried_bad = w.carried_bad || type == BLOCK_JAR;
    w.record_problems.push_back("95 damaged record: " + at + " holds a " + b.content);
    b.content = "BAD: " + b.content;
    b.bad = true;
    return;
  }
  b.named = true;
  b.name = name;
  if (type == BLOCK_JAR) w.carried.push_back(Walked::Carried{type, name, data_at, b.data_size});
  if (extracted && !is_contained_name(name.c_str())) {
    // The launcher checks every extracted name before it writes a file.
    w.record_problems.push_back("96 file outside the ResourceDir: " + at + " names " + printable(name));
    b.content = "BAD: " + b.content;
    b.bad = true;
  } else if ((type == BLOCK_FILE || type == BLOCK_JAR) && std::string(kind_of_block(type, name)) == "runtime") {
    b.content += ", the Java runtime side";
  } else if (type == BLOCK_JAR && !is_flat_file_name(name.c_str())) {
    w.record_problems.push_back("96 file outside the jars' entry: " + at + " names " + printable(name));
    b.content = "BAD: " + b.content;
    b.bad = true;
  } else if (type == BLOCK_JAR) {
    b.content += ", a jar of the class path, whole";
  } else if (extracted && int32_t(name.size()) > EXTRACT_NAME_UNITS) {
    l.notes.push_back(at + " names a file of " + std::to_string(name.size()) + " units; the launcher refuses it (23) " +
                      "where ResourceDir\\name exceeds 359 units");
  }
}

// A file of the carried runtime image, counted for the runtime's line; its
// release file gives the version and vendor.
void list_runtime_file(Reader& r, ListedBlock& b, Listing& l, Walked& w) {
  std::u16string name;
  int64_t data_at = 0;
  const std::string at = std::string("the ") + b.type + " block at " + hex(b.offset);
  if (!describe_record(r, b.offset, b.length, false, &b.content, &name, &b.data_size, &data_at) || b.data_size < 1) {
    w.carried_bad = true;
    w.record_problems.push_back("95 damaged record: " + at + " holds a " + (b.data_size < 1 ? "record without its flags byte" : b.content));
    b.content = "BAD: " + b.content;
    b.bad = true;
    return;
  }
  b.named = true;
  b.name = name;
  w.carried.push_back(Walked::Carried{b.type, name, data_at, b.data_size});
  uint8_t flags = 0;
  read_at(r, data_at, &flags, 1);
  const bool link = (flags & TREE_LINK) != 0;
  std::string target;
  if (link && b.data_size - 1 <= 4096) {
    target.resize(static_cast<size_t>(b.data_size - 1));
    read_at(r, data_at + 1, reinterpret_cast<uint8_t*>(target.data()), target.size());
  }
  const bool outside = !is_contained_name(name.c_str()) ||
                       (link && (b.type != BLOCK_APP || target.empty() ||
                                 !link_stays_inside(name.c_str(), reinterpret_cast<const uint8_t*>(target.data()),
                                                    static_cast<int32_t>(target.size()))));
  if (outside) {
    w.record_problems.push_back(std::string("96 file outside the ") + (b.type == BLOCK_APP ? "application directory" : "runtime") +
                                "'s entry: " + at + " names " + printable(name) + (link ? " -> " + printable(target) : ""));
    b.content = "BAD: " + b.content;
    b.bad = true;
    return;
  }
  if (b.type == BLOCK_APP) {
    b.content = printable(name) + (link ? " -> " + printable(target) + " (a link)" :
                                   " (" + std::to_string(b.data_size - 1) + " bytes" +
                                   ((flags & RUNTIME_PROGRAM) != 0 ? ", a program)" : ")")) + ", of the application directory";
    l.app.files += 1;
    l.app.links += link ? 1 : 0;
    l.app.size += link ? 0 : b.data_size - 1;
    return;
  }
  b.content = printable(name) + " (" + std::to_string(b.data_size - 1) + " bytes" +
              ((flags & RUNTIME_PROGRAM) != 0 ? ", a program)" : ")") + ", of the carried Java runtime";
  l.runtime.files += 1;
  l.runtime.size += b.data_size - 1;
  if (name == u"release" && b.data_size - 1 <= 65536) {
    std::string text(static_cast<size_t>(b.data_size - 1), '\0');
    if (read_at(r, data_at + 1, reinterpret_cast<uint8_t*>(text.data()), text.size())) {
      l.runtime.version = release_value(text, "JAVA_VERSION");
      l.runtime.vendor = release_value(text, "IMPLEMENTOR");
    }
  }
}

ListedBlock list_block(Reader& r, int64_t pos, bool bad, Listing& l, Walked& w) {
  const uint8_t* header = bytes_at(r, pos, BLOCK_HEADER_SIZE);
  ListedBlock b;
  b.offset = pos;
  b.type = block_type(header);
  b.length = block_length(header);
  const char type = b.type;
  if (copied_at_start(type)) w.largest_copy = std::max<int64_t>(w.largest_copy, b.length);
  // A damaged payload is listed and the walk goes on behind it, so the
  // rest of the chain is still shown; the launcher stops at the first.
  if (bad) {
    if (!w.damaged)
      l.problems.push_back("91 damaged payload: the " + printable(std::u16string(1, char16_t(uint8_t(type)))) +
                           " block at " + hex(pos) + " fails its checksum");
    w.damaged = true;
    b.bad = true;
    b.content = "DAMAGED: payload checksum fails";
  } else if (is_record_block(type) || type == BLOCK_JAR) {
    list_record(r, b, l, w);
  } else if (type == BLOCK_RUNTIME || type == BLOCK_APP) {
    list_runtime_file(r, b, l, w);
  } else if (type == BLOCK_SETTINGS) {
    std::string text;
    b.content = describe_settings(r, pos, b.length, !w.have_settings, &text);
    if (!w.have_settings) l.settings = split_settings(text, w.elf);
    w.have_settings = true;
  } else if (type == BLOCK_DATA) {
    b.content = "data for the Java side";
  } else {
    b.content = "unknown type, ignored by the launcher";
  }
  b.kind = kind_of_block(type, b.name);
  return b;
}

// A package of jars carries them as one jar in its last block and names
// itself on the class path, where the JDK reads that jar.
void mark_package_jar(Listing& l) {
  for (const ListedSetting& s : l.settings) {
    if (s.key != latin1_to_utf16(settings_keys::class_path)) continue;
    if (!l.blocks.empty() && l.blocks.back().type == BLOCK_DATA && s.value.find(u"%EXEPATH%") != std::u16string::npos) {
      l.blocks.back().kind = "jar";
      l.blocks.back().content = "the classes and resources, a jar the JDK reads on the class path (%EXEPATH%)";
    }
    break;  // the launcher reads the first class.path only
  }
}

// The records of one kind hashed as the packager named their entry, in
// block order as the launcher hashes them before it writes the entry.
std::string content_entry(const Reader& r, const Walked& w, char type) {
  std::vector<const Walked::Carried*> records;
  for (const Walked::Carried& c : w.carried) {
    if (c.type == type) records.push_back(&c);
  }
  if (records.empty()) return "";
  Sha256 s;
  content_begin(&s, static_cast<int64_t>(records.size()));
  std::vector<uint8_t> piece(1 << 20);
  for (const Walked::Carried* c : records) {
    int64_t at = c->data_at;
    int64_t left = c->size;
    if (type == BLOCK_JAR) {
      content_add_jar_head(&s, c->name.c_str(), c->size);
    } else {
      uint8_t flags = 0;
      if (!read_at(r, at, &flags, 1)) fail(EXIT_INPUT, "cannot read the package's records");
      at += 1;
      left -= 1;
      content_add_tree_head(&s, c->name.c_str(), c->size - 1, (flags & RUNTIME_PROGRAM) != 0, (flags & TREE_LINK) != 0);
    }
    // In pieces: a package of 2 GiB is hashed in a MiB of memory.
    while (left > 0) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece.size())));
      if (!read_at(r, at, piece.data(), n)) fail(EXIT_INPUT, "cannot read the package's records");
      sha256_add(&s, piece.data(), static_cast<int64_t>(n));
      at += static_cast<int64_t>(n);
      left -= static_cast<int64_t>(n);
    }
  }
  char digits[2 * CONTENT_NAME_BYTES + 1];
  content_digits(&s, digits);
  return std::string("sha256-") + digits;
}

// An entry the settings name is what its records hash to: the launcher
// writes nothing else under it, since the name may be another package's.
void content_problems(const Reader& r, const Walked& w, Listing& l) {
  if (w.damaged || w.carried_bad) return;
  const struct {
    char type;
    const char* key;
    const char* what;
  } kinds[] = {{BLOCK_JAR, settings_keys::jars_entry, "the jars carried whole"},
               {BLOCK_RUNTIME, settings_keys::runtime_entry, "the carried runtime image"},
               {BLOCK_APP, settings_keys::app_entry, "the carried application directory"}};
  for (const auto& k : kinds) {
    const std::string hashed = content_entry(r, w, k.type);
    if (hashed.empty()) continue;
    std::u16string named;
    for (const ListedSetting& s : l.settings) {
      if (s.key == latin1_to_utf16(k.key)) {
        named = s.value;
        break;
      }
    }
    if (named != latin1_to_utf16(hashed))
      l.problems.push_back(std::string("99 misnamed cache entry: ") + k.what + " hash to " + hashed + ", but " + k.key +
                           " names " + (named.empty() ? "none" : printable(named)) +
                           "; the launcher writes nothing under a name that is not its content's");
  }
}

// The problems that need the whole chain, after those of the image and
// the constants, in the order the launcher meets them.
void chain_problems(const Walked& w, int32_t count, bool small_stub, int64_t size, Listing& l) {
  if (!w.damaged && count >= 1 && count <= MAX_BLOCK_COUNT && w.found != count)
    l.problems.push_back("92 count mismatch: the package should hold " + std::to_string(count) + " blocks, " +
                         std::to_string(w.found) + " found");
  if (!w.have_settings) l.problems.push_back("93 no V block: the package carries no launch settings");
  l.problems.insert(l.problems.end(), w.record_problems.begin(), w.record_problems.end());
  if (small_stub && size <= WIN32_PACKAGE_LIMIT && size + w.largest_copy > WIN32_PACKAGE_LIMIT)
    l.problems.push_back("998 out of memory at start: the 32-bit launcher holds its whole file (" +
                         size_in_mib(size) + ") and a copy of its largest record (" + size_in_mib(w.largest_copy) +
                         ") in one address space, " + "at most " + size_in_mib(WIN32_PACKAGE_LIMIT) +
                         " of the two together");
}

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

}  // namespace

Listing list_package(const std::string& path) {
  Listing l;
  l.path = path;
  Reader r;
  struct stat st {};
  r.fd = open_input_file(path, "the file", &st);
  Closer closer{r.fd};
  r.size = st.st_size;
  l.size = r.size;
  r.window.resize(CHUNK);
  r.piece.resize(CHUNK);
  // In the order the launcher checks, so the first problem is what it says.
  if (r.size > INT32_MAX) {
    l.problems.push_back("the file is larger than 2 GiB; the launcher reads only the low 32 bits of its size");
    return l;
  }
  const int32_t size = static_cast<int32_t>(r.size);
  uint8_t head[4096] = {};
  size_t head_size = static_cast<size_t>(std::min<int64_t>(sizeof head, r.size));
  const bool small_stub = check_image(r, head, head_size, read_at(r, 0, head, head_size), l);
  if (read_at(r, 0, head, head_size)) describe_manifest(r, head, head_size, l);
  const int32_t count = read_constants(r, path, size, l);
  Walked w;
  w.elf = head_size >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  for (;;) {
    bool bad = false;
    const int64_t pos = next_block(r, w.end_of_blocks, &bad);
    if (pos == 0) break;
    l.blocks.push_back(list_block(r, pos, bad, l, w));
    ++w.found;
    w.end_of_blocks = pos + BLOCK_HEADER_SIZE + l.blocks.back().length;
  }
  if (w.end_of_blocks > 0 && w.end_of_blocks < size) l.trailing = size - w.end_of_blocks;
  mark_package_jar(l);
  describe_signature(head, head_size, w.end_of_blocks, size, &l);
  describe_java_range(&l);
  chain_problems(w, count, small_stub, r.size, l);
  content_problems(r, w, l);
  return l;
}

namespace {

// "holds:" and the blocks counted by kind, in the order a package has them.
void print_holds(const std::map<std::string, int32_t>& kinds, std::ostream& out) {
  out << "holds:";
  const char* sep = " ";
  const struct {
    const char* kind;
    const char* one;
    const char* many;
  } labels[] = {{"class", "class", "classes"},
                {"resource", "resource", "resources"},
                {"file", "file", "files"},
                {"runtime", "file of the Java runtime side", "files of the Java runtime side"},
                {"installer", "installer", "installers"},
                {"jar", "jar of the class path", "jars of the class path"},
                {"data", "data block", "data blocks"},
                {"java", "file of the carried Java runtime", "files of the carried Java runtime"},
                {"app", "file of the application directory", "files of the application directory"},
                {"settings", "settings block", "settings blocks"},
                {"unknown", "unknown block", "unknown blocks"}};
  for (const auto& k : labels) {
    auto it = kinds.find(k.kind);
    if (it == kinds.end()) continue;
    out << sep << it->second << " " << (it->second == 1 ? k.one : k.many);
    sep = ", ";
  }
  out << "\n";
}

void print_text(const Listing& l, std::ostream& out) {
  out << l.path << ": " << l.size << " bytes\n";
  if (!l.stub.empty()) out << "stub: " << l.stub << "\n";
  if (l.manifest == "default")
    out << "manifest: the default (" << l.manifest_size << " bytes: Common Controls 6, asInvoker, per-monitor DPI aware, "
        << "Windows Vista to 11)\n";
  else if (l.manifest == "own")
    out << "manifest: the package's own (" << l.manifest_size << " bytes, from --manifest)\n";
  else if (l.manifest == "none")
    out << "manifest: none (Windows runs it as a legacy program)\n";
  if (!l.java_range.empty()) out << "java: " << l.java_range << "\n";
  if (l.have_constants)
    out << "build constants at " << hex(l.constants_at) << "\n"
        << "  display name     \"" << printable(l.display_name) << "\"\n"
        << "  executable name  \"" << printable(l.exe_name) << "\"\n"
        << "  expected blocks  " << l.expected_blocks << "\n"
        << "  expected size    " << l.expected_size << " bytes\n"
        << "  actual size      " << l.size << " bytes\n";
  if (l.size <= INT32_MAX) {
    out << "blocks:\n"
        << "  offset      type  kind       length      content\n";
    std::map<std::string, int32_t> kinds;
    for (const ListedBlock& b : l.blocks) {
      std::ostringstream line;
      line << "  " << hex(b.offset) << "  " << printable(std::u16string(1, char16_t(uint8_t(b.type)))) << "     "
           << std::left << std::setw(9) << b.kind << "  " << std::setw(10) << b.length << "  " << b.content;
      out << line.str() << "\n";
      ++kinds[b.kind];
    }
    if (l.blocks.empty()) out << "  (none)\n";
    if (l.signature_size > 0)
      out << "  signature: a certificate table of " << l.signature_size << " bytes at " << hex(l.signature_at)
          << ", after the last block, ignored by the launcher\n";
    const int64_t other = l.signature_size > 0 ? l.trailing - l.signature_size : l.trailing;
    if (other > 0)
      out << "  " << other << (l.signature_size > 0 ? " other" : "") << (other == 1 ? " byte" : " bytes")
          << " after the last block, ignored by the launcher\n";
    if (!l.blocks.empty()) print_holds(kinds, out);
    if (l.runtime.files > 0)
      out << "runtime: Java " << printable(l.runtime.version.empty() ? "(no version)" : l.runtime.version)
          << (l.runtime.vendor.empty() ? "" : " of " + printable(l.runtime.vendor)) << ", " << l.runtime.files
          << " files, " << l.runtime.size << " bytes (" << size_in_mib(l.runtime.size)
          << "), carried: the launcher uses it before any installed Java\n";
    if (l.app.files > 0)
      out << "application directory: " << l.app.files << " files (" << l.app.links << " of them links), " << l.app.size
          << " bytes (" << size_in_mib(l.app.size) << "), written once into the user's cache: %APPDIR%\n";
    out << "settings:" << (l.settings.empty() ? " (none)" : "") << "\n";
    for (const ListedSetting& s : l.settings)
      out << "  " << printable(s.key) << (s.has_value ? " = " + printable(s.value) : "  (no \"=\": not a setting)")
          << "\n";
  }
  // The listing says what this build's launcher does, no more.
  for (const std::string& n : l.notes) out << "note: " << n << "\n";
  if (l.problems.empty()) {
    out << "ok: the launcher accepts this file\n";
    return;
  }
  // The numbered lines name the message the launcher shows; it stops at
  // the first of them.
  for (const std::string& p : l.problems) out << "problem: " << p << "\n";
  out << "refused: the launcher would not start this file\n";
}

// A JSON string: printable ASCII as it is, everything else as \u escapes
// of its UTF-16 units, so any name (a lone surrogate too) stays valid.
std::string json(const std::u16string& s) {
  std::string out = "\"";
  for (char16_t c : s) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      out += buf;
    }
  }
  return out + "\"";
}

// Texts made here are UTF-8; a path that is not is shown byte by byte.
std::string json(const std::string& utf8) {
  try {
    return json(utf8_to_utf16(utf8, EXIT_INPUT));
  } catch (const Failure&) {
    return json(std::u16string(utf8.begin(), utf8.end()));
  }
}

void print_json(const Listing& l, std::ostream& out) {
  out << "{\n  \"file\": " << json(l.path) << ",\n  \"size\": " << l.size << ",\n  \"stub\": " << json(l.stub)
      << ",\n  \"java\": " << json(l.java_range) << ",\n  \"manifest\": " << (l.manifest.empty() ? "null" : json(l.manifest))
      << ",\n  \"build_constants\": ";
  if (l.have_constants)
    out << "{\"offset\": " << l.constants_at << ", \"display_name\": " << json(l.display_name)
        << ", \"executable_name\": " << json(l.exe_name) << ", \"expected_blocks\": " << l.expected_blocks
        << ", \"expected_size\": " << l.expected_size << "}";
  else
    out << "null";
  out << ",\n  \"blocks\": [";
  const char* sep = "\n";
  for (const ListedBlock& b : l.blocks) {
    out << sep << "    {\"offset\": " << b.offset << ", \"type\": " << json(std::u16string(1, char16_t(uint8_t(b.type))))
        << ", \"kind\": " << json(b.kind) << ", \"length\": " << b.length;
    if (b.named) out << ", \"name\": " << json(b.name) << ", \"size\": " << b.data_size;
    out << ", \"ok\": " << (b.bad ? "false" : "true") << ", \"content\": " << json(b.content) << "}";
    sep = ",\n";
  }
  out << (l.blocks.empty() ? "" : "\n  ") << "],\n  \"runtime\": ";
  if (l.runtime.files > 0)
    out << "{\"version\": " << json(l.runtime.version) << ", \"vendor\": " << json(l.runtime.vendor)
        << ", \"size\": " << l.runtime.size << ", \"files\": " << l.runtime.files << "}";
  else out << "null";
  out << ",\n  \"app_dir\": ";
  if (l.app.files > 0)
    out << "{\"size\": " << l.app.size << ", \"files\": " << l.app.files << ", \"links\": " << l.app.links << "}";
  else out << "null";
  out << ",\n  \"trailing_bytes\": " << l.trailing << ",\n  \"signature\": ";
  if (l.signature_size > 0) out << "{\"offset\": " << l.signature_at << ", \"length\": " << l.signature_size << "}";
  else out << "null";
  out << ",\n  \"settings\": [";
  sep = "\n";
  for (const ListedSetting& s : l.settings) {
    out << sep << "    {\"key\": " << json(s.key);
    if (s.has_value) out << ", \"value\": " << json(s.value);
    out << "}";
    sep = ",\n";
  }
  out << (l.settings.empty() ? "" : "\n  ") << "],\n  \"notes\": [";
  sep = "";
  for (const std::string& n : l.notes) out << sep << json(n), sep = ", ";
  out << "],\n  \"problems\": [";
  sep = "";
  for (const std::string& p : l.problems) out << sep << json(p), sep = ", ";
  out << "],\n  \"verdict\": " << (l.problems.empty() ? "\"accepted\"" : "\"refused\"") << "\n}\n";
}

}  // namespace

int inspect(const std::string& path, std::ostream& out, bool as_json) {
  Listing l = list_package(path);
  if (as_json) print_json(l, out);
  else print_text(l, out);
  return l.problems.empty() ? EXIT_OK : EXIT_INSPECT;
}

}  // namespace hullpack
