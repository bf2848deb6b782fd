// Icons and version information written into the stubs' images, read back
// with the packager's own reader; what Windows' readers make of them is
// checked under Wine by the end-to-end tests.
#include "pe_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "format/build_constants.h"
#include "ico_fixture.h"
#include "failure.h"
#include "listing.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

// The order matters, since tests index it directly: STUBS[0] has no resources, STUBS[1] holds one
// of its own in a section that is not its last. TheStubsAreAsTheTestsNeedThem checks both.
const char* const STUBS[] = {HULL_WIN32_DIR "/hull.exe", HULL_WIN32_DIR "/tiny_stub64.exe"};

// A failed parse is recorded but does not stop the caller, which goes on with whatever the
// returned PeImage holds.
PeImage pe_of(const Bytes& image) {
  PeImage pe;
  std::string why;
  EXPECT_TRUE(read_pe(image.data(), image.size(), &pe, &why)) << why;
  return pe;
}

// Parses the headers again from the bytes given, so after set_resources the section table and the
// resource directory are the rewritten ones.
std::vector<Resource> resources_of(const Bytes& image) {
  std::vector<Resource> out;
  std::string why;
  EXPECT_TRUE(read_resources(image, pe_of(image), &out, &why)) << why;
  return out;
}

// The pointer points into `all`, so callers keep that vector in a named variable while they use
// it. Types and names given as text do not match, and of several languages the first in the vector
// is returned.
const Resource* find(const std::vector<Resource>& all, uint16_t type, uint16_t name) {
  for (const Resource& r : all) {
    if (r.type.text.empty() && r.type.number == type && r.name.text.empty() && r.name.number == name) return &r;
  }
  return nullptr;
}

// The bound is written as a sum because image.size() - BUILD_MARKER_SIZE would wrap around for an
// image shorter than the marker. The offsets come out in ascending order, so comparing two results
// compares both the number and the places of the markers.
std::vector<size_t> markers_in(const Bytes& image) {
  std::vector<size_t> at;
  for (size_t i = 0; i + BUILD_MARKER_SIZE <= image.size(); ++i)
    if (std::memcmp(image.data() + i, BUILD_MARKER, BUILD_MARKER_SIZE) == 0) at.push_back(i);
  return at;
}

// Gives 0 and leaves `what` alone when nothing is thrown. An exception other than Failure passes
// through and fails the test in gtest.
int failure_code(const std::function<void()>& f, std::string* what) {
  try {
    f();
  } catch (const Failure& e) {
    *what = e.what();
    return e.code;
  }
  return 0;
}

// The optional header's SizeOfInitializedData.
uint32_t initialised_data(const Bytes& image, const PeImage& pe) { return read_le32(image.data() + pe.optional_at + 8); }

// 6 + 2 * 16 is 38, padded to 40 for 4-byte alignment; two fields of 4 bytes then lead to 48. The
// high half is the first number and the low half the second, so 2.1 reads as 0x00020001.
uint32_t fixed_version_ms(const Resource& v) {
  // VS_VERSION_INFO: 6 header bytes and its key (16 units) put the fixed
  // information at 40; the file version follows its two first fields.
  return read_le32(reinterpret_cast<const uint8_t*>(v.data.data()) + 48);
}

}  // namespace

