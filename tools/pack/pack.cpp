#include "pack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "payload/blocks.h"
#include "payload/build_constants.h"
#include "payload/records.h"

namespace fs = std::filesystem;

namespace hullpack {

namespace {

// Inputs are copied in pieces of this size, so memory stays flat however
// large the package grows.
constexpr size_t CHUNK = 1 << 20;
constexpr int64_t MAX_FILE_SIZE = INT32_MAX;

[[noreturn]] void fail(int code, const std::string& what) { throw Failure(code, what); }

std::string system_error() { return std::strerror(errno); }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// --- text ---------------------------------------------------------------

// Decodes one code point of strict UTF-8 at s[i], advancing i; -1 when the
// bytes there are malformed, overlong, a surrogate or beyond U+10FFFF.
int32_t next_code_point(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  int extra;
  int32_t cp;
  int32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

// --- names --------------------------------------------------------------

std::u16string display_field(const std::string& name, const char* what) {
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.empty()) fail(EXIT_NAME, std::string("the ") + what + " is empty");
  if (u.size() > static_cast<size_t>(NAME_FIELD_UNITS - 1))
    fail(EXIT_NAME, std::string("the ") + what + " " + in_quotes(name) + " is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(NAME_FIELD_UNITS - 1) + " fit");
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, std::string("the ") + what + " holds a NUL");
  return u;
}

std::u16string record_name(const std::string& name, const std::string& origin) {
  if (name.empty()) fail(EXIT_NAME, "an empty record name (" + origin + ")");
  std::u16string u = utf8_to_utf16(name, EXIT_NAME);
  if (u.find(u'\0') != std::u16string::npos) fail(EXIT_NAME, "the name " + in_quotes(name) + " holds a NUL");
  if (u.size() + 1 > static_cast<size_t>(RECORD_NAME_UNITS))
    fail(EXIT_NAME, "the name " + in_quotes(name) + " (" + origin + ") is " + std::to_string(u.size()) +
                        " UTF-16 units long; at most " + std::to_string(RECORD_NAME_UNITS - 1) + " fit");
  return u;
}

// Extracted files land below the run's directory on Windows: the name must
// stay inside it and be a name Windows can create.
void check_extract_name(const std::string& name, const std::string& origin) {
  const std::string where = " (" + origin + ")";
  if (name.empty()) fail(EXIT_NAME, "an empty file name" + where);
  if (name[0] == '/' || name[0] == '\\') fail(EXIT_NAME, "the file name " + in_quotes(name) + " is absolute" + where);
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty()) fail(EXIT_NAME, "the file name " + in_quotes(name) + " has an empty path component" + where);
    if (part == "." || part == "..")
      fail(EXIT_NAME, "the file name " + in_quotes(name) + " contains \"" + part + "\"" + where);
    start = end + 1;
  }
  for (unsigned char c : name) {
    if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr)
      fail(EXIT_NAME, "the file name " + in_quotes(name) + " holds a character Windows does not allow in file names" +
                          where);
  }
}

// Two extracted files must not land on the same path; Windows compares
// names without regard to ASCII case and takes both separators.
std::string collision_key(const std::string& name) {
  std::string k = name;
  for (char& c : k) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return k;
}

// --- inputs -------------------------------------------------------------

struct Block {
  char type;
  bool scrambled;
  std::string prefix;  // bytes before the file's (record header, or the whole settings text)
  std::string path;    // file whose bytes follow the prefix; empty for none
  int64_t data_size;   // the file's size
  int64_t payload_size() const { return static_cast<int64_t>(prefix.size()) + data_size; }
};

int64_t input_size(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) fail(EXIT_INPUT, "cannot find " + in_quotes(path));
  if (!fs::is_regular_file(st)) fail(EXIT_INPUT, in_quotes(path) + " is not a regular file");
  uintmax_t size = fs::file_size(path, ec);
  if (ec) fail(EXIT_INPUT, "cannot read the size of " + in_quotes(path) + ": " + ec.message());
  if (::access(path.c_str(), R_OK) != 0) fail(EXIT_INPUT, "cannot read " + in_quotes(path) + ": " + system_error());
  if (size > static_cast<uintmax_t>(MAX_FILE_SIZE))
    fail(EXIT_TOO_LARGE, in_quotes(path) + " is larger than 2 GiB, which a package cannot hold");
  return static_cast<int64_t>(size);
}

