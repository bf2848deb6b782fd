#include "pe_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "names.h"
#include "failure.h"
#include "utf.h"

namespace hullpack {

namespace {

constexpr uint32_t SUBDIRECTORY = 0x80000000u;
constexpr size_t MAX_RESOURCES = 65535;
constexpr size_t MAX_VERSION_TEXT = 256;  // UTF-16 units of one value


// A path for a message, escaped as --inspect shows names, so that a file
// name cannot drive the terminal; bytes that are not UTF-8 are shown as
// the Latin-1 characters they would be.
std::string quoted_path(const std::string& path) {
  std::u16string u;
  try {
    u = utf8_to_utf16(path, EXIT_INPUT);
  } catch (const Failure&) {
    u.clear();
    for (unsigned char c : path) u.push_back(c);
  }
  return "\"" + printable(u) + "\"";
}

uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v));
  put16(s, static_cast<uint16_t>(v >> 16));
}
void pad_to(std::string& s, size_t alignment) { s.resize((s.size() + alignment - 1) / alignment * alignment, '\0'); }
void put_text(std::string& s, const std::u16string& t) {
  for (char16_t c : t) put16(s, c);
}

bool id_less(const ResourceId& a, const ResourceId& b) {
  if (a.text.empty() != b.text.empty()) return !a.text.empty();  // named entries first
  return a.text.empty() ? a.number < b.number : a.text < b.text;
}
bool id_equal(const ResourceId& a, const ResourceId& b) { return a.text == b.text && a.number == b.number; }

// The order of the section's tree: by type, name and language.
void sort_resources(std::vector<Resource>& resources) {
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (!id_equal(a.type, b.type)) return id_less(a.type, b.type);
    if (!id_equal(a.name, b.name)) return id_less(a.name, b.name);
    return a.language < b.language;
  });
}

bool same_resources(std::vector<Resource> a, std::vector<Resource> b) {
  sort_resources(a);
  sort_resources(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Resource& x, const Resource& y) {
    return id_equal(x.type, y.type) && id_equal(x.name, y.name) && x.language == y.language &&
           x.codepage == y.codepage && x.data == y.data;
  });
}

// --- reading ------------------------------------------------------------

struct TreeReader {
  const std::vector<uint8_t>& image;
  const PeImage& pe;
  int64_t base;  // file offset of the resource directory
  int64_t limit; // end of the section's raw data
  std::vector<Resource>* out;
  std::string* why;
  size_t directories = 0;
};

bool fits(const TreeReader& r, uint32_t offset, uint32_t n) { return r.base + int64_t(offset) + n <= r.limit; }

bool read_id(TreeReader& r, uint32_t name_field, ResourceId* id) {
  if ((name_field & SUBDIRECTORY) == 0) {
    id->number = static_cast<uint16_t>(name_field);
    return true;
  }
  uint32_t at = name_field & ~SUBDIRECTORY;
  if (!fits(r, at, 2)) return false;
  uint16_t n = read_le16(r.image.data() + r.base + at);
  if (n == 0 || !fits(r, at + 2, 2u * n)) return false;
  for (uint16_t i = 0; i < n; ++i) id->text.push_back(read_le16(r.image.data() + r.base + at + 2 + 2 * i));
  return true;
}

bool read_directory(TreeReader& r, uint32_t at, int level, Resource path) {
  const auto bad = [&](const std::string& what) {
    *r.why = what;
    return false;
  };
  // A tree of three levels has far fewer directories than entries; more
  // can only be a loop.
  if (++r.directories > MAX_RESOURCES || !fits(r, at, 16)) return bad("a resource directory lies outside its section");
  const uint8_t* d = r.image.data() + r.base + at;
  uint32_t entries = uint32_t(read_le16(d + 12)) + read_le16(d + 14);
  if (!fits(r, at + 16, 8 * entries)) return bad("a resource directory's entries lie outside its section");
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = d + 16 + 8 * i;
    ResourceId id;
    if (!read_id(r, read_le32(e), &id)) return bad("a resource name lies outside its section");
    uint32_t target = read_le32(e + 4);
    Resource next = path;
    if (level == 0) next.type = id;
    else if (level == 1) next.name = id;
    else next.language = id.number;
    if (level < 2) {
      if ((target & SUBDIRECTORY) == 0) return bad("a resource directory ends before the language level");
      if (!read_directory(r, target & ~SUBDIRECTORY, level + 1, next)) return false;
      continue;
    }
    if ((target & SUBDIRECTORY) != 0 || !fits(r, target, 16)) return bad("a resource data entry is malformed");
    const uint8_t* entry = r.image.data() + r.base + target;
    uint32_t size = read_le32(entry + 4);
    int64_t data = pe_file_offset(r.pe, read_le32(entry), size);
    if (data < 0 || data + size > int64_t(r.image.size())) return bad("a resource's data lies outside the image");
    next.codepage = read_le32(entry + 8);
    next.data.assign(reinterpret_cast<const char*>(r.image.data() + data), size);
    if (r.out->size() >= MAX_RESOURCES) return bad("it holds too many resources");
    r.out->push_back(std::move(next));
  }
  return true;
}