// Named entries and several languages, given out of order, come back
// complete from the section written for them.
TEST(Resources, SectionReadsBackAsWritten) {
  Bytes image = read_file(STUBS[0]);
  PeImage pe = pe_of(image);
  // The two entries of type 3 and name 2 differ in language, so their third-level directory needs
  // two entries. The sizes 37 and 3 are not multiples of 8 and so exercise the padding (40 and 8),
  // and the explicit length 3 keeps the leading zero byte in the last item's data.
  std::vector<Resource> given = {
      {{24, {}}, {1, {}}, 0x0409, 0, "<assembly/>"},
      {{3, {}}, {2, {}}, 0x0407, 1252, std::string(37, 'b')},
      {{3, {}}, {2, {}}, 0x0409, 0, std::string(3, 'a')},
      {{0, u"CONFIG"}, {0, u"MAIN"}, 0, 0, "named type and name"},
      {{10, {}}, {0, u"DATA"}, 0, 0, std::string("\0\1\2", 3)},
  };
  // The data entries hold addresses within the image, not offsets in the section, so the section
  // has to be built for the address it will get. The image must not change between this call and
  // set_resource_section.
  std::string section = resource_section(given, resource_section_rva(image, pe));
  std::string why;
  ASSERT_TRUE(set_resource_section(image, pe, section, &why)) << why;
  std::vector<Resource> back = resources_of(image);
  ASSERT_EQ(back.size(), given.size());
  // The section sorts its entries, so they are searched for rather than compared by index. The
  // given items all differ, so with equal counts, finding each one also rules out extra entries.
  for (const Resource& g : given) {
    bool found = false;
    for (const Resource& b : back) {
      found = found || (b.type.number == g.type.number && b.type.text == g.type.text && b.name.number == g.name.number &&
                        b.name.text == g.name.text && b.language == g.language && b.codepage == g.codepage &&
                        b.data == g.data);
    }
    EXPECT_TRUE(found) << g.data;
  }
  // Named entries before numbered ones, as the loader's search expects.
  EXPECT_EQ(back.front().type.text, u"CONFIG");
}

// The first time a section is added behind the last one (the 64-bit
// stub's own resource section lies before its relocations); the second
// time that section is replaced in place. What was not asked for stays:
// the 64-bit stub's own resource, the version when only the icon changes.
TEST(Resources, IconAndVersionGoIntoEitherKindOfStub) {
  for (const char* path : STUBS) {
    // Kept unchanged as the reference for offsets, sizes and contents after both rewrites of
    // `image`.
    const Bytes bare = read_file(path);
    const PeImage before = pe_of(bare);
    const size_t own = resources_of(bare).size();
    Bytes image = bare;
    Resource version = version_resource({{"product", "Kelmora"}, {"version", "2.1.0.7"}}, u"Kelmora.exe");
    set_resources(image, path, sample_icon(), "app.ico", &version);

    PeImage after = pe_of(image);
    ASSERT_EQ(after.sections.size(), before.sections.size() + 1) << path;
    const PeSection& rsrc = after.sections.back();
    EXPECT_EQ(rsrc.name, ".rsrc") << path;
    // The new data starts where the file used to end, so nothing before it has to move.
    EXPECT_EQ(rsrc.raw_offset, bare.size()) << path;
    EXPECT_EQ(rsrc.virtual_address % after.section_alignment, 0u) << path;
    // The image size is the end of the last section rounded up to the section alignment. With an
    // alignment of 0x1000, an end of 0x9234 gives 0xA000, while 0x9000 stays as it is.
    EXPECT_EQ(read_le32(image.data() + after.size_of_image_at()),
              (rsrc.virtual_address + rsrc.virtual_size + after.section_alignment - 1) / after.section_alignment *
                  after.section_alignment)
        << path;
    // For the 64-bit stub this shows that the directory has left the old section, which is still
    // in the image, for the new one.
    PeDirectory dir = pe_directory(image.data(), after, PE_DIRECTORY_RESOURCE);
    EXPECT_EQ(dir.address, rsrc.virtual_address) << path;
    EXPECT_EQ(dir.size, rsrc.virtual_size) << path;
    EXPECT_EQ(image.size(), after.raw_end()) << path;
    // The new section counts as initialised data, in its file size.
    EXPECT_EQ(initialised_data(image, after), initialised_data(bare, before) + rsrc.raw_size) << path;
    // The first 0x400 bytes are left out because the headers there do change: the section count,
    // the image size and the resource directory among them.
    EXPECT_TRUE(std::equal(bare.begin() + 0x400, bare.end(), image.begin() + 0x400)) << path << ": the image moved";
    EXPECT_EQ(markers_in(image), markers_in(bare)) << path;

    std::vector<Resource> first = resources_of(image);
    EXPECT_EQ(first.size(), own + 4) << path;  // two images, their group, the version
    ASSERT_NE(find(first, RT_VERSION_TYPE, 1), nullptr) << path;
    EXPECT_EQ(fixed_version_ms(*find(first, RT_VERSION_TYPE, 1)), 0x00020001u) << path;

    // One image where the first icon had two, so a leftover RT_ICON 2 would show.
    const std::string other = ico_file({{48, bitmap_image(48, 0xFF0000FF)}});
    set_resources(image, path, other, "other.ico", nullptr);
    PeImage again = pe_of(image);
    EXPECT_EQ(again.sections.size(), after.sections.size()) << path << ": the section is reused";
    // Measured against the bare stub, not the first result: if the stub counts 0x2000, the first
    // section 0x1400 and the second 0x2C00, the total must be 0x4C00, not 0x6000.
    EXPECT_EQ(initialised_data(image, again), initialised_data(bare, before) + again.sections.back().raw_size)
        << path << ": the replaced section's size is no longer counted";
    std::vector<Resource> second = resources_of(image);
    // One image, its group and the version kept from the first call.
    ASSERT_EQ(second.size(), own + 3) << path;
    ASSERT_NE(find(second, RT_ICON_TYPE, 1), nullptr);
    EXPECT_EQ(find(second, RT_ICON_TYPE, 1)->data, bitmap_image(48, 0xFF0000FF)) << path;
    EXPECT_EQ(find(second, RT_ICON_TYPE, 2), nullptr) << path << ": the old icon's second image stays";
    ASSERT_NE(find(second, RT_VERSION_TYPE, 1), nullptr) << path << ": the version went with the icon";
    EXPECT_EQ(find(second, RT_VERSION_TYPE, 1)->data, find(first, RT_VERSION_TYPE, 1)->data) << path;
    // The body does not run for STUBS[0], which has no resources. `find` matches numbered ids
    // only, so a stub resource with a text type or name would need another lookup here.
    for (const Resource& r : resources_of(bare)) {
      const Resource* kept = find(second, r.type.number, r.name.number);
      ASSERT_NE(kept, nullptr) << path;
      EXPECT_EQ(kept->data, r.data) << path;
    }
  }
}

