// --inspect: lists a packaged executable and checks it the way the launcher
// does at start, so that a refused package can be explained before anyone
// runs it on Windows. The checks reuse the launcher's own scanner.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack.h"
#include "payload/blocks.h"
#include "payload/build_constants.h"
#include "payload/records.h"

namespace hullpack {

namespace {

// Record headers beyond this are not read into memory; the packager never
// writes one anywhere near it.
constexpr int64_t MAX_RECORD_HEADER = 16 << 20;
constexpr int32_t CHUNK = 1 << 20;

struct Mapping {
  const uint8_t* base = nullptr;
  int64_t size = 0;
  ~Mapping() {
    if (base != nullptr) ::munmap(const_cast<uint8_t*>(base), static_cast<size_t>(size));
  }
};

int32_t read_i32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::u16string read_name_field(const uint8_t* p) {
  std::u16string s;
  for (int32_t i = 0; i < NAME_FIELD_UNITS; ++i) {
    char16_t c = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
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

// Unscrambles the first `n` bytes of the payload behind `header` into a
// copy, a chunk at a time as the scrambling demands (from the start).
std::vector<uint8_t> plain_prefix(const uint8_t* header, int64_t n) {
  std::vector<uint8_t> out(header + BLOCK_HEADER_SIZE, header + BLOCK_HEADER_SIZE + n);
  uint32_t state = PAYLOAD_SEED;
  for (int64_t at = 0; at < n; at += CHUNK)
    unscramble_bytes(out.data() + at, static_cast<int32_t>(std::min<int64_t>(CHUNK, n - at)), &state);
  return out;
}

// Describes a record block; false when its fields do not fit the payload.
bool describe_record(const uint8_t* header, std::string* text) {
  int32_t length = block_length(header);
  if (length < 4) {
    *text = "record too short to hold its fields";
    return false;
  }
  int32_t n = read_i32(plain_prefix(header, 4).data());
  int64_t fixed = 14 + 2 * static_cast<int64_t>(n);
  if (n < 0 || fixed > length) {
    *text = "record with a name length of " + std::to_string(n) + " units, which does not fit its payload";
    return false;
  }
  if (fixed > MAX_RECORD_HEADER) {
    *text = "record with a name field of " + std::to_string(n) + " units, too large to check";
    return false;
  }
  // read_record looks only at the fields before the data, so the plain
  // record header is all it needs, checked against the full length.
  std::vector<uint8_t> plain = plain_prefix(header, fixed);
  PayloadRecord record;
  if (!read_record(plain.data(), length, &record)) {
    *text = "record whose name or data length does not fit its payload";
    return false;
  }
  std::u16string name;
  for (const uint8_t* p = plain.data() + 4; p[0] != 0 || p[1] != 0; p += 2) name.push_back(char16_t(p[0] | p[1] << 8));
  *text = utf16_to_utf8(name) + " (" + std::to_string(record.data_length) + (record.data_length == 1 ? " byte)" : " bytes)");
  return true;
}

// Counts the settings lines before the text's NUL (the launcher adds one
// behind a payload that lacks it).
std::string describe_settings(const uint8_t* header, bool first) {
  int32_t length = block_length(header);
  std::vector<uint8_t> plain = plain_prefix(header, length);
  int32_t lines = 0;
  int32_t line_start = 0;
  int32_t i = 0;
  for (; i < length && plain[i] != 0; ++i) {
    if (plain[i] == '\n') {
      if (i > line_start) ++lines;
      line_start = i + 1;
    }
  }
  std::string text = "settings, " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
  if (length == 0 || plain[0] != '\n') text += "; the first line cannot be looked up (the text must start with LF)";
  if (!first) text += "; ignored, the launcher reads the first V block";
  return text;
}

}  // namespace

int inspect(const std::string& path, std::ostream& out) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    out << "hullpack: error " << EXIT_INPUT << ": cannot open \"" << path << "\": " << std::strerror(errno) << "\n";
    return EXIT_INPUT;
  }
  struct stat st {};
  Mapping map;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      map.base = static_cast<const uint8_t*>(p);
      map.size = st.st_size;
    }
  }
  ::close(fd);
  if (map.base == nullptr && st.st_size > 0) {
    out << "hullpack: error " << EXIT_INPUT << ": cannot read \"" << path << "\"\n";
    return EXIT_INPUT;
  }

  // In the order the launcher checks, so the first line is what it says.
  std::vector<std::string> problems;
  std::vector<std::string> record_problems;
  out << path << ": " << map.size << " bytes\n";
  if (map.size > INT32_MAX) {
    out << "problem: the file is larger than 2 GiB; the launcher reads only the low 32 bits of its size\n";
    return EXIT_INSPECT;
  }
  const int32_t size = static_cast<int32_t>(map.size);

  std::vector<int64_t> markers = find_marker(path);
  int32_t count = 0;
  int32_t expected_size = 0;
  if (markers.empty() || markers[0] + static_cast<int64_t>(sizeof(BuildConstants)) > size) {
    problems.push_back("no build constants found: this is not a packaged launcher");
  } else {
    const uint8_t* c = map.base + markers[0] + BUILD_MARKER_SIZE;
    count = read_i32(c);
    expected_size = read_i32(c + 4);
    out << "build constants at " << hex(markers[0]) << "\n"
        << "  display name     \"" << utf16_to_utf8(read_name_field(c + 8)) << "\"\n"
        << "  executable name  \"" << utf16_to_utf8(read_name_field(c + 8 + 2 * NAME_FIELD_UNITS)) << "\"\n"
        << "  expected blocks  " << count << "\n"
        << "  expected size    " << expected_size << " bytes\n"
        << "  actual size      " << size << " bytes\n";
    if (size < expected_size)
      problems.push_back("90 incomplete file: it is " + std::to_string(expected_size - size) +
                         " bytes shorter than packaged (" + std::to_string(expected_size) + " expected, " +
                         std::to_string(size) + " present)");
    if (count < 1 || count > MAX_BLOCK_COUNT)
      problems.push_back("94 block count " + std::to_string(count) + " is outside 1.." + std::to_string(MAX_BLOCK_COUNT));
  }

  out << "blocks:\n"
      << "  offset      type  length      content\n";
  int32_t found = 0;
  bool damaged = false;
  bool have_settings = false;
  int32_t end_of_blocks = 0;
  int32_t start = 0;
  for (;;) {
    int32_t r = map.base == nullptr ? 0 : scan_blocks(map.base, start, size);
    if (r == 0) break;
    int32_t pos = r;
    if (r < 0) {
      // The scanner stops at a damaged payload without saying where; find
      // the header it stopped at by the same rule, then go on behind it so
      // the rest of the chain is still listed.
      pos = start / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
      while (!(header_valid(map.base + pos) && block_length(map.base + pos) >= 0 &&
               int64_t(pos) + BLOCK_HEADER_SIZE + block_length(map.base + pos) <= size))
        pos += BLOCK_ALIGNMENT;
    }
    const uint8_t* header = map.base + pos;
    char type = block_type(header);
    int32_t length = block_length(header);
    std::string content;
    if (r < 0) {
      if (!damaged)
        problems.push_back("91 damaged payload: the " + std::string(1, type) + " block at " + hex(pos) +
                           " fails its checksum");
      damaged = true;
      content = "DAMAGED: payload checksum fails";
    } else if (type == 'F' || type == 'J' || type == 'B' || type == 'b') {
      if (!describe_record(header, &content)) {
        if (type == 'F' || type == 'J')
          record_problems.push_back("95 damaged record: the " + std::string(1, type) + " block at " + hex(pos) + " holds a " +
                             content);
        else
          record_problems.push_back("the " + std::string(1, type) + " block at " + hex(pos) + " holds a " + content +
                             "; its class or resource would be lost");
        content = "BAD: " + content;
      }
    } else if (type == 'V') {
      content = describe_settings(header, !have_settings);
      have_settings = true;
    } else if (type == 'Z') {
      content = "data for the Java side";
    } else {
      content = "unknown type, ignored by the launcher";
    }
    std::ostringstream line;
    line << "  " << hex(pos) << "  " << type << "     " << std::left << std::setw(10) << length << "  " << content;
    out << line.str() << "\n";
    ++found;
    end_of_blocks = pos + BLOCK_HEADER_SIZE + length;
    start = end_of_blocks;
  }
  if (found == 0) out << "  (none)\n";
  if (end_of_blocks > 0 && end_of_blocks < size)
    out << "  " << (size - end_of_blocks) << " bytes after the last block, ignored by the launcher\n";

  if (!damaged && count >= 1 && count <= MAX_BLOCK_COUNT && found != count)
    problems.push_back("92 count mismatch: the package should hold " + std::to_string(count) + " blocks, " +
                       std::to_string(found) + " found");
  if (!have_settings) problems.push_back("93 no V block: the package carries no launch settings");
  problems.insert(problems.end(), record_problems.begin(), record_problems.end());

  if (problems.empty()) {
    out << "ok: the launcher accepts this file\n";
    return EXIT_OK;
  }
  // The numbered lines name the message the launcher shows; it stops at
  // the first of them.
  for (const std::string& p : problems) out << "problem: " << p << "\n";
  out << "refused: the launcher would not start this file\n";
  return EXIT_INSPECT;
}

}  // namespace hullpack