// --- icons --------------------------------------------------------------

// The bytes a bitmap image of an icon needs: its header, palette, colour
// and mask rows.
bool bitmap_fits(const uint8_t* p, uint32_t n, std::string* why) {
  uint32_t header = read_le32(p);
  int32_t width = static_cast<int32_t>(read_le32(p + 4));
  int32_t height = static_cast<int32_t>(read_le32(p + 8)) / 2;  // colour and mask
  uint16_t bits = read_le16(p + 14);
  uint32_t used = read_le32(p + 32);
  if (header < 40 || header > n) return *why = "its header size is " + std::to_string(header), false;
  if (width < 1 || width > 256 || height < 1 || height > 256)
    return *why = "its size is " + std::to_string(width) + "x" + std::to_string(height), false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return *why = "it has " + std::to_string(bits) + " bits per pixel", false;
  const auto row = [&](uint32_t bpp) { return (uint64_t(width) * bpp + 31) / 32 * 4; };
  uint64_t palette = bits <= 8 ? uint64_t(used != 0 ? used : 1u << bits) * 4 : 0;
  uint64_t need = header + palette + (row(bits) + row(1)) * uint64_t(height);
  if (need > n) return *why = "its pixels need " + std::to_string(need) + " bytes, it has " + std::to_string(n), false;
  return true;
}