// The two ways in: a stub without resources, and one whose resource
// section is not its last, so a new one must be added behind.
TEST(Resources, TheStubsAreAsTheTestsNeedThem) {
  EXPECT_EQ(resources_of(read_file(STUBS[0])).size(), 0u);
  const Bytes tiny = read_file(STUBS[1]);
  std::vector<Resource> own = resources_of(tiny);
  ASSERT_EQ(own.size(), 1u);
  // The text has 20 characters; the length 21 takes in the zero byte that belongs to the data.
  EXPECT_EQ(own[0].data, std::string("kept by the packager\0", 21));
  EXPECT_NE(pe_of(tiny).sections.back().name, ".rsrc");
}

// A stub's own resource directory is read before it is rewritten; damaged
// anywhere in its tables, it is refused or read, never read out of bounds
// (the sanitizer build runs this too).
TEST(Resources, ADamagedDirectoryIsReadWithinItsSection) {
  Bytes image = read_file(STUBS[0]);
  Resource version = version_resource({{"product", "Kelmora"}}, u"Kelmora.exe");
  set_resources(image, "hull.exe", sample_icon(), "app.ico", &version);
  const PeImage pe = pe_of(image);
  const size_t tables = pe.sections.back().raw_offset;
  size_t refused = 0;
  for (size_t at = tables; at < tables + 0x120; ++at) {
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x00)}) {
      Bytes damaged = image;
      damaged[at] = value;
      std::vector<Resource> out;
      std::string why;
      if (!read_resources(damaged, pe, &out, &why)) ++refused;
    }
  }
  EXPECT_GT(refused, 0u);
  // Every entry of the root and of the one directory below it pointing at
  // the same directory: no loop, but 300 x 300 ways down, which the count of
  // directories refuses before it walks them all.
  const auto table = [](uint32_t entries, uint32_t target) {
    std::string t(16, '\0');
    t[14] = char(entries & 0xFF);
    t[15] = char(entries >> 8);
    for (uint32_t i = 0; i < entries; ++i) {
      put_le(t, i + 1, 4);
      put_le(t, 0x80000000u | target, 4);
    }
    return t;
  };
  const uint32_t fan = 300, below = 16 + 8 * fan;
  const std::string fanned = table(fan, below) + table(fan, 2 * below) + std::string(16, '\0');
  Bytes fanned_image = read_file(STUBS[0]);
  PeImage fanned_pe = pe_of(fanned_image);
  std::string why;
  ASSERT_TRUE(set_resource_section(fanned_image, fanned_pe, fanned, &why)) << why;
  std::vector<Resource> out;
  EXPECT_FALSE(read_resources(fanned_image, pe_of(fanned_image), &out, &why)) << "a fan of one directory";
}

