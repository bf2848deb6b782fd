// The packager is checked with the launcher's own readers: whatever they
// find in a package is what the launcher will find at start.
#include "pack.h"
#include "failure.h"
#include "listing.h"
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/memory.h"
#include "format/blocks.h"
#include "format/build_constants.h"
#include "boot_jar.h"
#include "class_file_fixture.h"
#include "format/records.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

// Takes an explicit length, so zero bytes inside a payload are compared too instead of ending the
// string.
std::string bytes_of(const uint8_t* p, int32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The top byte is cast to unsigned before its shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
int32_t le32(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

std::u16string name_field(const uint8_t* p) {
  std::u16string s;
  // A unit ends the name only when both of its bytes are zero: the letter K is stored as 4B 00 and
  // must not stop the loop. A name that fills the whole field has no terminator, hence the bound
  // on i.
  for (int i = 0; i < NAME_FIELD_UNITS && (p[2 * i] | p[2 * i + 1]); ++i) s.push_back(char16_t(p[2 * i] | p[2 * i + 1] << 8));
  return s;
}

// Takes ownership of t: the text is copied first, then freed, so the caller must not use the
// pointer again. Null becomes the text "(null)", which makes a missing setting a readable mismatch
// instead of a crash in the string constructor.
std::u16string take_text(char16_t* t) {
  std::u16string s = t == nullptr ? u"(null)" : std::u16string(t);
  if (t != nullptr) tracked_free(t, __LINE__);
  return s;
}

// Gives each test its own directory and a set of options that packs successfully, covering files,
// an installer, classes, data and settings. Tests change one thing from there, so a different
// result comes from that change. Several expectations are computed from the exact sizes and names
// written here, so changing an input means changing those too.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/hullpack_test_XXXXXX";
    dir = mkdtemp(pattern);
    write_file(dir / "hull.exe", fake_stub());
    write_file(dir / "files/lib/x.dll", "native");
    write_file(dir / "files/a.txt", "alpha");
    write_file(dir / "extra.bin", std::string(100, '\x7f'));
    write_file(dir / "setup.exe", "installer");
    write_file(dir / "classes/demo/Main.class", class_file("demo/Main"));
    // Not a class file: it is carried as a resource and shows up as a b block beside the B block
    // of Main.
    write_file(dir / "classes/demo/logo.png", "png");
    write_file(dir / "z1", "first data");
    write_file(dir / "z2", std::string(16, 'z'));  // ends on a boundary: no filler before V
    options.stub = (dir / "hull.exe").string();
    options.out = (dir / "out/Kelmora.exe").string();
    fs::create_directories(dir / "out");
    // Differs from the output's file name by the umlaut, so a test can tell whether the display
    // name and the executable name were swapped. No executable name is given, so it comes from the
    // output path.
    options.display_name = "Kelmöra";
    options.files_dir = (dir / "files").string();
    // The packaged name is unrelated to the path on disk, and it must be sorted in among the names
    // found under files_dir.
    options.files = {{"docs/extra.bin", (dir / "extra.bin").string()}};
    options.installer = (dir / "setup.exe").string();
    options.classes_dir = (dir / "classes").string();
    options.main_class = "demo.Main";
    // Deliberately not in name order: data blocks must keep the order of this list, while files
    // are sorted.
    options.data = {(dir / "z2").string(), (dir / "z1").string()};
    // The repeated key checks two things at once: the first value, 512, is the one read back, and
    // the repetition yields a warning. The umlauts in app.tag show which encoding the settings
    // were written in.
    options.settings = {make_setting("heap.mb", "512", "t"), make_setting("app.tag", "Grüße", "t"),
                        make_setting("heap.mb", "64", "t")};
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  PackOptions options;
};

TEST_F(PackTest, LauncherReadersFindEverythingInOrder) {
  PackResult result = pack(options);
  // Asserts rather than expects: an additional warning means the fixture is no longer the plain
  // case the rest relies on.
  ASSERT_EQ(result.warnings.size(), 1u);  // heap.mb twice
  Bytes file = read_file(options.out);
  const uint8_t* base = file.data();
  const int32_t size = int32_t(file.size());

  std::string stub = fake_stub();
  // The package starts with the stub, so the marker's offset in the unpacked stub is also its
  // offset in the file. The constants follow the marker directly: block count at 0, file size at
  // 4, display name at 8, then the executable name after a full field of two-byte units.
  const uint8_t* constants = base + stub.find(BUILD_MARKER) + BUILD_MARKER_SIZE;
  EXPECT_EQ(bytes_of(base, 103), stub.substr(0, 103));
  EXPECT_EQ(le32(constants + 4), size);
  EXPECT_EQ(name_field(constants + 8), u"Kelmöra");
  EXPECT_EQ(name_field(constants + 8 + 2 * NAME_FIELD_UNITS), u"Kelmora.exe");

  std::string types;
  std::vector<std::pair<std::u16string, std::string>> records;
  std::vector<std::string> data;
  char16_t* heap = nullptr;
  std::string settings_bytes;
  // Rounded up to a multiple of 16: (403 + 15) / 16 * 16 = 416. From here on the expected position
  // is computed independently of the scanner and compared with what it finds.
  int32_t expected_header = 416;  // first boundary after the 403-byte stub
  int32_t end = int32_t(stub.size());
  // The scan starts at the front of the file and then resumes at the end of the previous payload.
  // Zero means no further block and ends the loop; a negative value means damage and stops the
  // test, since the reads below would use it as an offset.
  for (int32_t pos = scan_blocks(base, 0, size); pos != 0; pos = scan_blocks(base, end, size)) {
    ASSERT_GT(pos, 0) << "damaged block";
    EXPECT_EQ(pos, expected_header);
    // Before the first block this covers offsets 403 to 415. When a payload ends on a boundary the
    // range is empty and nothing is checked.
    for (int32_t i = end; i < pos; ++i) EXPECT_EQ(base[i], 0xFF) << "filler at " << i;
    const uint8_t* header = base + pos;
    char type = block_type(header);
    types += type;
    // A jar carried whole is stored plain, as data are.
    uint8_t* plain = type == 'C' ? nullptr : unscramble_payload(header);
    // Data are compared as they stand in the file. The unscrambled copy is not used for them, only
    // freed below.
    if (type == 'Z') {
      data.push_back(bytes_of(header + BLOCK_HEADER_SIZE, block_length(header)));
    } else if (type == 'V') {
      EXPECT_GT(block_length(header), 0);
      // The null default makes an absent key come back as null, which take_text turns into a
      // visible mismatch. The result outlives this iteration and is freed there, after plain is
      // gone.
      heap = settings_get(reinterpret_cast<char*>(plain), "heap.mb", nullptr);
      // Read as a C string, so the unscrambled settings have to end in a zero.
      settings_bytes = reinterpret_cast<char*>(plain);
    } else {
      PayloadRecord r;
      ASSERT_TRUE(read_record(plain != nullptr ? plain : header + BLOCK_HEADER_SIZE, block_length(header), &r));
      // A record is 14 bytes plus two per name unit plus its data, with nothing left over. For
      // a.txt holding "alpha" that is 14 + 2 * 5 + 5 = 29.
      EXPECT_EQ(14 + 2 * r.name_units + r.data_length, block_length(header));
      // Name and data are copied out here, before plain is freed.
      records.emplace_back(r.name, bytes_of(r.data, r.data_length));
    }
    if (plain != nullptr) tracked_free(plain, __LINE__);
    // The next header is due at the first multiple of 16 at or after this end. The a.txt record
    // ends at 416 + 32 + 29 = 477, so the next block must start at 480.
    end = pos + BLOCK_HEADER_SIZE + block_length(header);
    expected_header = (end + 15) / 16 * 16;
  }
  EXPECT_EQ(end, size) << "the last payload ends the file";
  // Names in byte order ("M" before "l"), then the Java side whole, for
  // the user's cache.
  EXPECT_EQ(types, "FFFJBbZZVC");
  // The count written into the stub's constants and the one returned to the caller must both match
  // the ten blocks actually found.
  EXPECT_EQ(le32(constants), int32_t(types.size()));
  EXPECT_EQ(result.block_count, int32_t(types.size()));
  std::vector<std::pair<std::u16string, std::string>> want;
  // Only blocks holding a record are listed, in file order: data and settings blocks were
  // collected separately above.
  want.insert(want.end(), {
      {u"a.txt", "alpha"},          {u"docs/extra.bin", std::string(100, '\x7f')},
      {u"lib/x.dll", "native"},     {u"setup.exe", "installer"},
      {u"demo/Main.class", class_file("demo/Main")}, {u"demo/logo.png", "png"},
      {u"hull-boot.jar", std::string(reinterpret_cast<const char*>(BOOT_JAR), BOOT_JAR_SIZE)}});
  EXPECT_EQ(records, want);
  EXPECT_EQ(data, (std::vector<std::string>{std::string(16, 'z'), "first data"}));
  EXPECT_EQ(take_text(heap), u"512");  // the first of two
  // Latin-1: a stub that is no Linux launcher reads its settings so.
  EXPECT_NE(settings_bytes.find("\napp.tag=Gr\xFC\xDF" "e\n"), std::string::npos) << settings_bytes;
}

// java.min comes from the classes' highest class file version unless the
// settings give one; a lower one stays, with a warning naming the class.
TEST_F(PackTest, JavaMinFromTheClasses) {
  // Bytes 6 and 7 of a class file hold its major version, high byte first. The Java release is the
  // major version less 44, so 52 is Java 8, 61 is Java 17 and 65 is Java 21.
  const auto with_major = [](std::string bytes, int major) {
    bytes[6] = char(major >> 8), bytes[7] = char(major & 0xFF);
    return bytes;
  };
  // Reads the value back from the package on disk, not from the options, so it shows what was
  // really written. The warnings are joined into one string so that a case can look for a fragment
  // wherever it occurs. Narrowing the value to char is enough for version numbers, which are
  // ASCII.
  const auto java_min = [&](const PackResult& r, std::string* warnings) {
    warnings->clear();
    for (const std::string& w : r.warnings) *warnings += w + "\n";
    for (const ListedSetting& s : list_package(options.out).settings)
      if (s.key == u"java.min") return std::string(s.value.begin(), s.value.end());
    return std::string("(none)");
  };
  struct Case {
    int main_major, util_major;
    std::vector<std::string> settings;
    // The warning is a fragment to look for; an empty one demands that no warning mentions "java"
    // at all.
    std::string java_min, warning;
  } cases[] = {
      {52, 52, {}, "(none)", ""},             // Java 8, the launcher's default
      {52, 65, {}, "21", ""},                 // the highest class decides
      {61, 52, {}, "17", ""},
      {65, 52, {"java.min=11"}, "11", "java.min=11 is below what the classes need: the class \"demo.Main\" (class "
                                      "file version 65) needs Java 21"},
      {65, 52, {"java.min=1.8"}, "1.8", "needs Java 21"},
      {65, 52, {"java.min=22"}, "22", ""},
      {65, 52, {"java.max=17"}, "21", "java.max=17 admits no runtime the classes can run on"},
      {52, 52, {"heap.mb=50%"}, "(none)", "heap.mb=50% is a share of the memory, which Java 10 and later take"},
      {61, 52, {"heap.mb=50%"}, "17", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_major) + " " + std::to_string(c.util_major));
    // Both classes are rewritten for each case, since the directory still holds the previous
    // case's versions.
    write_file(dir / "classes/demo/Main.class", with_major(class_file("demo/Main"), c.main_major));
    write_file(dir / "classes/demo/Util.class", with_major(class_file("demo/Util"), c.util_major));
    PackOptions o = options;
    // The fixture's own heap.mb would otherwise come first and hide the one a case sets.
    o.settings.clear();
    for (const std::string& line : c.settings) o.settings.push_back(parse_setting(line, "t"));
    std::string warnings;
    // Must run before the checks below, because this call is what fills warnings.
    EXPECT_EQ(java_min(pack(o), &warnings), c.java_min);
    if (c.warning.empty()) {
      EXPECT_EQ(warnings.find("java"), std::string::npos) << warnings;
    } else {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
  }
}

TEST_F(PackTest, SameInputGivesSameBytes) {
  pack(options);
  Bytes first = read_file(options.out);
  // Another directory but the same file name: the name goes into the constants, so a different one
  // would rightly change the bytes.
  options.out = (dir / "out/again/Kelmora.exe").string();
  fs::create_directories(dir / "out/again");
  pack(options);
  EXPECT_EQ(read_file(options.out), first);
}

// Class files are read for their headers when the package is planned and
// kept open for the write while descriptors last; past that each is opened
// again. A run with few descriptors gives the same bytes.
TEST_F(PackTest, ClassesPastTheDescriptorLimitGiveTheSameBytes) {
  // Twice as many classes as the 40 descriptors allowed below, so they cannot all be held open
  // until the write.
  for (int i = 0; i < 80; ++i)
    write_file(dir / "classes/demo" / ("C" + std::to_string(i) + ".class"), class_file("demo/C" + std::to_string(i)));
  // Ends in "--out " so that both runs differ only in the path appended to it.
  const std::string args = " --stub " + q(dir / "hull.exe") + " --name App --classes " + q(dir / "classes") +
                           " --main-class demo.Main --out ";
  // A subdirectory lets both outputs be called App.exe, which keeps the executable name in the two
  // packages equal.
  fs::create_directories(dir / "out/few");
  ASSERT_EQ(run_hullpack(dir, args + q(dir / "out/App.exe")).code, EXIT_OK);
  // sh's ulimit sets the hard limit too, so hullpack cannot raise it.
  const std::string few = "sh -c 'ulimit -n 40 && exec \"$0\" \"$@\"' " HULLPACK_PATH + args + q(dir / "out/few/App.exe");
  // After its script, sh -c takes the next word as $0, here the path of hullpack, and the rest as
  // $@. The exec therefore runs hullpack with the same arguments under the lowered limit.
  ASSERT_EQ(std::system(few.c_str()), 0);
  EXPECT_EQ(read_file(dir / "out/few/App.exe"), read_file(dir / "out/App.exe"));
}

// A main that only Java 25's java starts is a warning while java.min admits
// an older runtime, and none once it does not.
TEST_F(PackTest, AnInstanceMainWarnsWhileOlderRuntimesAreAdmitted) {
  ClassShape c;
  c.name = "demo/Main";
  c.main_access = 0x0100;  // an instance's main()
  c.main_descriptor = "()V";
  write_file(dir / "classes/demo/Main.class", class_file(c));
  const auto warnings_of = [&](const std::vector<Setting>& settings) {
    PackOptions o = options;
    o.settings = settings;
    std::string all;
    for (const std::string& w : pack(o).warnings) all += w + "\n";
    return all;
  };
  std::string w = warnings_of({});
  EXPECT_NE(w.find("the main class \"demo.Main\" has an instance main or a main without arguments, which java "
                   "starts from Java 25 on"), std::string::npos) << w;
  w = warnings_of({make_setting("java.min", "17", "t")});
  EXPECT_NE(w.find("from Java 25 on"), std::string::npos) << w;
  w = warnings_of({make_setting("java.min", "25", "t")});
  EXPECT_EQ(w.find("from Java 25 on"), std::string::npos) << w;
}

// Every refusal leaves the previous output untouched and no temporary
// file behind.
TEST_F(PackTest, Refusals) {
  ClassShape shape;
  shape.name = "demo/Main";
  shape.main_method = false;
  const std::string no_main = class_file(shape);
  shape.super_name = "demo/Base";
  const std::string no_main_below_base = class_file(shape);
  shape.name = "demo/Base";
  shape.super_name = "java/lang/Object";
  const std::string no_main_base = class_file(shape);
  // Mains that java starts from 25 on, and two it never starts.
  const auto main_of = [](uint16_t access, const std::string& descriptor, const std::string& super_name) {
    ClassShape c;
    c.name = "demo/Main";
    c.super_name = super_name;
    c.main_access = access;
    c.main_descriptor = descriptor;
    return class_file(c);
  };
  const std::string strings = "([Ljava/lang/String;)V";
  shape.name = "demo/Main";
  shape.super_name = "javafx/application/Application";
  const std::string fx_application = class_file(shape);
  const std::string k97(97, 'k');
  struct Case {
    const char* what;
    std::function<void(PackOptions&)> change;
    int code;
  } cases[] = {
      {"accepted as is", [](PackOptions&) {}, EXIT_OK},
      {"missing stub", [&](PackOptions& o) { o.stub = (dir / "nope.exe").string(); }, EXIT_INPUT},
      {"missing data", [&](PackOptions& o) { o.data.push_back((dir / "nope").string()); }, EXIT_INPUT},
      {"missing classes dir", [&](PackOptions& o) { o.classes_dir = (dir / "nope").string(); }, EXIT_INPUT},
      {"stub without marker", [&](PackOptions& o) { write_file(o.stub, fake_stub(0)); }, EXIT_STUB},
      {"stub with two markers", [&](PackOptions& o) { write_file(o.stub, fake_stub(2)); }, EXIT_STUB},
      {"stub already packaged", [&](PackOptions& o) {
         PackOptions first = o;
         first.out = (dir / "packed.exe").string();
         pack(first);
         o.stub = first.out;
       }, EXIT_STUB},
      {"2 GiB in total", [&](PackOptions& o) {
         fs::path sparse = dir / "sparse.bin";  // no disk space used: refused before anything is read
         write_file(sparse, "");
         fs::resize_file(sparse, INT32_MAX - 100);
         o.data.push_back(sparse.string());
       },
       EXIT_TOO_LARGE},
      {"file name of 160 units fits", [&](PackOptions& o) { o.files.push_back({std::string(160, 'n'), o.stub}); },
       EXIT_OK},
      {"file name of 161 units", [&](PackOptions& o) { o.files.push_back({std::string(161, 'n'), o.stub}); },
       EXIT_NAME},
      {"Z.txt beside z.txt", [&](PackOptions&) {
         write_file(dir / "files/Z.txt", "upper");
         write_file(dir / "files/z.txt", "lower");
       },
       EXIT_NAME},
      {"installer named like a file", [&](PackOptions& o) { o.files.push_back({"SETUP.exe", o.stub}); }, EXIT_NAME},
      {"reserved device name", [&](PackOptions& o) { o.files.push_back({"lib/aux.dll", o.stub}); }, EXIT_NAME},
      {"empty executable name", [](PackOptions& o) { o.exe_name_given = true; }, EXIT_NAME},
      {"executable name CON.exe", [](PackOptions& o) { o.exe_name_given = true, o.exe_name = "CON.exe"; },
       EXIT_NAME},
      {"executable name with a separator", [](PackOptions& o) { o.exe_name_given = true, o.exe_name = "a/b.exe"; },
       EXIT_NAME},
      {"name with ..", [&](PackOptions& o) { o.files.push_back({"a/../../b", o.stub}); }, EXIT_NAME},
      {"absolute name", [&](PackOptions& o) { o.files.push_back({"/etc/b", o.stub}); }, EXIT_NAME},
      {"same file twice", [&](PackOptions& o) { o.files.push_back({"A.TXT", o.stub}); }, EXIT_NAME},
      {"name not UTF-8", [&](PackOptions& o) { o.files.push_back({"\xC3(", o.stub}); }, EXIT_NAME},
      {"display name of 65 units fits", [](PackOptions& o) { o.display_name = std::string(65, 'd'); }, EXIT_OK},
      {"display name of 66 units with a surrogate pair",
       [](PackOptions& o) { o.display_name = std::string(64, 'd') + "\xF0\x9F\x98\x80"; }, EXIT_NAME},
      {"display name of 66 units", [](PackOptions& o) { o.display_name = std::string(66, 'd'); }, EXIT_NAME},
      {"display name empty", [](PackOptions& o) { o.display_name = ""; }, EXIT_NAME},
      {"key of 97 fits", [&](PackOptions& o) { o.settings.push_back(make_setting(k97, "v", "t")); }, EXIT_OK},
      {"key of 98", [&](PackOptions& o) { o.settings.push_back(make_setting(k97 + "k", "v", "t")); }, EXIT_SETTINGS},
      {"empty key", [](PackOptions& o) { o.settings.push_back(parse_setting("=v", "t")); }, EXIT_SETTINGS},
      {"key with =", [](PackOptions& o) { o.settings.push_back(make_setting("a=b", "v", "t")); }, EXIT_SETTINGS},
      {"value with LF", [](PackOptions& o) { o.settings.push_back(make_setting("k", "a\nb", "t")); }, EXIT_SETTINGS},
      {"value beyond Latin-1", [](PackOptions& o) { o.settings.push_back(make_setting("k", "\xE2\x82\xAC", "t")); },
       EXIT_SETTINGS},
      // The launcher's Java side calls public static void main(String[]),
      // its own or a superclass's, as java does.
      {"a main class without main", [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", no_main); },
       EXIT_CLASSES},
      {"main from a superclass in the package", [&](PackOptions&) {
         write_file(dir / "classes/demo/Main.class", no_main_below_base);
         write_file(dir / "classes/demo/Base.class", class_file("demo/Base"));
       },
       EXIT_OK},
      {"a superclass in the package without main either", [&](PackOptions&) {
         write_file(dir / "classes/demo/Main.class", no_main_below_base);
         write_file(dir / "classes/demo/Base.class", no_main_base);
       },
       EXIT_CLASSES},
      // From 25 on java starts instance and no-argument mains too, and a
      // JavaFX application needs none; a private main or one returning a
      // value it never starts.
      {"an instance main(String[])",
       [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", main_of(0x0101, strings, "java/lang/Object")); },
       EXIT_OK},
      {"a package-private static main()",
       [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", main_of(0x0108, "()V", "java/lang/Object")); },
       EXIT_OK},
      {"an instance main() of a superclass", [&](PackOptions&) {
         write_file(dir / "classes/demo/Main.class", no_main_below_base);
         write_file(dir / "classes/demo/Base.class", [&] {
           ClassShape base;
           base.name = "demo/Base";
           base.main_access = 0x0100;
           base.main_descriptor = "()V";
           return class_file(base);
         }());
       },
       EXIT_OK},
      {"a private static main(String[])",
       [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", main_of(0x010A, strings, "java/lang/Object")); },
       EXIT_CLASSES},
      {"a main returning int", [&](PackOptions&) {
         write_file(dir / "classes/demo/Main.class", main_of(0x0109, "([Ljava/lang/String;)I", "java/lang/Object"));
       },
       EXIT_CLASSES},
      {"a main(String) of another parameter",
       [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", main_of(0x0109, "(Ljava/lang/String;)V", "java/lang/Object")); },
       EXIT_CLASSES},
      {"a JavaFX application without main",
       [&](PackOptions&) { write_file(dir / "classes/demo/Main.class", fx_application); }, EXIT_OK},
      {"--jar of a directory without jars", [&](PackOptions& o) {
         fs::create_directories(dir / "nojars");
         o.jars = {(dir / "nojars").string()};
       },
       EXIT_INPUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "hull.exe", fake_stub());
    write_file(dir / "classes/demo/Main.class", class_file("demo/Main"));
    fs::remove(dir / "classes/demo/Base.class");
    write_file(options.out, "old");
    fs::remove(dir / "files/Z.txt");
    fs::remove(dir / "files/z.txt");
    PackOptions o = options;
    int code = EXIT_OK;
    try {
      c.change(o);
      pack(o);
    } catch (const Failure& f) {
      code = f.code;
    }
    EXPECT_EQ(code, c.code);
    if (code != EXIT_OK) {
      EXPECT_EQ(read_file(options.out), Bytes({'o', 'l', 'd'}));
      for (const auto& e : fs::directory_iterator(dir / "out"))
        EXPECT_EQ(e.path().filename().string().find(".hullpack-"), std::string::npos) << e.path();
    }
  }
}

// Gives the record block at `at` a name length that does not fit its
// payload, with fresh checksums, as a hand-made package could.
void break_record(Bytes& image, size_t at) {
  uint8_t* header = image.data() + at;
  const int32_t length = block_length(header);
  uint8_t* payload = header + BLOCK_HEADER_SIZE;
  // The state moves on as bytes are processed, so it has to be set back to the seed before
  // scrambling again. Otherwise the launcher's readers, which start from the seed, would see
  // garbage rather than the intended record.
  uint32_t state = PAYLOAD_SEED;
  unscramble_bytes(payload, length, &state);
  // The first four bytes are the name length, low byte first. Three bytes of 0x7F make it at least
  // 8,355,711 units, far more than the payload of a small test record.
  payload[0] = payload[1] = payload[2] = 0x7F;
  state = PAYLOAD_SEED;
  scramble_bytes(payload, length, &state);
  // The hash covers the payload as stored, so it is taken after scrambling. With it renewed, the
  // damage passes the checksums and reaches the record check. The type is read from the old header
  // before the call replaces it.
  make_block_header(header, block_type(header), payload_hash(payload, length), length);
}

// Overwrites the first units of the record's name at `at`, as a hand-made
// package could; the name must be at least as long.
void rename_record(Bytes& image, size_t at, const std::u16string& start) {
  uint8_t* header = image.data() + at;
  const int32_t length = block_length(header);
  uint8_t* payload = header + BLOCK_HEADER_SIZE;
  uint32_t state = PAYLOAD_SEED;
  unscramble_bytes(payload, length, &state);
  for (size_t i = 0; i < start.size(); ++i) {
    // The name starts after its four-byte length, each unit low byte first. The length stays as it
    // was, so the tail of the old name remains: writing "../" over "a.txt" gives "../xt".
    payload[4 + 2 * i] = uint8_t(start[i]);
    payload[5 + 2 * i] = uint8_t(start[i] >> 8);
  }
  state = PAYLOAD_SEED;
  scramble_bytes(payload, length, &state);
  make_block_header(header, block_type(header), payload_hash(payload, length), length);
}

// Returns 0 when there is no such block or the scan meets damage first. No block can start at 0,
// where the stub is, but callers use the result unchecked, so the type they ask for must be
// present.
size_t first_block_of(const Bytes& image, char type) {
  const int32_t size = int32_t(image.size());
  for (int32_t pos = scan_blocks(image.data(), 0, size); pos > 0;
       pos = scan_blocks(image.data(), pos + BLOCK_HEADER_SIZE + block_length(image.data() + pos), size)) {
    if (block_type(image.data() + pos) == type) return size_t(pos);
  }
  return 0;
}

TEST_F(PackTest, InspectSaysWhatTheLauncherWould) {
  pack(options);
  // Each case damages its own copy of these bytes, so cases do not build on each other.
  const Bytes good = read_file(options.out);
  struct Case {
    const char* what;
    // The early cases break the bytes without renewing any checksum. Those using break_record or
    // rename_record keep the blocks valid, so that only the check of the record's contents can
    // report them.
    std::function<void(Bytes&)> damage;
    int code;
    const char* says;
  } cases[] = {
      {"good", [](Bytes&) {}, EXIT_OK, "ok: the launcher accepts"},
      {"flipped payload byte", [](Bytes& b) { b[416 + 32 + 3] ^= 1; }, EXIT_INSPECT, "problem: 91 "},
      {"truncated", [](Bytes& b) { b.resize(b.size() - 1); }, EXIT_INSPECT, "problem: 90 "},
      {"block lost", [](Bytes& b) { b[416] = 0; }, EXIT_INSPECT, "problem: 92 "},
      {"damaged file record", [](Bytes& b) { break_record(b, first_block_of(b, 'F')); }, EXIT_INSPECT, "problem: 95 "},
      {"file name with a step up", [](Bytes& b) { rename_record(b, first_block_of(b, 'F'), u"../"); }, EXIT_INSPECT,
       "problem: 96 "},
      {"file name with a drive", [](Bytes& b) { rename_record(b, first_block_of(b, 'F'), u"C:\\"); }, EXIT_INSPECT,
       "problem: 96 "},
      // Class records are checked before the VM exists, as file records are.
      {"damaged class record", [](Bytes& b) { break_record(b, first_block_of(b, 'B')); }, EXIT_INSPECT,
       "problem: 95 damaged record: the B block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    write_file(dir / "check.exe", std::string(b.begin(), b.end()));
    std::ostringstream out;
    // Problems are returned as a code and described in the stream, not thrown, so both can be
    // compared.
    EXPECT_EQ(inspect((dir / "check.exe").string(), out), c.code);
    EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
  }
}

// Packaged names reach the terminal with their control characters escaped.
TEST_F(PackTest, InspectEscapesControlCharacters) {
  // A hex escape in a literal takes in every hex digit that follows. It ends here because "[" is
  // not one; text beginning with a letter from a to f would need a split literal.
  options.display_name = "Red\x1b[31mAlert";
  write_file(dir / "classes/title\x1b]0;owned\x07.txt", "t");
  pack(options);
  std::ostringstream out;
  // Such names are accepted in a package; it is only the printed form that changes.
  ASSERT_EQ(inspect(options.out, out), EXIT_OK) << out.str();
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find('\x07'), std::string::npos) << out.str();
  // Finding the escaped form matters as well: output that merely dropped the characters would pass
  // the two checks above.
  EXPECT_NE(out.str().find("Red\\x1B[31mAlert"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("title\\x1B]0;owned\\x07.txt (1 byte)"), std::string::npos) << out.str();
}

// The command line: strict parsing and one exit code per kind of failure.
TEST_F(PackTest, CommandLineExitCodes) {
  // Supplies the package that --inspect is given further down.
  pack(options);
  // A complete, valid command line. Cases beginning with a space are appended to it, so " --stub
  // x" is a second --stub and " --out" lacks its value; the others stand alone.
  const std::string base = "--stub " + q(options.stub) + " --out " + q(dir / "cli.exe") + " --name N";
  struct Case {
    std::string args;
    int code;
  } cases[] = {
      {"", EXIT_USAGE},
      {"--help", EXIT_OK},
      {" --bogus", EXIT_USAGE},
      {" --out", EXIT_USAGE},
      {" --stub x", EXIT_USAGE},
      {" --set =x", EXIT_SETTINGS},
      {" --data " + q(dir / "nope"), EXIT_INPUT},
      {" --set k=v --file a=" + q(options.stub), EXIT_OK},
      {" --files=", EXIT_USAGE},
      {" --exe-name ''", EXIT_NAME},
      {"--stub=" + q(options.stub) + " --out=" + q(dir / "cli.exe") + " --name=--N-- --set=k=--v", EXIT_OK},
  };
  for (const Case& c : cases) {
    // The empty case is tested first and stays empty, giving a run without any arguments.
    std::string args = c.args.empty() || c.args[0] != ' ' ? c.args : base + c.args;
    CliResult r = run_hullpack(dir, args);
    EXPECT_EQ(r.code, c.code) << args;
    if (c.code != EXIT_OK) {
      // Searching backwards from position 0 can only match at the start, so this requires the
      // error line to come first and to repeat the exit code.
      EXPECT_EQ(r.err.rfind("hullpack: error " + std::to_string(c.code) + ": ", 0), 0u) << args;
    }
  }
  EXPECT_EQ(run_hullpack(dir, "--inspect " + q(options.out)).code, EXIT_OK);
  // --inspect takes no packaging flag either, where --eager-jars once went unread.
  CliResult eager = run_hullpack(dir, "--inspect " + q(options.out) + " --eager-jars");
  EXPECT_EQ(eager.code, EXIT_USAGE);
  EXPECT_NE(eager.err.find("--inspect takes no other options than --json"), std::string::npos) << eager.err;
  // Reads the package left by the last case in the table, whose name begins with dashes. It shows
  // that text after "=" is taken as a value and not as another option, so that case must stay the
  // last one that succeeds.
  CliResult named = run_hullpack(dir, "--inspect " + q(dir / "cli.exe"));
  EXPECT_NE(named.out.find("display name     \"--N--\""), std::string::npos) << named.out;
}

}  // namespace