// A PNG image: the IHDR chunk first, of the size its directory entry gives
// (0 there standing for 256), then chunks that each fit in the image's
// bytes, with image data, up to IEND. Windows reads the size from IHDR,
// so an image the directory misdescribes is shown wrong or not at all.
bool png_fits(const uint8_t* p, uint32_t n, uint32_t width, uint32_t height, std::string* why) {
  if (n < 8 + 12 + 13) return *why = "its header is cut short (" + std::to_string(n) + " bytes)", false;
  if (get_be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
    return *why = "it does not start with a 13-byte IHDR chunk", false;
  const uint32_t w = get_be32(p + 16), h = get_be32(p + 20);
  if (w != width || h != height)
    return *why = "its IHDR says " + std::to_string(w) + "x" + std::to_string(h) + " pixels, its directory entry " +
                  std::to_string(width) + "x" + std::to_string(height),
           false;
  bool data = false;
  for (uint64_t at = 8;;) {
    if (n - at < 12) return *why = "it is cut short after " + std::to_string(at) + " bytes, before its IEND chunk", false;
    const uint64_t length = get_be32(p + at);
    if (length > n - at - 12)
      return *why = "its chunk at " + std::to_string(at) + " of " + std::to_string(length) + " bytes passes its end", false;
    if (std::memcmp(p + at + 4, "IDAT", 4) == 0) data = true;
    if (std::memcmp(p + at + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  if (!data) return *why = "it holds no image data (IDAT)", false;
  return true;
}

// --- version information ------------------------------------------------

// One node of the version tree: its header, key, value and children, each
// child on a 4-byte boundary; the length covers all but trailing padding.
std::string version_node(const std::u16string& key, const std::string& value, uint16_t value_length, uint16_t type,
                         const std::vector<std::string>& children) {
  std::string n;
  put16(n, 0);
  put16(n, value_length);
  put16(n, type);
  put_text(n, key);
  put16(n, 0);
  pad_to(n, 4);
  n += value;
  for (const std::string& c : children) {
    pad_to(n, 4);
    n += c;
  }
  n[0] = static_cast<char>(n.size() & 0xFF);
  n[1] = static_cast<char>(n.size() >> 8);
  return n;
}

std::string text_node(const std::u16string& key, const std::u16string& value) {
  std::string v;
  put_text(v, value);
  put16(v, 0);
  return version_node(key, v, static_cast<uint16_t>(value.size() + 1), 1, {});
}

std::string hex4(char16_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  return buf;
}

std::u16string ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// "1.2.3.4", "2.1" or "3.0.1-beta": one to four numbers, and anything
// after them that starts with another character than a digit or a dot.
bool parse_version(const std::string& text, uint16_t out[4]) {
  size_t i = 0;
  int parts = 0;
  std::fill(out, out + 4, 0);
  while (parts < 4) {
    size_t start = i;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) v = v * 10 + uint32_t(text[i++] - '0');
    if (i == start || v > 65535) return false;
    out[parts++] = static_cast<uint16_t>(v);
    if (i < text.size() && text[i] == '.' && parts < 4) {
      ++i;
      continue;
    }
    break;
  }
  return i == text.size() || (text[i] != '.' && (text[i] < '0' || text[i] > '9'));
}

}  // namespace

const VersionKey VERSION_KEYS[] = {
    {"product", "ProductName"},  {"version", "FileVersion"},  {"company", "CompanyName"},
    {"description", "FileDescription"}, {"copyright", "LegalCopyright"},
};
const size_t VERSION_KEY_COUNT = sizeof VERSION_KEYS / sizeof VERSION_KEYS[0];

bool read_resources(const std::vector<uint8_t>& image, const PeImage& pe, std::vector<Resource>* out, std::string* why) {
  out->clear();
  PeDirectory dir = pe_directory(image.data(), pe, PE_DIRECTORY_RESOURCE);
  if (dir.address == 0 && dir.size == 0) return true;
  int64_t base = pe_file_offset(pe, dir.address, 16);
  if (base < 0) return *why = "its resource directory lies outside its sections", false;
  int64_t limit = 0;
  for (const PeSection& s : pe.sections) {
    if (base >= s.raw_offset && base < int64_t(s.raw_offset) + s.raw_size) limit = int64_t(s.raw_offset) + s.raw_size;
  }
  limit = std::min<int64_t>(limit, int64_t(image.size()));
  TreeReader r{image, pe, base, limit, out, why};
  return read_directory(r, 0, 0, Resource{});
}

namespace {

// The tree of a resource section: types, the names of each type, the
// languages of each name.
struct NameNode {
  ResourceId id;
  std::vector<size_t> items;  // indices into the resources, one per language
};
struct TypeNode {
  ResourceId id;
  std::vector<NameNode> names;
};

std::vector<TypeNode> resource_tree(const std::vector<Resource>& resources) {
  std::vector<TypeNode> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    if (types.empty() || !id_equal(types.back().id, r.type)) types.push_back({r.type, {}});
    auto& names = types.back().names;
    if (names.empty() || !id_equal(names.back().id, r.name)) names.push_back({r.name, {}});
    names.back().items.push_back(i);
  }
  return types;
}

size_t directory_size(size_t entries) { return 16 + 8 * entries; }

// Offsets in the section: the directories level by level, then the names,
// the data entries and the data.
struct SectionLayout {
  std::vector<size_t> type_at, name_at;
  std::map<std::u16string, size_t> text_at;
  std::vector<std::u16string> texts;  // in the order of their offsets
  size_t entries_at = 0;
  std::vector<size_t> data_at;
};

SectionLayout layout_of(const std::vector<TypeNode>& types, const std::vector<Resource>& resources) {
  SectionLayout l;
  size_t at = directory_size(types.size());
  for (const TypeNode& t : types) l.type_at.push_back(at), at += directory_size(t.names.size());
  for (const TypeNode& t : types)
    for (const NameNode& n : t.names) l.name_at.push_back(at), at += directory_size(n.items.size());
  const auto place_text = [&](const ResourceId& id) {
    if (id.text.empty() || !l.text_at.emplace(id.text, at).second) return;
    l.texts.push_back(id.text);
    at += 2 + 2 * id.text.size();
  };
  for (const TypeNode& t : types) {
    place_text(t.id);
    for (const NameNode& n : t.names) place_text(n.id);
  }
  at = (at + 7) / 8 * 8;
  l.entries_at = at;
  at += 16 * resources.size();
  for (const Resource& r : resources) {
    at = (at + 7) / 8 * 8;
    l.data_at.push_back(at);
    at += r.data.size();
  }
  return l;
}

// One directory: its counts of named and numbered entries, then each
// entry's name or number and what it points at.
void put_directory(std::string& s, const SectionLayout& l, const std::vector<const ResourceId*>& ids,
                   const std::function<uint32_t(size_t)>& target) {
  size_t named = 0;
  for (const ResourceId* id : ids) named += id->text.empty() ? 0 : 1;
  put32(s, 0);
  put32(s, 0);
  put32(s, 0);
  put16(s, static_cast<uint16_t>(named));
  put16(s, static_cast<uint16_t>(ids.size() - named));
  for (size_t i = 0; i < ids.size(); ++i) {
    put32(s, ids[i]->text.empty() ? ids[i]->number : static_cast<uint32_t>(SUBDIRECTORY | l.text_at.at(ids[i]->text)));
    put32(s, target(i));
  }
}

void put_directories(std::string& s, const std::vector<TypeNode>& types, const SectionLayout& l,
                     const std::vector<Resource>& resources) {
  std::vector<const ResourceId*> ids;
  for (const TypeNode& t : types) ids.push_back(&t.id);
  put_directory(s, l, ids, [&](size_t i) { return static_cast<uint32_t>(SUBDIRECTORY | l.type_at[i]); });
  size_t name_index = 0;
  for (const TypeNode& t : types) {
    ids.clear();
    for (const NameNode& n : t.names) ids.push_back(&n.id);
    size_t first = name_index;
    put_directory(s, l, ids, [&](size_t i) { return static_cast<uint32_t>(SUBDIRECTORY | l.name_at[first + i]); });
    name_index += t.names.size();
  }
  for (const TypeNode& t : types) {
    for (const NameNode& n : t.names) {
      std::vector<ResourceId> languages;
      for (size_t k : n.items) languages.push_back(ResourceId{resources[k].language, {}});
      ids.clear();
      for (const ResourceId& lang : languages) ids.push_back(&lang);
      put_directory(s, l, ids, [&](size_t i) { return static_cast<uint32_t>(l.entries_at + 16 * n.items[i]); });
    }
  }
}

}  // namespace

std::string resource_section(std::vector<Resource> resources, uint32_t rva) {
  sort_resources(resources);
  const std::vector<TypeNode> types = resource_tree(resources);
  const SectionLayout l = layout_of(types, resources);
  std::string s;
  put_directories(s, types, l, resources);
  for (const std::u16string& text : l.texts) {
    s.resize(l.text_at.at(text), '\0');
    put16(s, static_cast<uint16_t>(text.size()));
    put_text(s, text);
  }
  s.resize(l.entries_at, '\0');
  for (size_t i = 0; i < resources.size(); ++i) {
    put32(s, static_cast<uint32_t>(rva + l.data_at[i]));
    put32(s, static_cast<uint32_t>(resources[i].data.size()));
    put32(s, resources[i].codepage);
    put32(s, 0);
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    s.resize(l.data_at[i], '\0');
    s += resources[i].data;
  }
  return s;
}

std::vector<Resource> icon_resources(const std::string& ico, const std::string& path) {
  const auto bad = [&](const std::string& why) {
    fail(EXIT_RESOURCE, "the icon " + quoted_path(path) + " is not a valid icon file: " + why + "; give a Windows .ico file");
  };
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ico.data());
  const size_t n = ico.size();
  if (n < 6) bad("it is only " + std::to_string(n) + " bytes long");
  if (read_le16(p) != 0 || (read_le16(p + 2) != 1 && read_le16(p + 2) != 2)) bad("it does not start with an icon header");
  if (read_le16(p + 2) == 2) bad("it is a cursor");
  const uint16_t count = read_le16(p + 4);
  if (count == 0) bad("it holds no image");
  const uint64_t table_end = 6 + 16ull * count;
  if (table_end > n) bad("its directory of " + std::to_string(count) + " images is cut short");
  std::vector<Resource> out;
  std::string group;
  put16(group, 0);
  put16(group, 1);
  put16(group, count);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    const uint32_t size = read_le32(e + 8), offset = read_le32(e + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0 || offset < table_end || uint64_t(offset) + size > n)
      bad(which + " lies outside the file (" + std::to_string(size) + " bytes at " + std::to_string(offset) + ")");
    const uint8_t* image = p + offset;
    std::string why;
    const bool png = size >= 8 && std::memcmp(image, "\x89PNG\r\n\x1A\n", 8) == 0;
    if (png && !png_fits(image, size, e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], &why))
      bad(which + " is a PNG image that cannot be shown: " + why);
    if (!png && (size < 40 || !bitmap_fits(image, size, &why)))
      bad(which + " is neither a PNG image nor a bitmap" + (why.empty() ? "" : " (" + why + ")"));
    out.push_back(Resource{ResourceId{RT_ICON_TYPE, {}}, ResourceId{static_cast<uint16_t>(i + 1), {}}, RESOURCE_LANGUAGE,
                           0, ico.substr(offset, size)});
    group.append(reinterpret_cast<const char*>(e), 12);  // size, colours, planes, bits, bytes
    put16(group, static_cast<uint16_t>(i + 1));
  }
  out.push_back(Resource{ResourceId{RT_GROUP_ICON_TYPE, {}}, ResourceId{1, {}}, RESOURCE_LANGUAGE, 0, group});
  return out;
}