TEST(Resources, AStubWithoutRoomForASectionHeaderIsRefused) {
  Bytes image = read_file(STUBS[0]);
  PeImage pe = pe_of(image);
  // A section header is 40 bytes, and a new one has to fit between the end of the table and
  // size_of_headers. Filling that gap with nonzero bytes makes it look occupied.
  const size_t table_end = pe.section_table_at + 40 * pe.sections.size();
  std::fill(image.begin() + table_end, image.begin() + pe.size_of_headers, 0xCC);
  std::string what;
  EXPECT_EQ(failure_code([&] { set_resources(image, "hull.exe", sample_icon(), "app.ico", nullptr); }, &what), EXIT_STUB);
  EXPECT_NE(what.find("no room"), std::string::npos) << what;
}

TEST(Icons, EachImageBecomesAnIconListedInTheGroup) {
  std::vector<Resource> r = icon_resources(sample_icon(), "app.ico");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].data, bitmap_image(16, 0xFFFF0000));
  EXPECT_EQ(r[1].data, bitmap_image(32, 0xFF00FF00));
  const Resource& group = r[2];
  EXPECT_EQ(group.type.number, RT_GROUP_ICON_TYPE);
  // A group entry is 14 bytes, not the 16 of an .ico file: it ends in the icon's 2-byte number
  // where the file has a 4-byte offset.
  ASSERT_EQ(group.data.size(), 6u + 2 * 14);
  const uint8_t* g = reinterpret_cast<const uint8_t*>(group.data.data());
  EXPECT_EQ(read_le16(g + 4), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(g[6 + 14 * i], i == 0 ? 16 : 32);                                  // width
    EXPECT_EQ(read_le32(g + 6 + 14 * i + 8), r[size_t(i)].data.size());           // bytes
    EXPECT_EQ(read_le16(g + 6 + 14 * i + 12), r[size_t(i)].name.number);          // the icon's number
  }
  // A PNG image is taken as it is; its directory entry gives 256 as 0.
  const std::string png = png_image(256, 256);
  EXPECT_EQ(icon_resources(ico_file({{0, png}}), "big.ico")[0].data, png);
  EXPECT_EQ(icon_resources(ico_file({{48, png_image(48, 48)}}), "48.ico")[0].data, png_image(48, 48));
}