// Every regular file below `dir`, as '/'-separated relative paths in byte
// order, so that the same tree always gives the same package.
std::vector<NamedFile> walk(const std::string& dir, const char* option) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) fail(EXIT_INPUT, std::string(option) + ": " + in_quotes(dir) + " is not a directory");
  std::vector<NamedFile> found;
  fs::recursive_directory_iterator it(dir, fs::directory_options::follow_directory_symlink, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    if (it->is_directory(sec)) continue;
    if (!it->is_regular_file(sec)) fail(EXIT_INPUT, in_quotes(it->path().string()) + " is not a regular file");
    found.push_back({fs::relative(it->path(), dir).generic_string(), it->path().string()});
  }
  if (ec) fail(EXIT_INPUT, std::string(option) + ": cannot read " + in_quotes(dir) + ": " + ec.message());
  std::sort(found.begin(), found.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  return found;
}

Block record_block(char type, const std::u16string& name, const std::string& path) {
  int64_t size = input_size(path);
  Block b{type, true, "", path, size};
  b.prefix = record_header(name, static_cast<int32_t>(size));
  return b;
}

bool has_suffix(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The blocks in the order the launcher's stages should meet them. V goes
// last: it is never empty, so the file never ends with an empty block.
std::vector<Block> plan_blocks(const PackOptions& o) {
  std::vector<Block> blocks;

  std::vector<NamedFile> files;
  if (!o.files_dir.empty()) files = walk(o.files_dir, "--files");
  for (const NamedFile& f : o.files) files.push_back(f);
  std::stable_sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.name < b.name; });
  std::map<std::string, std::string> seen;
  for (const NamedFile& f : files) {
    check_extract_name(f.name, f.path);
    auto [at, fresh] = seen.emplace(collision_key(f.name), f.name);
    if (!fresh)
      fail(EXIT_NAME, "two files would be extracted to the same place: " + in_quotes(at->second) + " and " +
                          in_quotes(f.name));
    blocks.push_back(record_block('F', record_name(f.name, f.path), f.path));
  }

  if (!o.installer.empty()) {
    std::string name = fs::path(o.installer).filename().string();
    check_extract_name(name, "--installer");
    blocks.push_back(record_block('J', record_name(name, o.installer), o.installer));
  }

  if (!o.classes_dir.empty()) {
    for (const NamedFile& f : walk(o.classes_dir, "--classes")) {
      char type = has_suffix(f.name, ".class") ? 'B' : 'b';
      blocks.push_back(record_block(type, record_name(f.name, f.path), f.path));
    }
  }

  for (const std::string& path : o.data) blocks.push_back(Block{'Z', false, "", path, input_size(path)});

  blocks.push_back(Block{'V', true, settings_text(o.settings), "", 0});
  return blocks;
}

int64_t align(int64_t pos) { return (pos + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT; }

// --- the stub -----------------------------------------------------------

struct StubScan {
  std::vector<int64_t> markers;
  int64_t header = -1;  // first valid block header, -1 for none
  int64_t size = 0;
};

// One pass over the file in chunks; the tail of each chunk is carried over
// so that a marker or header across a chunk border is still seen.
StubScan scan_stub(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) fail(EXIT_INPUT, "cannot open " + in_quotes(path) + ": " + system_error());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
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

// --- output -------------------------------------------------------------

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The temporary file beside the output; removed unless committed, so a
// failed run leaves nothing half-written behind.
class Output {
 public:
  explicit Output(const std::string& final_path) : final_(final_path) {
    fs::path p(final_path);
    fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::string pattern = (dir / ("." + p.filename().string() + ".hullpack-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) fail(EXIT_WRITE, "cannot create a file in " + in_quotes(dir.string()) + ": " + system_error());
    temp_ = name.data();
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      ::close(fd);
      ::unlink(temp_.c_str());
      fail(EXIT_WRITE, "cannot write " + in_quotes(temp_) + ": " + system_error());
    }
  }
  ~Output() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_) ::unlink(temp_.c_str());
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int64_t position() const { return pos_; }

  void write(const void* bytes, size_t n) {
    if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) broken();
    pos_ += static_cast<int64_t>(n);
  }
  void seek(int64_t pos) {
    if (::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) broken();
    pos_ = pos;
  }
  void commit(mode_t mode) {
    if (std::fflush(file_) != 0 || ::fchmod(::fileno(file_), mode) != 0) broken();
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) broken();
    if (std::rename(temp_.c_str(), final_.c_str()) != 0)
      fail(EXIT_WRITE, "cannot move the package to " + in_quotes(final_) + ": " + system_error());
    committed_ = true;
  }

 private:
  [[noreturn]] void broken() { fail(EXIT_WRITE, "cannot write " + in_quotes(final_) + ": " + system_error()); }

  std::string final_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  int64_t pos_ = 0;
  bool committed_ = false;
};

void copy_stub(Output& out, const std::string& path, int64_t size, std::vector<uint8_t>& buf) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) fail(EXIT_INPUT, "cannot open " + in_quotes(path) + ": " + system_error());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
  int64_t left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    size_t got = std::fread(buf.data(), 1, want, f);
    if (got != want) fail(EXIT_INPUT, in_quotes(path) + " changed or could not be read while packaging");
    out.write(buf.data(), got);
    left -= static_cast<int64_t>(got);
  }
}