namespace {

// Each item checked as Windows shows it; `version` gets the numbers of the
// version item.
std::map<std::string, std::u16string> version_values(const std::vector<std::pair<std::string, std::string>>& items,
                                                     uint16_t version[4]) {
  std::map<std::string, std::u16string> values;
  for (const auto& [key, value] : items) {
    const VersionKey* known = nullptr;
    for (size_t i = 0; i < VERSION_KEY_COUNT; ++i) {
      if (key == VERSION_KEYS[i].key) known = &VERSION_KEYS[i];
    }
    std::string keys;
    for (size_t i = 0; i < VERSION_KEY_COUNT; ++i) keys += std::string(i == 0 ? "" : ", ") + VERSION_KEYS[i].key;
    if (known == nullptr) fail(EXIT_RESOURCE, "--version-info: unknown key \"" + key + "\"; the keys are " + keys);
    if (values.count(key) != 0) fail(EXIT_RESOURCE, "--version-info: " + key + " is given twice; give it once");
    std::u16string text = utf8_to_utf16(value, EXIT_RESOURCE);
    if (text.empty()) fail(EXIT_RESOURCE, "--version-info: " + key + " is empty; give it a value or leave it out");
    // File properties show one line per value; a control character there
    // (a line break, an escape) is shown as a box or breaks the line.
    size_t character = 0;
    for (char16_t c : text) {
      if (c < 0xDC00 || c > 0xDFFF) ++character;
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        fail(EXIT_RESOURCE, "--version-info: " + key + " holds a control character (U+" + hex4(c) + ", character " +
                                std::to_string(character) + "); give it as one line of printable text");
    }
    if (text.size() > MAX_VERSION_TEXT)
      fail(EXIT_RESOURCE, "--version-info: " + key + " is " + std::to_string(text.size()) + " UTF-16 units long; at most " +
                              std::to_string(MAX_VERSION_TEXT) + " are shown: shorten it");
    if (key == "version" && !parse_version(value, version))
      fail(EXIT_RESOURCE, "--version-info: version \"" + value + "\" does not start with one to four numbers of at most "
                          "65535 separated by dots (1.2.3.4, 2.1, 3.0.1-beta)");
    values[key] = text;
  }
  return values;
}

// VS_FIXEDFILEINFO: the version numbers, for a Windows NT application.
std::string fixed_file_info(const uint16_t version[4]) {
  std::string fixed;
  put32(fixed, 0xFEEF04BD);  // signature
  put32(fixed, 0x00010000);  // structure version
  for (int twice = 0; twice < 2; ++twice) {  // file, then product version
    put32(fixed, uint32_t(version[0]) << 16 | version[1]);
    put32(fixed, uint32_t(version[2]) << 16 | version[3]);
  }
  put32(fixed, 0x3F);        // flags mask
  put32(fixed, 0);           // flags
  put32(fixed, 0x00040004);  // Windows NT, 32-bit API
  put32(fixed, 1);           // an application
  put32(fixed, 0);
  put32(fixed, 0);
  put32(fixed, 0);
  return fixed;
}

}  // namespace