TEST(Icons, AMalformedFileIsRefusedNamingIt) {
  const std::string good = sample_icon();
  const auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  const std::string short_bitmap = bitmap_image(16, 0).substr(0, 200);
  const std::string png16 = png_image(16, 16);
  const auto with_chunk_type = [](std::string png, size_t at, const char* type) { return png.replace(at, 4, type); };
  std::string three_bits = bitmap_image(16, 0);
  three_bits[14] = 3;
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "0 bytes long"},
      {"not an icon", "GIF89a" + std::string(40, '\0'), "icon header"},
      {"a cursor", with(2, std::string("\2\0", 2)), "a cursor"},
      {"no image", std::string("\0\0\1\0\0\0", 6), "no image"},
      {"directory cut short", good.substr(0, 20), "cut short"},
      {"image past the end", good.substr(0, good.size() - 1), "outside the file"},
      {"image over the directory", with(18, std::string("\x10\0\0\0", 4)), "outside the file"},
      {"empty image", with(14, std::string(4, '\0')), "outside the file"},
      {"neither PNG nor bitmap", ico_file({{16, std::string(64, 'x')}}), "neither a PNG image nor a bitmap"},
      {"bitmap cut short", ico_file({{16, short_bitmap}}), "its pixels need"},
      {"bitmap without its mask", ico_file({{16, bitmap_image(16, 0).substr(0, bitmap_image(16, 0).size() - 64)}}),
       "its pixels need"},
      {"bitmap of 3 bits", ico_file({{16, three_bits}}), "3 bits per pixel"},
      {"PNG of its signature only", ico_file({{16, png16.substr(0, 8)}}), "PNG image that cannot be shown: its header is cut"},
      {"PNG cut inside IHDR", ico_file({{16, png16.substr(0, 24)}}), "its header is cut short (24 bytes)"},
      {"PNG cut before IEND", ico_file({{16, png16.substr(0, png16.size() - 12)}}), "cut short after 57 bytes, before its IEND"},
      {"PNG cut inside a chunk", ico_file({{16, png16.substr(0, png16.size() - 14)}}), "chunk at 33 of 12 bytes passes its end"},
      {"PNG of 0x7fffffff pixels squared", ico_file({{0, png_image(0x7FFFFFFF, 0x7FFFFFFF)}}),
       "its IHDR says 2147483647x2147483647 pixels, its directory entry 256x256"},
      {"PNG larger than its entry", ico_file({{32, png_image(48, 48)}}), "IHDR says 48x48 pixels, its directory entry 32x32"},
      {"PNG of 256 under an entry of 255", ico_file({{255, png_image(256, 256)}}), "256x256 pixels, its directory entry 255x255"},
      {"PNG without IHDR first", ico_file({{16, with_chunk_type(png16, 12, "IDAT")}}), "does not start with a 13-byte IHDR"},
      {"PNG without image data", ico_file({{16, with_chunk_type(png16, 37, "tEXt")}}), "holds no image data (IDAT)"},
  };
  for (const auto& c : cases) {
    std::string what;
    EXPECT_EQ(failure_code([&] { icon_resources(c.bytes, "dir/My App.ico"); }, &what), EXIT_RESOURCE) << c.name;
    EXPECT_NE(what.find("\"dir/My App.ico\""), std::string::npos) << c.name << ": " << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
  }
}

TEST(VersionInfo, VersionNumbersAreReadFromTheText) {
  const struct {
    const char* text;
    uint32_t ms, ls;
  } cases[] = {
      {"1", 0x00010000, 0},       {"2.1", 0x00020001, 0},         {"1.2.3.4", 0x00010002, 0x00030004},
      {"3.0.1-beta", 0x00030000, 0x00010000}, {"65535.0.0.65535", 0xFFFF0000, 0x0000FFFF}, {"7 (final)", 0x00070000, 0},
  };
  for (const auto& c : cases) {
    Resource v = version_resource({{"version", c.text}}, u"App.exe");
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v.data.data());
    // The signature of the fixed information, which confirms that it starts at 40 before the
    // fields behind it are read.
    EXPECT_EQ(read_le32(p + 40), 0xFEEF04BDu) << c.text;
    EXPECT_EQ(read_le32(p + 48), c.ms) << c.text;
    EXPECT_EQ(read_le32(p + 52), c.ls) << c.text;
    EXPECT_EQ(read_le32(p + 56), c.ms) << c.text << ": the product version";
    // The first field is the length of the whole resource, without padding after it.
    EXPECT_EQ(read_le16(p), v.data.size()) << c.text;
  }
}