void write_constants(Output& out, int64_t marker, int32_t count, int32_t size, const std::u16string& display,
                     const std::u16string& exe) {
  uint8_t area[sizeof(BuildConstants) - BUILD_MARKER_SIZE] = {};
  put_le32(area + 0, static_cast<uint32_t>(count));
  put_le32(area + 4, static_cast<uint32_t>(size));
  uint8_t* name = area + 8;
  for (const std::u16string* text : {&display, &exe}) {
    for (size_t i = 0; i < text->size(); ++i) {
      name[2 * i] = static_cast<uint8_t>((*text)[i]);
      name[2 * i + 1] = static_cast<uint8_t>((*text)[i] >> 8);
    }
    name += 2 * NAME_FIELD_UNITS;
  }
  int64_t end = out.position();
  out.seek(marker + BUILD_MARKER_SIZE);
  out.write(area, sizeof area);
  out.seek(end);
}

// Scrambles and hashes the payload as it streams past; the header is
// written as a placeholder first and filled in once the hash is known.
void write_block(Output& out, const Block& b, std::vector<uint8_t>& buf) {
  static const uint8_t filler[BLOCK_ALIGNMENT] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  out.write(filler, static_cast<size_t>(align(out.position()) - out.position()));
  int64_t header_at = out.position();
  uint8_t header[BLOCK_HEADER_SIZE] = {};
  out.write(header, sizeof header);

  uint32_t state = PAYLOAD_SEED;
  uint64_t hash = 0;
  int32_t offset = 0;
  auto feed = [&](uint8_t* bytes, size_t n) {
    if (b.scrambled) scramble_bytes(bytes, static_cast<int32_t>(n), &state);
    hash = payload_hash_add(hash, bytes, static_cast<int32_t>(n), offset);
    offset += static_cast<int32_t>(n);
    out.write(bytes, n);
  };

  for (size_t at = 0; at < b.prefix.size(); at += buf.size()) {
    size_t n = std::min(buf.size(), b.prefix.size() - at);
    std::memcpy(buf.data(), b.prefix.data() + at, n);
    feed(buf.data(), n);
  }
  if (!b.path.empty()) {
    std::FILE* f = std::fopen(b.path.c_str(), "rb");
    if (f == nullptr) fail(EXIT_INPUT, "cannot open " + in_quotes(b.path) + ": " + system_error());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
    int64_t left = b.data_size;
    while (left > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
      size_t got = std::fread(buf.data(), 1, want, f);
      if (got != want) fail(EXIT_INPUT, in_quotes(b.path) + " changed or could not be read while packaging");
      feed(buf.data(), got);
      left -= static_cast<int64_t>(got);
    }
  }

  make_block_header(header, b.type, hash | 1, static_cast<int32_t>(b.payload_size()));
  int64_t end = out.position();
  out.seek(header_at);
  out.write(header, sizeof header);
  out.seek(end);
}

}  // namespace

// --- public -------------------------------------------------------------

std::u16string utf8_to_utf16(const std::string& s, int code) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = next_code_point(s, i);
    if (cp < 0) fail(code, in_quotes(s) + " is not valid UTF-8");
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate cannot be shown
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_latin1(const std::string& s, int code) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = next_code_point(s, i);
    if (cp < 0) fail(code, in_quotes(s) + " is not valid UTF-8");
    if (cp > 0xFF) fail(code, in_quotes(s) + " holds a character beyond U+00FF, which the launcher reads as Latin-1");
    out += static_cast<char>(cp);
  }
  return out;
}

Setting make_setting(const std::string& key, const std::string& value, const std::string& where) {
  const std::string at = where + ": ";
  if (key.empty()) fail(EXIT_SETTINGS, at + "empty settings key");
  if (key.find('=') != std::string::npos) fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds \"=\"");
  if (key.find('\n') != std::string::npos || key.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " holds a line feed or NUL");
  Setting s;
  try {
    s.key = utf8_to_latin1(key, EXIT_SETTINGS);
    s.value = utf8_to_latin1(value, EXIT_SETTINGS);
  } catch (const Failure& f) {
    fail(EXIT_SETTINGS, at + "setting " + in_quotes(key) + ": " + f.what());
  }
  if (s.key.size() > static_cast<size_t>(MAX_SETTINGS_KEY))
    fail(EXIT_SETTINGS, at + "the settings key " + in_quotes(key) + " is " + std::to_string(s.key.size()) +
                            " characters long; the launcher looks up keys of at most " +
                            std::to_string(MAX_SETTINGS_KEY));
  if (value.find('\n') != std::string::npos || value.find('\0') != std::string::npos)
    fail(EXIT_SETTINGS, at + "the value of " + in_quotes(key) + " holds a line feed or NUL");
  return s;
}