Resource version_resource(const std::vector<std::pair<std::string, std::string>>& items, const std::u16string& exe_name) {
  uint16_t version[4] = {0, 0, 0, 0};
  const std::map<std::string, std::u16string> values = version_values(items, version);
  std::vector<std::string> strings;
  for (size_t i = 0; i < VERSION_KEY_COUNT; ++i) {
    auto it = values.find(VERSION_KEYS[i].key);
    if (it == values.end()) continue;
    strings.push_back(text_node(ascii(VERSION_KEYS[i].field), it->second));
    if (it->first == "version") strings.push_back(text_node(u"ProductVersion", it->second));
  }
  strings.push_back(text_node(u"InternalName", exe_name));
  strings.push_back(text_node(u"OriginalFilename", exe_name));

  const std::string fixed = fixed_file_info(version);
  std::string translation;
  put16(translation, RESOURCE_LANGUAGE);
  put16(translation, 1200);  // UTF-16
  std::string table = version_node(u"040904B0", "", 0, 1, strings);
  std::string root = version_node(
      u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), 0,
      {version_node(u"StringFileInfo", "", 0, 1, {table}),
       version_node(u"VarFileInfo", "", 0, 1, {version_node(u"Translation", translation, 4, 0, {})})});
  return Resource{ResourceId{RT_VERSION_TYPE, {}}, ResourceId{1, {}}, RESOURCE_LANGUAGE, 0, root};
}