TEST(VersionInfo, BadItemsAreRefused) {
  // Positions count characters from 1, not bytes or UTF-16 units: the emoji is one character, so
  // the DEL after it, a space and "x" is the fourth. 65536 is refused because each number has 16
  // bits.
  const struct {
    std::vector<std::pair<std::string, std::string>> items;
    const char* says;
  } cases[] = {
      {{{"vendor", "x"}}, "unknown key \"vendor\"; the keys are product, version, company, description, copyright"},
      {{{"product", "a"}, {"product", "b"}}, "given twice"},
      {{{"company", ""}}, "empty"},
      {{{"description", std::string(257, 'd')}}, "257 UTF-16 units"},
      {{{"product", "\xC3"}}, "not valid UTF-8"},
      {{{"version", "beta"}}, "does not start with one to four numbers"},
      {{{"version", "1.2.3.4.5"}}, "does not start"},
      {{{"version", "65536"}}, "does not start"},
      {{{"version", "1..2"}}, "does not start"},
      {{{"version", "1."}}, "does not start"},
      // A value is one line of text: no line break, tab, escape, DEL or C1 control.
      {{{"product", "Kelmora\nSuite"}}, "product holds a control character (U+000A, character 8)"},
      {{{"company", "\x1b[2JOWNED"}}, "company holds a control character (U+001B, character 1)"},
      {{{"description", "a\tb"}}, "description holds a control character (U+0009"},
      {{{"copyright", "\xF0\x9F\x98\x80 x\x7F"}}, "copyright holds a control character (U+007F, character 4)"},
      {{{"version", "1.0\r"}}, "version holds a control character (U+000D"},
      {{{"product", "next\xC2\x85line"}}, "product holds a control character (U+0085, character 5)"},
  };
  for (const auto& c : cases) {
    std::string what;
    EXPECT_EQ(failure_code([&] { version_resource(c.items, u"App.exe"); }, &what), EXIT_RESOURCE) << c.says;
    EXPECT_NE(what.find(c.says), std::string::npos) << what;
  }
}

// The options as a user meets them.
TEST(ResourceOptions, CommandLine) {
  fs::path dir = make_temp_dir("hullpack_resources");
  write_file(dir / "app.ico", sample_icon());
  write_file(dir / "bad.ico", "not an icon");
  write_file(dir / "fake", fake_stub());
  const std::string stub = q(STUBS[0]);
  // Most of the failing cases write to App.exe, so that its absence can be checked after each run.
  const std::string common = " --out " + q(dir / "App.exe") + " --name App";
  CliResult help = run_hullpack(dir, "--help");
  for (const char* part : {"  --icon FILE.ico ", "  --version-info KEY=VALUE\n", "\n  11 ", "osslsigncode sign"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;

  const struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--stub " + stub + common + " --icon " + q(dir / "bad.ico"), EXIT_RESOURCE, "bad.ico\" is not a valid icon file"},
      {"--stub " + stub + common + " --icon " + q(dir / "none.ico"), EXIT_INPUT, "none.ico"},
      {"--stub " + stub + common + " --icon " + q(dir / "app.ico") + " --icon " + q(dir / "app.ico"), EXIT_USAGE,
       "--icon given twice"},
      {"--stub " + stub + common + " --version-info product", EXIT_USAGE, "--version-info needs KEY=VALUE"},
      {"--stub " + stub + common + " --version-info size=1", EXIT_RESOURCE, "unknown key \"size\""},
      {"--stub " + q(dir / "fake") + common + " --icon " + q(dir / "app.ico"), EXIT_USAGE, "--icon needs a Windows stub"},
      {"--stub " + stub + " --out " + q(dir / "app.ico") + " --name App --icon " + q(dir / "app.ico"), EXIT_USAGE,
       "is the input"},
      {"--inspect " + stub + " --version-info product=x", EXIT_USAGE, "--inspect takes no other options"},
  };
  for (const auto& c : cases) {
    CliResult r = run_hullpack(dir, c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    // A refused run must not leave an executable behind, and a leftover would also spoil this
    // check for the cases after it.
    EXPECT_FALSE(fs::exists(dir / "App.exe")) << c.args;
  }
  // Uses app.ico after the case that named it as --out, so that refusal must have left the icon
  // intact. The company value is quoted for the shell because of its space.
  CliResult ok = run_hullpack(dir, "--stub " + stub + common + " --icon " + q(dir / "app.ico") +
                                       " --version-info 'company=Müller GmbH' --version-info version=1.0");
  EXPECT_EQ(ok.code, EXIT_OK) << ok.err;
  CliResult inspected = run_hullpack(dir, "--inspect " + q(dir / "App.exe"));
  EXPECT_EQ(inspected.code, EXIT_OK) << inspected.out;
  fs::remove_all(dir);
}