Setting parse_setting(const std::string& line, const std::string& where) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) fail(EXIT_SETTINGS, where + ": " + in_quotes(line) + " is not key=value");
  return make_setting(line.substr(0, eq), line.substr(eq + 1), where);
}

std::vector<Setting> read_settings_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(EXIT_INPUT, "cannot open the settings file " + in_quotes(path) + ": " + system_error());
  std::vector<Setting> settings;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    settings.push_back(parse_setting(line, path + ":" + std::to_string(number)));
  }
  if (in.bad()) fail(EXIT_INPUT, "cannot read the settings file " + in_quotes(path));
  return settings;
}

std::string settings_text(const std::vector<Setting>& settings) {
  std::string text = "\n";
  for (const Setting& s : settings) text += s.key + "=" + s.value + "\n";
  text += '\0';
  return text;
}

std::vector<std::string> duplicate_keys(const std::vector<Setting>& settings) {
  std::set<std::string> seen;
  std::vector<std::string> dups;
  for (const Setting& s : settings) {
    if (!seen.insert(s.key).second) dups.push_back(s.key);
  }
  return dups;
}

std::string record_header(const std::u16string& name, int32_t data_length) {
  // N, the name, its NUL and four zero bytes: data_length then sits at
  // offset 10 + 2N where the readers look for it.
  const size_t n = name.size();
  std::string h(14 + 2 * n, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(&h[0]);
  put_le32(p, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    p[4 + 2 * i] = static_cast<uint8_t>(name[i]);
    p[5 + 2 * i] = static_cast<uint8_t>(name[i] >> 8);
  }
  put_le32(p + 10 + 2 * n, static_cast<uint32_t>(data_length));
  return h;
}

std::vector<int64_t> find_marker(const std::string& path) { return scan_stub(path).markers; }

PackResult pack(const PackOptions& o) {
  PackResult result{0, 0, {}};
  for (const std::string& key : duplicate_keys(o.settings))
    result.warnings.push_back("the settings key " + in_quotes(key) +
                              " is given more than once; the launcher reads the first value");

  std::u16string display = display_field(o.display_name, "display name");
  std::string exe_name = o.exe_name.empty() ? fs::path(o.out).filename().string() : o.exe_name;
  if (exe_name.find_first_of("/\\") != std::string::npos)
    fail(EXIT_NAME, "the executable name " + in_quotes(exe_name) + " must be a file name, not a path");
  std::u16string exe = display_field(exe_name, "executable name");

  StubScan stub = scan_stub(o.stub);
  if (stub.markers.empty())
    fail(EXIT_STUB, in_quotes(o.stub) + " holds no build constants marker; is it a launcher stub?");
  if (stub.markers.size() > 1)
    fail(EXIT_STUB, in_quotes(o.stub) + " holds the build constants marker " + std::to_string(stub.markers.size()) +
                        " times; the packager cannot tell which one the launcher reads");
  if (stub.markers[0] + static_cast<int64_t>(sizeof(BuildConstants)) > stub.size)
    fail(EXIT_STUB, in_quotes(o.stub) + " ends inside its build constants");
  if (stub.header >= 0)
    fail(EXIT_STUB, in_quotes(o.stub) + " already carries payload blocks (at offset " + std::to_string(stub.header) +
                        "); package a bare stub");

  std::vector<Block> blocks = plan_blocks(o);
  if (blocks.size() > static_cast<size_t>(MAX_BLOCK_COUNT))
    fail(EXIT_TOO_LARGE, "the package would hold " + std::to_string(blocks.size()) + " blocks; the launcher takes at most " +
                             std::to_string(MAX_BLOCK_COUNT));
  int64_t size = stub.size;
  for (const Block& b : blocks) {
    size = align(size) + BLOCK_HEADER_SIZE + b.payload_size();
    if (size > MAX_FILE_SIZE)
      fail(EXIT_TOO_LARGE, "the package would be larger than 2 GiB, which its 32-bit size fields cannot describe");
  }

  struct stat st {};
  mode_t mode = ::stat(o.stub.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
  std::vector<uint8_t> buf(CHUNK);
  Output out(o.out);
  copy_stub(out, o.stub, stub.size, buf);
  write_constants(out, stub.markers[0], static_cast<int32_t>(blocks.size()), static_cast<int32_t>(size), display, exe);
  for (const Block& b : blocks) write_block(out, b, buf);
  if (out.position() != size) fail(EXIT_WRITE, "internal: wrote " + std::to_string(out.position()) + " bytes, planned " +
                                                  std::to_string(size));
  out.commit(mode);

  result.block_count = static_cast<int32_t>(blocks.size());
  result.file_size = size;
  return result;
}

}  // namespace hullpack