void check_stub_layout(const std::vector<uint8_t>& image, const PeImage& pe, const std::string& stub_path) {
  std::string why;
  if (!check_pe_layout(image.data(), pe, image.size(), &why))
    fail(EXIT_STUB, "the stub " + quoted_path(stub_path) + " is not an image Windows loads: " + why +
                        "; give a stub from a clean build");
}

void set_resources(std::vector<uint8_t>& image, const std::string& stub_path, const std::string& icon,
                   const std::string& icon_path, const Resource* version, const Resource* manifest) {
  const std::string stub = "the stub " + quoted_path(stub_path);
  PeImage pe;
  std::string why;
  if (!read_pe(image.data(), image.size(), &pe, &why))
    fail(EXIT_STUB, stub + " is not a Windows executable (" + why + "); --icon and --version-info need a Windows stub");
  check_stub_layout(image, pe, stub_path);
  std::vector<Resource> resources;
  if (!read_resources(image, pe, &resources, &why))
    fail(EXIT_STUB, "the resources of " + stub + " cannot be read: " + why + "; give a stub from a clean build");
  std::vector<Resource> added;
  if (!icon_path.empty()) added = icon_resources(icon, icon_path);
  if (version != nullptr) added.push_back(*version);
  if (manifest != nullptr) added.push_back(*manifest);
  // An icon replaces every icon of the stub, and the version its version:
  // a shell shows the first icon group, and a file has one version; the
  // loader reads one manifest, and another language of it would be a
  // second.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   if (!r.type.text.empty()) return false;
                                   uint16_t t = r.type.number;
                                   return (!icon_path.empty() && (t == RT_ICON_TYPE || t == RT_GROUP_ICON_TYPE)) ||
                                          (version != nullptr && t == RT_VERSION_TYPE) ||
                                          (manifest != nullptr && t == RT_MANIFEST_TYPE);
                                 }),
                  resources.end());
  resources.insert(resources.end(), added.begin(), added.end());
  std::string section = resource_section(resources, resource_section_rva(image, pe));
  if (!set_resource_section(image, pe, section, &why))
    fail(EXIT_STUB, stub + " cannot take its resources (the manifest, an icon, version information): " + why);
  // The image must read back as Windows will read it, with exactly these
  // resources; a writer fault is caught here, not by a user's Explorer.
  PeImage written;
  std::vector<Resource> back;
  if (!read_pe(image.data(), image.size(), &written, &why) || !check_pe_layout(image.data(), written, image.size(), &why) ||
      !read_resources(image, written, &back, &why))
    fail(1, "internal error: the image written with resources for " + stub + " does not read back (" + why +
                "); please report it with the stub and icon");
  if (!same_resources(back, resources))
    fail(1, "internal error: the image written for " + stub + " reads back with other resources than were written; "
            "please report it with the stub and icon");
}

}  // namespace hullpack
