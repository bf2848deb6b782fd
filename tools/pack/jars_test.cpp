// Jars as input: the class path they make, what of them is packaged, and
// what is refused. Jars are made with the JDK's jar tool, or with libzip
// where a jar tool would not write the entry; packages are read back with
// the launcher's own readers.
#include "jars.h"
#include "splash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <functional>
#include <utility>

#include "base/memory.h"
#include "class_file_fixture.h"
#include "listing.h"
#include "manifest_settings.h"
#include "names.h"
#include "pack.h"
#include "settings.h"
#include "utf.h"
#include "format/blocks.h"
#include "format/records.h"
#include "test_support.h"
#include "zip_writer.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip with exactly these entries, in this order.
void make_zip(const fs::path& path, const Entries& entries) {
  fs::create_directories(path.parent_path());
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A jar made by the JDK's jar tool from `files`, with `manifest` lines.
void make_jar(const fs::path& dir, const fs::path& jar, const Entries& files, const std::string& manifest) {
  const fs::path tree = dir / ("tree-" + jar.filename().string());
  for (const auto& [name, bytes] : files) write_file(tree / name, bytes);
  write_file(dir / "manifest.txt", manifest);
  fs::create_directories(jar.parent_path());
  std::string cmd = std::string(HULL_JAR_TOOL) + " --create --file " + q(jar) + " --manifest " +
                    q(dir / "manifest.txt") + " -C " + q(tree) + " .";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove_all(tree);
}

// The entries of a zip held in memory, in order, their content inflated
// and checked against the CRC-32 their headers give: libzip compares the
// two once a read reaches the entry's end.
Entries zip_entries(const std::string& bytes) {
  Entries out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = src ? zip_open_from_source(src, ZIP_CHECKCONS, &error) : nullptr;
  EXPECT_NE(z, nullptr) << zip_error_strerror(&error);
  zip_error_fini(&error);
  if (z == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, i, 0);
    EXPECT_EQ(zip_fread(f, content.data(), content.size()), static_cast<zip_int64_t>(content.size())) << st.name;
    char past;
    EXPECT_EQ(zip_fread(f, &past, 1), 0) << st.name << ": " << zip_file_strerror(f);
    zip_fclose(f);
    out.emplace_back(st.name, content);
  }
  zip_discard(z);
  return out;
}

// The payload of the package's last block, and the settings.
std::string last_block(const Bytes& file, std::string* settings = nullptr) {
  const int32_t size = int32_t(file.size());
  int32_t last = -1;
  for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
       pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
    last = pos;
    if (settings != nullptr && block_type(file.data() + pos) == 'V') {
      uint8_t* text = unscramble_payload(file.data() + pos);
      *settings = reinterpret_cast<char*>(text);
      tracked_free(text, __LINE__);
    }
  }
  if (last < 0) return "";
  return std::string(reinterpret_cast<const char*>(file.data()) + last + BLOCK_HEADER_SIZE,
                     size_t(block_length(file.data() + last)));
}

int failure_code(const std::function<void()>& f, std::string* what) {
  try {
    f();
  } catch (const Failure& e) {
    *what = e.what();
    return e.code;
  }
  return EXIT_OK;
}

struct Record {
  char type;
  std::string name;
  std::string bytes;
};

class JarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_jars");
    write_file(dir / "hull.exe", fake_stub());
    fs::create_directories(dir / "out");
    options.stub = (dir / "hull.exe").string();
    options.out = (dir / "out/App.exe").string();
    options.display_name = "App";
    // These tests read the jars' entries as records; the default for an
    // application of jars alone, each jar whole, has its own.
    options.eager_jars = true;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The class and resource records, in block order, and the main class.
  std::vector<Record> records(std::string* main_class = nullptr) {
    Bytes file = read_file(options.out);
    const int32_t size = int32_t(file.size());
    std::vector<Record> out;
    for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
         pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
      const uint8_t* header = file.data() + pos;
      const char type = block_type(header);
      uint8_t* plain = unscramble_payload(header);
      if (type == 'V' && main_class != nullptr) {
        char16_t* v = settings_get(reinterpret_cast<char*>(plain), "main.class", nullptr);
        *main_class = v == nullptr ? "(none)" : utf16_to_utf8(v);
        if (v != nullptr) tracked_free(v, __LINE__);
      } else if (type == 'B' || type == 'b') {
        PayloadRecord r;
        EXPECT_TRUE(read_record(plain, block_length(header), &r));
        out.push_back(Record{type, utf16_to_utf8(std::u16string(r.name, r.name_units)),
                             std::string(reinterpret_cast<const char*>(r.data), r.data_length)});
      }
      tracked_free(plain, __LINE__);
    }
    return out;
  }

  // A setting of the package written, or "(none)".
  std::string setting(const char* key) {
    Bytes file = read_file(options.out);
    const int32_t size = int32_t(file.size());
    std::string value = "(none)";
    for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
         pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
      if (block_type(file.data() + pos) != 'V') continue;
      uint8_t* plain = unscramble_payload(file.data() + pos);
      char16_t* v = settings_get(reinterpret_cast<char*>(plain), key, nullptr);
      if (v != nullptr) value = utf16_to_utf8(v);
      tracked_free(v, __LINE__);
      tracked_free(plain, __LINE__);
    }
    return value;
  }

  static std::string listing(const std::vector<Record>& rs) {
    std::string s;
    for (const Record& r : rs) s += std::string(1, r.type) + " " + r.name + "\n";
    return s;
  }

  fs::path dir;
  PackOptions options;
};

TEST(ManifestTest, MainSectionAsTheJdkReadsIt) {
  Manifest m = parse_manifest(
      "Manifest-Version: 1.0\r\n"
      "main-class:  app.Main \r\n"
      "Class-Path: lib/a.jar  lib/b\r\n"
      " .jar my%20dir/c.jar\r\n"
      "MULTI-RELEASE: True\r\n"
      "\r\n"
      "Name: x/\r\n"
      "Main-Class: not.This\r\n");
  EXPECT_EQ(m.main_class, "app.Main");
  EXPECT_EQ(m.class_path, (std::vector<std::string>{"lib/a.jar", "lib/b.jar", "my%20dir/c.jar"}));
  EXPECT_TRUE(m.multi_release);
  EXPECT_FALSE(parse_manifest("Multi-Release: false\n").multi_release);

  for (const char* name : {"META-INF/APP.SF", "META-INF/app.rsa", "META-INF/K.DSA", "META-INF/K.EC", "META-INF/SIG-X"})
    EXPECT_TRUE(signature_file(name)) << name;
  for (const char* name : {"META-INF/MANIFEST.MF", "META-INF/sub/K.SF", "APP.SF", "META-INF/services/x.RSA.txt"})
    EXPECT_FALSE(signature_file(name)) << name;
}

// What java -jar reads for the VM: the attributes' values as written,
// names in any case, over continuation lines; an empty Enable-Native-Access
// is there, an absent one is not.
TEST(ManifestTest, AttributesForTheVm) {
  Manifest m = parse_manifest(
      "Main-Class: app.Main\r\n"
      "add-opens: java.base/java.lang java.base/ja\r\n"
      " va.util\r\n"
      "ADD-EXPORTS: java.base/jdk.internal.misc\r\n"
      "Launcher-Agent-Class: app.Agent\r\n"
      "Enable-Native-Access: ALL-UNNAMED\r\n");
  EXPECT_EQ(m.add_opens, "java.base/java.lang java.base/java.util");
  EXPECT_EQ(m.add_exports, "java.base/jdk.internal.misc");
  EXPECT_EQ(m.launcher_agent, "app.Agent");
  EXPECT_TRUE(m.has_native_access);
  EXPECT_EQ(m.native_access, "ALL-UNNAMED");
  EXPECT_TRUE(parse_manifest("Enable-Native-Access:\n").has_native_access);
  EXPECT_FALSE(parse_manifest("Main-Class: a.B\n").has_native_access);
}

// An Add-Opens or Add-Exports value split as java splits it, each element
// that java would pass over left out with a warning.
TEST(ManifestTest, ModulePairsAsJavaSplitsTheValue) {
  const struct {
    const char* value;
    std::vector<std::string> pairs;
    size_t warnings;
  } cases[] = {
      {"java.base/java.lang", {"java.base/java.lang"}, 0},
      {"  java.base/java.lang   java.desktop/sun.awt ", {"java.base/java.lang", "java.desktop/sun.awt"}, 0},
      // java's split drops the empty names at the end.
      {"java.base/java.lang/", {"java.base/java.lang"}, 0},
      {"java.base", {}, 1},
      {"java.base/a/b /java.lang java.base/", {}, 3},
      // Nothing that would change the pair's meaning.
      {"java.base/java.lang=x a,b/c", {}, 2},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(module_pairs(c.value, "Add-Opens", "app.jar", &warnings), c.pairs) << c.value;
    EXPECT_EQ(warnings.size(), c.warnings) << c.value;
    for (const std::string& w : warnings) EXPECT_NE(w.find("Add-Opens of \"app.jar\""), std::string::npos) << w;
  }
}

// The jar tool's jars: the main class from the first jar's manifest, its
// Class-Path followed relative to the jar or by an absolute path (a cycle
// back, a missing jar, a URL java ignores),
// and a class ordered after its supertype from another jar.
TEST_F(JarsTest, ApplicationOfJarsWithClassPath) {
  make_jar(dir, dir / "app/app.jar",
           {{"app/Main.class", class_file("app/Main", "dep/Base")}},
           "Main-Class: app.Main\nClass-Path: lib/dep.jar lib/gone.jar " + (dir / "app/my%20lib/other.jar").string() +
               " http://example.invalid/x.jar\n");
  make_jar(dir, dir / "app/lib/dep.jar", {{"dep/Base.class", class_file("dep/Base")}},
           "Class-Path: ../app.jar\n");
  make_jar(dir, dir / "app/my lib/other.jar", {{"other/conf/o.properties", "x=1\n"}}, "Created-By: test\n");
  options.jars = {(dir / "app/app.jar").string()};
  PackResult result = pack(options);
  std::string main_class;
  // app.jar's Main, dep.jar's Base, other.jar's resource; the classes
  // swap places so that Base comes first.
  EXPECT_EQ(listing(records(&main_class)),
            "B dep/Base.class\n"
            "B app/Main.class\n"
            "b other/conf/o.properties\n");
  EXPECT_EQ(main_class, "app.Main");
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_NE(result.warnings[0].find("lib/gone.jar"), std::string::npos) << result.warnings[0];
  EXPECT_NE(result.warnings[1].find("http://example.invalid/x.jar"), std::string::npos) << result.warnings[1];

  // --main-class wins over the manifest.
  fs::remove(options.out);
  make_jar(dir, dir / "app/lib/dep.jar", {{"dep/Base.class", class_file("dep/Base")}, {"dep/M.class", class_file("dep/M")}},
           "Main-Class: dep.M\n");
  options.main_class = "dep.M";
  pack(options);
  records(&main_class);
  EXPECT_EQ(main_class, "dep.M");
}

// A Class-Path that names a directory ("./" and "." among them): jars that
// travel whole put their manifests before the VM, which, asked for a
// start-up archive with a directory on its class path, ends the run. Such
// a package gets none, unless its settings say otherwise; jars defined
// from their blocks show the VM no manifest.
TEST_F(JarsTest, AClassPathDirectoryTurnsTheStartUpArchiveOff) {
  make_jar(dir, dir / "app/lib/dep.jar", {{"dep/D.class", class_file("dep/D")}}, "Created-By: test\n");
  fs::create_directories(dir / "app/conf");
  const struct {
    const char* class_path;
    bool whole;
    const char* set;      // a setting of the user's, or ""
    const char* archive;  // startup.archive as written
  } cases[] = {
      {"./", true, "", "off"},           {".", true, "", "off"},
      {"conf", true, "", "off"},         {"missing/", true, "", "off"},
      {"lib/dep.jar", true, "", "(none)"}, {"./", true, "startup.archive=dynamic", "dynamic"},
      {"./", false, "", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.class_path) + (c.whole ? " whole " : " eager ") + c.set);
    make_jar(dir, dir / "app/app.jar", {{"app/Main.class", class_file("app/Main")}},
             "Main-Class: app.Main\nClass-Path: " + std::string(c.class_path) + "\n");
    PackOptions o = options;
    o.jars = {(dir / "app/app.jar").string()};
    o.eager_jars = !c.whole;
    if (*c.set) o.settings.push_back(parse_setting(c.set, "t"));
    fs::remove(o.out);
    PackResult result = pack(o);
    EXPECT_EQ(setting("startup.archive"), c.archive);
    bool said = false;
    for (const std::string& w : result.warnings) said = said || w.find("start-up archives are off") != std::string::npos;
    EXPECT_EQ(said, std::string(c.archive) == "off");
  }
}

// java -cp's rule: the first class of a name wins, --classes before every
// jar; resources of one name all stay, in class path order, so a service
// file of two jars names both providers. A directory gives its jars in
// name order, each jar once.
TEST_F(JarsTest, ClassPathOrderDecidesDuplicates) {
  const std::string from_a = class_file("dup/D", "java/lang/Thread");
  const std::string from_b = class_file("dup/D", "java/lang/Object");
  make_zip(dir / "jars/b.jar", {{"META-INF/services/svc.S", "b.Provider\n"}, {"dup/D.class", from_b},
                                {"b/B.class", class_file("b/B")}});
  make_zip(dir / "jars/a.jar", {{"dup/", ""}, {"dup/D.class", from_a}, {"META-INF/services/svc.S", "a.Provider\n"}});
  write_file(dir / "jars/notes.txt", "not a jar");
  options.jars = {(dir / "jars").string(), (dir / "jars/b.jar").string()};
  options.main_class = "dup.D";
  pack(options);
  std::vector<Record> rs = records();
  EXPECT_EQ(listing(rs),
            "B dup/D.class\n"
            "b META-INF/services/svc.S\n"
            "b META-INF/services/svc.S\n"
            "B b/B.class\n");
  EXPECT_EQ(rs[0].bytes, from_a);
  EXPECT_EQ(rs[1].bytes, "a.Provider\n");
  EXPECT_EQ(rs[2].bytes, "b.Provider\n");

  fs::remove(options.out);
  const std::string mine = class_file("dup/D", "java/util/ArrayList");
  write_file(dir / "classes/dup/D.class", mine);
  options.classes_dir = (dir / "classes").string();
  pack(options);
  rs = records();
  ASSERT_EQ(rs.size(), 4u);
  EXPECT_EQ(rs[0].bytes, mine);
}

// A signed jar's signature files and every manifest stay out; a file that
// only looks like one, below META-INF's own level, stays in.
TEST_F(JarsTest, SignatureFilesAndManifestLeftOut) {
  make_zip(dir / "signed.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: s.Main\r\n\r\n"
                                                         "Name: s/Main.class\r\nSHA-256-Digest: AAAA\r\n"},
                                {"META-INF/SIGNER.SF", "Signature-Version: 1.0\r\n"},
                                {"META-INF/SIGNER.RSA", "\x30\x82"},
                                {"META-INF/OTHER.EC", "\x30"},
                                {"META-INF/sub/kept.SF", "kept"},
                                {"s/Main.class", class_file("s/Main")}});
  options.jars = {(dir / "signed.jar").string()};
  pack(options);
  std::string main_class;
  EXPECT_EQ(listing(records(&main_class)), "b META-INF/sub/kept.SF\nB s/Main.class\n");
  EXPECT_EQ(main_class, "s.Main");
}

TEST_F(JarsTest, Refusals) {
  const std::string main = class_file("m/Main");
  make_zip(dir / "mr.jar", {{"META-INF/MANIFEST.MF", "Multi-Release: true\nMain-Class: m.Main\n"}, {"m/Main.class", main},
                            {"META-INF/versions/11/m/Main.class", main}});
  make_zip(dir / "climbs.jar", {{"m/Main.class", main}, {"../evil.txt", "x"}});
  make_zip(dir / "absolute.jar", {{"/etc/evil.txt", "x"}});
  make_zip(dir / "nomain.jar", {{"m/Main.class", main}});
  write_file(dir / "text.jar", "PK\3\4 not really a zip");
  // A jar whose stored bytes were changed after it was written: only the
  // entry's checksum tells.
  make_zip(dir / "crc.jar", {{"m/Main.class", main}, {"r.txt", std::string(200, 'r')}});
  {
    std::string bytes = read_text(dir / "crc.jar");
    size_t at = bytes.find("r.txt");  // the local header's name, before the data
    bytes[at + 5 + 4] ^= 0x01;  // inside the deflated data that follows the local header's name
    write_file(dir / "crc.jar", bytes);
  }
  const struct {
    const char* jar;
    int code;
    const char* says;
  } cases[] = {
      {"mr.jar", EXIT_CLASSES, "multi-release"},
      {"climbs.jar", EXIT_INPUT, "\"../evil.txt\""},
      {"absolute.jar", EXIT_INPUT, "\"/etc/evil.txt\""},
      {"text.jar", EXIT_INPUT, "text.jar"},
      {"crc.jar", EXIT_INPUT, "crc.jar"},
      {"missing.jar", EXIT_INPUT, "cannot find the jar"},
      {"nomain.jar", EXIT_CLASSES, "no main class"},
  };
  for (const auto& c : cases) {
    options.jars = {(dir / c.jar).string()};
    std::string what;
    EXPECT_EQ(failure_code([&] { pack(options); }, &what), c.code) << c.jar << ": " << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << c.jar << ": " << what;
    if (c.code != EXIT_CLASSES || std::string(c.jar) == "mr.jar") {
      EXPECT_NE(what.find(c.jar), std::string::npos) << what;
    }
    EXPECT_FALSE(fs::exists(options.out)) << c.jar;
  }

  // Multi-Release: true with no versioned entry but a module descriptor is
  // an ordinary jar on a class path; the descriptors are resources.
  ClassShape descriptor;
  descriptor.name = "module-info";
  descriptor.super_name = "";
  descriptor.access = 0x8000;
  make_zip(dir / "plain-mr.jar", {{"META-INF/MANIFEST.MF", "Multi-Release: true\nMain-Class: m.Main\n"},
                                  {"module-info.class", class_file(descriptor)},
                                  {"META-INF/versions/9/module-info.class", class_file(descriptor)},
                                  {"m/Main.class", main}});
  options.jars = {(dir / "plain-mr.jar").string()};
  pack(options);
  EXPECT_EQ(listing(records()), "b module-info.class\nb META-INF/versions/9/module-info.class\nB m/Main.class\n");
}

TEST_F(JarsTest, CommandLine) {
  make_zip(dir / "a.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\n"}, {"m/Main.class", class_file("m/Main")}});
  CliResult ok = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(options.out) + " --name App --jar " +
                                       q(dir / "a.jar") + " --jar=" + q(dir / "a.jar") + " --eager-jars");
  EXPECT_EQ(ok.code, EXIT_OK) << ok.err;
  EXPECT_EQ(listing(records()), "B m/Main.class\n");
  CliResult damaged = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(dir / "out/B.exe") +
                                            " --name App --jar " + q(dir / "hull.exe"));
  EXPECT_EQ(damaged.code, EXIT_INPUT) << damaged.err;
  EXPECT_NE(damaged.err.find("hull.exe"), std::string::npos) << damaged.err;
  EXPECT_EQ(run_hullpack(dir, "--inspect " + q(options.out) + " --jar " + q(dir / "a.jar")).code, EXIT_USAGE);
}

// The C blocks of a package in order: each name and the record's bytes.
std::vector<std::pair<std::string, std::string>> carried(const Bytes& file) {
  std::vector<std::pair<std::string, std::string>> out;
  const int32_t size = int32_t(file.size());
  for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
       pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
    if (block_type(file.data() + pos) != 'C') continue;
    PayloadRecord r;
    EXPECT_TRUE(read_record(file.data() + pos + BLOCK_HEADER_SIZE, block_length(file.data() + pos), &r));
    out.emplace_back(utf16_to_utf8(r.name), std::string(reinterpret_cast<const char*>(r.data), size_t(r.data_length)));
  }
  return out;
}

// By default the jars of an application travel whole, each a C block
// holding its bytes as they are (a multi-release jar, service files and
// manifests untouched), in class path order, the Java side last; the class
// path names them in the cache entry, whose name is a hash of them all.
TEST_F(JarsTest, JarsAloneTravelWholeInClassPathOrder) {
  options.eager_jars = false;
  make_zip(dir / "a.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\nClass-Path: lib/b.jar other/b.jar\n"},
                           {"m/Main.class", class_file("m/Main")},
                           {"META-INF/services/s.S", "m.One\n"},
                           {"r.txt", "first"}});
  fs::create_directories(dir / "lib");
  fs::create_directories(dir / "other");
  make_zip(dir / "lib/b.jar", {{"META-INF/MANIFEST.MF", "Multi-Release: true\n"},
                               {"m/Main.class", class_file("m/Main", "java/util/zip/Adler32")},
                               {"META-INF/versions/11/m/V.class", class_file("m/V")},
                               {"META-INF/services/s.S", "n.Two\n"}});
  make_zip(dir / "other/b.jar", {{"r.txt", "third"}});
  options.jars = {(dir / "a.jar").string()};
  pack(options);
  EXPECT_EQ(listing(records()), "");  // no class or resource records
  Bytes file = read_file(options.out);
  const auto files = carried(file);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], std::make_pair(std::string("a.jar"), read_text(dir / "a.jar")));
  EXPECT_EQ(files[1], std::make_pair(std::string("b.jar"), read_text(dir / "lib/b.jar")));
  // Two jars of one file name: the second is renamed in the entry.
  EXPECT_EQ(files[2], std::make_pair(std::string("b-2.jar"), read_text(dir / "other/b.jar")));
  EXPECT_EQ(files[3].first, "hull-boot.jar");
  // The Java side's jar is hullpack's own writing: libzip inflates each
  // entry and checks the CRC-32 the writer gave it.
  bool has_loader = false;
  for (const auto& [name, bytes] : zip_entries(files[3].second)) has_loader |= name == "hull/boot/Loader.class";
  EXPECT_TRUE(has_loader);
  std::string settings;
  last_block(file, &settings);
  char16_t* class_path = settings_get(settings.c_str(), "class.path", nullptr);
  char16_t* entry = settings_get(settings.c_str(), "jars.entry", nullptr);
  ASSERT_NE(class_path, nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(utf16_to_utf8(class_path), "%JARDIR%\\a.jar;%JARDIR%\\b.jar;%JARDIR%\\b-2.jar;%JARDIR%\\hull-boot.jar");
  const std::string first_entry = utf16_to_utf8(entry);
  EXPECT_EQ(first_entry.size(), 39u);
  EXPECT_EQ(first_entry.rfind("sha256-", 0), 0u);
  tracked_free(class_path, __LINE__);
  tracked_free(entry, __LINE__);
  const int32_t size = int32_t(file.size());
  for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
       pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size))
    EXPECT_NE(block_type(file.data() + pos), 'F') << "no Java side to extract";

  // Another byte in one jar, another entry.
  make_zip(dir / "other/b.jar", {{"r.txt", "Third"}});
  pack(options);
  last_block(read_file(options.out), &settings);
  entry = settings_get(settings.c_str(), "jars.entry", nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(utf16_to_utf8(entry), first_entry);
  tracked_free(entry, __LINE__);

  // A main class that none of the jars holds is refused here too, and so
  // is an entry name of the user's.
  std::string what;
  options.settings = {Setting{"jars.entry", "sha256-00000000000000000000000000000000"}};
  EXPECT_EQ(failure_code([&] { pack(options); }, &what), EXIT_SETTINGS);
  EXPECT_NE(what.find("jars.entry"), std::string::npos) << what;
  options.settings.clear();
  options.main_class = "x.Missing";
  EXPECT_EQ(failure_code([&] { pack(options); }, &what), EXIT_CLASSES);
  EXPECT_NE(what.find("x.Missing"), std::string::npos) << what;
}

// One MiB of zeros deflated with a full flush stands alone, so `mib` copies
// of it and an empty last block are a stream of that many MiB of zeros:
// a bomb made in an instant, small on disk.
std::string deflated_zeros(uint32_t mib, uint32_t* crc) {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string piece, end;
  char buf[1 << 16];
  for (int flush : {Z_FULL_FLUSH, Z_FINISH}) {
    z.next_in = flush == Z_FULL_FLUSH ? reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data())) : nullptr;
    z.avail_in = flush == Z_FULL_FLUSH ? uInt(zeros.size()) : 0;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      (flush == Z_FULL_FLUSH ? piece : end).append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
  uLong all = one;
  std::string out = piece;
  for (uint32_t i = 1; i < mib; ++i) all = crc32_combine(all, one, 1 << 20), out += piece;
  *crc = uint32_t(all);
  return out + end;
}

// A jar of a main class and `count` entries of `mib` MiB of zeros each.
void make_bomb(const fs::path& path, int count, uint32_t mib) {
  Zip zip;
  const std::string main = class_file("m/Main");
  zip_add(zip, "META-INF/MANIFEST.MF", reinterpret_cast<const uint8_t*>("Main-Class: m.Main\n"), 19);
  zip_add(zip, "m/Main.class", reinterpret_cast<const uint8_t*>(main.data()), uint32_t(main.size()));
  uint32_t crc = 0;
  const std::string zeros = deflated_zeros(mib, &crc);
  for (int i = 0; i < count; ++i) {
    zip.bytes += zip_entry_header(zip.index, "zeros/" + std::to_string(i), 8, crc, uint32_t(zeros.size()), mib << 20);
    zip.bytes += zeros;
  }
  write_file(path, zip_finish(zip));
}

// Entries of 320 MiB in all, from a jar of a few hundred KiB, packaged in
// a small part of that: their deflated bytes as the package's jar, or
// inflated a piece at a time into class and resource records.
TEST_F(JarsTest, ABombTakesNoMoreMemoryThanAnyJar) {
  make_bomb(dir / "bomb.jar", 2, 160);
  ASSERT_LT(fs::file_size(dir / "bomb.jar"), 1u << 20);
  const struct {
    const char* how;
    uintmax_t at_least, at_most;  // the package's size
  } cases[] = {{"", 0, 1u << 20}, {"--eager-jars", 320u << 20, 321u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    CliResult r = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(options.out) + " --name App --jar " +
                                        q(dir / "bomb.jar") + " " + c.how);
    EXPECT_EQ(r.code, EXIT_OK) << r.err;
    struct rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 100 << 10) << "KiB at most, of 320 MiB inflated";
    EXPECT_GE(fs::file_size(options.out), c.at_least);
    EXPECT_LT(fs::file_size(options.out), c.at_most);
    EXPECT_EQ(run_hullpack(dir, "--inspect " + q(options.out)).code, EXIT_OK);
    fs::remove(options.out);
  }
}

// A chain of jars each naming the next, or one naming thousands, is walked
// without recursion and refused past its limits, naming where it starts.
TEST_F(JarsTest, ClassPathChainsAreBounded) {
  const std::string main = class_file("m/Main");
  const auto chain = [&](const std::string& stem, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      std::string manifest = i == 0 ? "Main-Class: m.Main\n" : "";
      if (i + 1 < n) manifest += "Class-Path: " + stem + std::to_string(i + 1) + ".jar\n";
      Entries entries{{"META-INF/MANIFEST.MF", manifest}, {"r" + std::to_string(i) + ".txt", "r"}};
      if (i == 0) entries.emplace_back("m/Main.class", main);
      make_zip(dir / (stem + std::to_string(i) + ".jar"), entries);
    }
  };
  chain("deep", MAX_CLASS_PATH_DEPTH + 1);
  chain("deeper", MAX_CLASS_PATH_DEPTH + 2);
  // One jar naming the limit's worth of others: one more than it takes.
  make_zip(dir / "w.jar", {{"r.txt", "r"}});
  std::string names;
  for (size_t i = 0; i < MAX_CLASS_PATH_JARS; ++i) {
    fs::copy_file(dir / "w.jar", dir / ("w" + std::to_string(i) + ".jar"));
    names += " w" + std::to_string(i) + ".jar";
  }
  make_zip(dir / "wide.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\nClass-Path:" + names + "\n"},
                              {"m/Main.class", main}});
  const struct {
    const char* start;
    int code;
    const char* says;
  } cases[] = {
      {"deep0.jar", EXIT_OK, ""},
      {"deeper0.jar", EXIT_INPUT, "goes deeper than 100 jars"},
      {"wide.jar", EXIT_INPUT, "more than 10000 jars"},
  };
  for (const auto& c : cases) {
    options.jars = {(dir / c.start).string()};
    std::string what;
    EXPECT_EQ(failure_code([&] { pack(options); }, &what), c.code) << c.start << ": " << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << what;
    if (c.code != EXIT_OK) {
      EXPECT_NE(what.find("\"" + (dir / c.start).string() + "\""), std::string::npos) << what;
    }
  }
}

// What a jar names reaches standard error escaped, in refusals and
// warnings alike, never as the control characters it holds.
TEST_F(JarsTest, NamesFromJarsCannotDriveTheTerminal) {
  const std::string main = class_file("m/Main");
  const std::string evil = "\x1B[2J\x1B]0;OWNED\x07" "evil";
  {
    // Not flagged as UTF-8, which libzip refuses for such a name.
    int err = 0;
    zip_t* z = zip_open((dir / "entry.jar").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    const std::string name = "/" + evil;
    ASSERT_GE(zip_file_add(z, name.c_str(), zip_source_buffer(z, main.data(), main.size(), 0), ZIP_FL_ENC_GUESS), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  make_zip(dir / "path.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\nClass-Path: " + evil + ".jar\n"},
                              {"m/Main.class", main}});
  make_zip(dir / "main.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.\x1B[2JMain\xC2\x9B\n"}, {"m/Main.class", main}});
  const struct {
    const char* jar;
    int code;
    const char* says;
  } cases[] = {
      {"entry.jar", EXIT_INPUT, "\"/\\x1B[2J\\x1B]0;OWNED\\x07evil\""},
      {"path.jar", EXIT_OK, "warning: the Class-Path of"},
      {"main.jar", EXIT_CLASSES, "\"m.\\x1B[2JMain\\x9B\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jar);
    CliResult r = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(options.out) + " --name App --jar " +
                                        q(dir / c.jar));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    for (char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7F)) << r.err;
    EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << r.err;
  }
}

// Jars that travel whole are checked as java -cp meets them: the main
// class must be there, read and hold its class; any other entry is loaded
// by the VM only by its own path, or read by the application's own loader
// (Jython's Lib/, a nested BOOT-INF/classes/ or WEB-INF/classes/), so it
// travels as it is. Class records are defined by their names: every one is
// checked. A class that an earlier one of its name hides is never looked at.
TEST_F(JarsTest, ClassChecksOfLazyAndEagerJars) {
  const std::string main = class_file("m/Main");
  const std::string manifest = "Main-Class: m.Main\n";
  make_zip(dir / "zeros.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", main}, {"m/Bad.class", std::string(10, '\0')}});
  make_zip(dir / "moved.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", main}, {"a/K.class", class_file("b/K")}});
  make_zip(dir / "super.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", main},
                               {"m/Sub.class", class_file("m/Sub", "x/Gone")}});
  make_zip(dir / "hidden.jar", {{"META-INF/MANIFEST.MF", manifest + "Class-Path: broken.jar\n"}, {"m/Main.class", main}});
  make_zip(dir / "broken.jar", {{"m/Main.class", std::string(10, '\0')}});
  make_zip(dir / "nested.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", main},
                                {"BOOT-INF/classes/app/Start.class", class_file("app/Start", "x/Gone")},
                                {"WEB-INF/classes/w/Servlet.class", class_file("w/Servlet")},
                                {"Lib/os$py.class", class_file("os$py")}});
  make_zip(dir / "main-moved.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", class_file("x/Main")}});
  make_zip(dir / "main-zeros.jar", {{"META-INF/MANIFEST.MF", manifest}, {"m/Main.class", std::string(10, '\0')}});
  make_zip(dir / "main-nested.jar", {{"META-INF/MANIFEST.MF", manifest}, {"BOOT-INF/classes/m/Main.class", main}});
  const struct {
    const char* jar;
    int lazy, eager;
    const char* says;
    const char* eager_says = nullptr;  // nullptr: the same
  } cases[] = {
      {"zeros.jar", EXIT_OK, EXIT_CLASSES, "m/Bad.class"},
      {"moved.jar", EXIT_OK, EXIT_CLASSES, "holds the class \"b/K\""},
      {"super.jar", EXIT_OK, EXIT_CLASSES, "x/Gone"},
      {"hidden.jar", EXIT_OK, EXIT_OK, ""},
      {"nested.jar", EXIT_OK, EXIT_CLASSES, "holds the class \"app/Start\""},
      {"main-moved.jar", EXIT_CLASSES, EXIT_CLASSES, "holds the class \"x/Main\""},
      {"main-zeros.jar", EXIT_CLASSES, EXIT_CLASSES, "m/Main.class"},
      {"main-nested.jar", EXIT_CLASSES, EXIT_CLASSES, "the main class \"m.Main\" is not among",
       "not \"BOOT-INF/classes/m/Main\" as its path says"},
  };
  for (const auto& c : cases) {
    options.jars = {(dir / c.jar).string()};
    for (bool eager : {false, true}) {
      options.eager_jars = eager;
      std::string what;
      EXPECT_EQ(failure_code([&] { pack(options); }, &what), eager ? c.eager : c.lazy) << c.jar << eager << what;
      if (!what.empty()) {
        EXPECT_NE(what.find(eager && c.eager_says != nullptr ? c.eager_says : c.says), std::string::npos) << what;
      }
    }
  }
}

// The main class, without --main-class: the Main-Class of the jars given
// (each --jar, each jar of a --jar directory) that no other jar's
// Class-Path reaches. One is taken wherever it stands; several are refused
// with each named, whatever their order, as java -cp needs a main class
// named; a jar whose Class-Path pulls the others is java -jar's case.
TEST_F(JarsTest, TheMainClassIsNeverGuessedAmongSeveral) {
  options.eager_jars = false;
  const auto jar = [&](const std::string& path, const std::string& manifest, const std::string& main_class) {
    make_zip(dir / path, {{"META-INF/MANIFEST.MF", manifest}, {main_class + ".class", class_file(main_class)}});
  };
  jar("a.jar", "Main-Class: a.Main\n", "a/Main");
  jar("b.jar", "Main-Class: b.Main\n", "b/Main");
  jar("copy.jar", "Main-Class: a.Main\n", "a/Main");
  jar("lib.jar", "Created-By: test\n", "l/L");
  jar("app.jar", "Main-Class: app.Main\nClass-Path: b.jar lib.jar app.jar\n", "app/Main");
  jar("d/a.jar", "Main-Class: a.Main\n", "a/Main");
  jar("d/b.jar", "Main-Class: b.Main\n", "b/Main");
  jar("d/lib.jar", "Created-By: test\n", "l/L");
  // The application's jar sorts after the tool it pulls in.
  jar("e/a-tool.jar", "Main-Class: b.Main\n", "b/Main");
  jar("e/z-app.jar", "Main-Class: app.Main\nClass-Path: a-tool.jar\n", "app/Main");
  const std::string a = in_quotes((dir / "a.jar").string()), b = in_quotes((dir / "b.jar").string());
  const std::string da = in_quotes((dir / "d/a.jar").string()), db = in_quotes((dir / "d/b.jar").string());
  const struct {
    std::vector<std::string> jars;
    const char* main_option;
    const char* setting;
    std::string gives;  // the main class, or what the refusal says
  } cases[] = {
      {{"a.jar"}, "", "", "a.Main"},
      {{"a.jar", "lib.jar"}, "", "", "a.Main"},
      {{"lib.jar", "b.jar"}, "", "", "b.Main"},
      {{"a.jar", "copy.jar"}, "", "", "a.Main"},
      {{"app.jar"}, "", "", "app.Main"},
      {{"b.jar", "app.jar"}, "", "", "app.Main"},
      {{"e"}, "", "", "app.Main"},
      {{"a.jar", "b.jar"}, "", "", "2 main classes in their manifests: a.Main of " + a + "; b.Main of " + b + ";"},
      {{"b.jar", "a.jar", "copy.jar"}, "", "", "b.Main of " + b + "; a.Main of " + a + ", "},
      {{"d"}, "", "", "a.Main of " + da + "; b.Main of " + db + "; hullpack picks none"},
      {{"d"}, "b.Main", "", "b.Main"},
      {{"d"}, "", "main.class=b.Main", "b.Main"},
  };
  for (const auto& c : cases) {
    options.jars.clear();
    for (const std::string& j : c.jars) options.jars.push_back((dir / j).string());
    options.main_class = c.main_option;
    options.settings.clear();
    if (*c.setting != '\0') options.settings.push_back(parse_setting(c.setting, "--set"));
    fs::remove(options.out);
    std::string what, main_class;
    const std::string shown = c.jars[0] + " and " + std::to_string(c.jars.size() - 1) + " more: ";
    if (c.gives.find(' ') == std::string::npos) {
      ASSERT_EQ(failure_code([&] { pack(options); }, &what), EXIT_OK) << shown << what;
      records(&main_class);
      EXPECT_EQ(main_class, c.gives) << shown;
    } else {
      EXPECT_EQ(failure_code([&] { pack(options); }, &what), EXIT_CLASSES) << shown;
      EXPECT_NE(what.find(c.gives), std::string::npos) << shown << what;
      EXPECT_FALSE(fs::exists(options.out)) << shown;
    }
  }
}

// Entries the JDK cannot read, and ones hullpack would have to hold whole
// past its bound, are refused before anything is written.
TEST_F(JarsTest, EntriesHullpackDoesNotTake) {
  const std::string main = class_file("m/Main");
  make_zip(dir / "manifest.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\n" + std::string(17 << 20, '\n')},
                                  {"m/Main.class", main}});
  make_zip(dir / "service.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\n"}, {"m/Main.class", main},
                                 {"META-INF/services/s.S", std::string(17 << 20, '#')}});
  make_zip(dir / "bzip2.jar", {{"META-INF/MANIFEST.MF", "Main-Class: m.Main\n"}, {"m/Main.class", main}});
  {
    int err = 0;
    zip_t* z = zip_open((dir / "bzip2.jar").c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_set_file_compression(z, 1, ZIP_CM_BZIP2, 0), 0) << zip_strerror(z);
    ASSERT_EQ(zip_close(z), 0);
  }
  const struct {
    const char* jar;
    const char* says;
  } cases[] = {
      {"manifest.jar", "\"META-INF/MANIFEST.MF\" in the jar"},
      {"service.jar", "more than 16 MiB"},
      {"bzip2.jar", "compressed with method 12"},
  };
  for (const auto& c : cases) {
    for (bool eager : {false, true}) {
      options.jars = {(dir / c.jar).string()};
      options.eager_jars = eager;
      std::string what;
      EXPECT_EQ(failure_code([&] { pack(options); }, &what), EXIT_INPUT) << c.jar;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_FALSE(fs::exists(options.out));
    }
  }
}

}  // namespace

namespace {

// The first jar's manifest as settings, for each way a package starts it:
// only the jar java -jar would run, and only while the package starts its
// Main-Class, gives the VM what java -jar gives it.
TEST_F(JarsTest, TheMainJarsManifestBecomesSettingsOfItsOwn) {
  const std::string all =
      "Main-Class: app.Main\nAdd-Opens: java.base/java.lang\nAdd-Exports: java.base/jdk.internal.misc\n"
      "Enable-Native-Access: ALL-UNNAMED\nLauncher-Agent-Class: app.Agent\n";

  const struct {
    const char* what;
    std::string manifest;
    bool eager;
    const char* main_class;  // --main-class, or none
    bool classes;            // a --classes directory too
    int code;
    std::string exports, opens, native, agent;
  } cases[] = {
      {"every attribute", all, false, "", false, EXIT_OK, "java.base/jdk.internal.misc", "java.base/java.lang", "ALL-UNNAMED",
       "%JARDIR%\\app.jar"},
      {"the same main class given", all, false, "app.Main", false, EXIT_OK, "java.base/jdk.internal.misc",
       "java.base/java.lang", "ALL-UNNAMED", "%JARDIR%\\app.jar"},
      // The agent's jar comes after the --classes directory's in the entry.
      {"with --classes", all, false, "", true, EXIT_OK, "java.base/jdk.internal.misc", "java.base/java.lang", "ALL-UNNAMED",
       "%JARDIR%\\app.jar"},
      {"another main class, as java -cp", all, false, "app.Other", false, EXIT_OK, "(none)", "(none)", "(none)",
       "(none)"},
      {"no attribute", "Main-Class: app.Main\n", false, "", false, EXIT_OK, "(none)", "(none)", "(none)", "(none)"},
      {"eager, no agent", "Main-Class: app.Main\nAdd-Opens: java.base/java.lang  java.base/java.io\n", true, "", false,
       EXIT_OK, "(none)", "java.base/java.lang java.base/java.io", "(none)", "(none)"},
      // java starts an agent from its jar, which an eager package lacks.
      {"eager with an agent", all, true, "", false, EXIT_USAGE, "", "", "", ""},
      {"a native access java refuses", "Main-Class: app.Main\nEnable-Native-Access: app\n", false, "", false,
       EXIT_INPUT, "", "", "", ""},
  };
  for (const auto& c : cases) {
    fs::remove(options.out);
    make_jar(dir, dir / "app.jar",
             {{"app/Main.class", class_file("app/Main")}, {"app/Other.class", class_file("app/Other")},
              {"app/Agent.class", class_file("app/Agent")}},
             c.manifest);
    options.jars = {(dir / "app.jar").string()};
    options.eager_jars = c.eager;
    options.main_class = c.main_class;
    options.classes_dir.clear();
    if (c.classes) {
      write_file(dir / "classes/app/Extra.class", class_file("app/Extra"));
      options.classes_dir = (dir / "classes").string();
    }
    std::string why;
    ASSERT_EQ(failure_code([&] { pack(options); }, &why), c.code) << c.what << ": " << why;
    if (c.code != EXIT_OK) {
      EXPECT_NE(why.find("app.jar"), std::string::npos) << c.what << ": " << why;
      continue;
    }
    EXPECT_EQ(setting("jvm.manifest.exports"), c.exports) << c.what;
    EXPECT_EQ(setting("jvm.manifest.opens"), c.opens) << c.what;
    EXPECT_EQ(setting("jvm.manifest.native.access"), c.native) << c.what;
    EXPECT_EQ(setting("jvm.manifest.agent"), c.agent) << c.what;
  }
  // The jar whose Main-Class starts is java -jar's, wherever it stands.
  fs::remove(options.out);
  make_jar(dir, dir / "lib.jar", {{"lib/L.class", class_file("lib/L")}}, "Add-Opens: java.base/java.net\n");
  make_jar(dir, dir / "app.jar", {{"app/Main.class", class_file("app/Main")}, {"app/Agent.class", class_file("app/Agent")}},
           all);
  options.jars = {(dir / "lib.jar").string(), (dir / "app.jar").string()};
  options.eager_jars = false;
  options.main_class.clear();
  options.classes_dir.clear();
  pack(options);
  EXPECT_EQ(setting("jvm.manifest.opens"), "java.base/java.lang");
  EXPECT_EQ(setting("jvm.manifest.agent"), "%JARDIR%\\app.jar");

  // The keys are hullpack's: a user's line of one is refused.
  options.settings = {Setting{"jvm.manifest.opens", "java.base/java.io"}};
  std::string why;
  EXPECT_EQ(failure_code([&] { pack(options); }, &why), EXIT_SETTINGS) << why;
}

}  // namespace
// The splash screen travels as a file of the run's directory, named by
// splash.image: the first jar's SplashScreen-Image (a leading '/' as java
// takes it), with splash.jar naming that jar in the cache when the jars
// travel whole; --splash's file instead when given; none, with a warning,
// when the jar lacks the image the manifest names.
TEST_F(JarsTest, ASplashScreenTravelsAsAFileTheSettingsName) {
  const auto file_record = [&](const std::string& name) {
    Bytes file = read_file(options.out);
    const int32_t size = int32_t(file.size());
    std::string data = "(none)";
    for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
         pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
      const uint8_t* header = file.data() + pos;
      if (block_type(header) != 'F') continue;
      uint8_t* plain = unscramble_payload(header);
      PayloadRecord r;
      EXPECT_TRUE(read_record(plain, block_length(header), &r));
      if (utf16_to_utf8(std::u16string(r.name, r.name_units)) == name)
        data.assign(reinterpret_cast<const char*>(r.data), r.data_length);
      tracked_free(plain, __LINE__);
    }
    return data;
  };
  const std::string image(300, 'i');
  make_jar(dir, dir / "app/app.jar",
           {{"app/Main.class", class_file("app/Main")}, {"images/s.png", image}, {"images/s@2x.png", "twice"},
            {"images/s@2.png", "not a variant"}},
           "Main-Class: app.Main\nSplashScreen-Image: /images/s.png\n");
  options.jars = {(dir / "app/app.jar").string()};
  options.eager_jars = false;
  pack(options);
  EXPECT_EQ(setting("splash.image"), "images/s.png");
  EXPECT_EQ(setting("splash.jar"), "%JARDIR%\\app.jar");
  EXPECT_EQ(file_record("images/s.png"), image);
  // The variant for a display scaled by 2 travels beside it.
  EXPECT_EQ(file_record("images/s@2x.png"), "twice");
  EXPECT_EQ(file_record("images/s@2.png"), "(none)");

  // Jars defined from their records run from no jar: the image is its file.
  fs::remove(options.out);
  options.eager_jars = true;
  pack(options);
  EXPECT_EQ(setting("splash.image"), "images/s.png");
  EXPECT_EQ(setting("splash.jar"), "(none)");
  EXPECT_EQ(file_record("images/s.png"), image);

  fs::remove(options.out);
  write_file(dir / "given.gif", "GIF89a");
  write_file(dir / "given@150pct.gif", "GIF89a 1.5");
  options.splash = (dir / "given.gif").string();
  pack(options);
  EXPECT_EQ(setting("splash.image"), "given.gif");
  EXPECT_EQ(file_record("given@150pct.gif"), "GIF89a 1.5");
  EXPECT_EQ(setting("splash.jar"), "(none)");
  EXPECT_EQ(file_record("given.gif"), "GIF89a");
  EXPECT_EQ(file_record("images/s.png"), "(none)");

  fs::remove(options.out);
  options.splash.clear();
  make_jar(dir, dir / "app/app.jar", {{"app/Main.class", class_file("app/Main")}},
           "Main-Class: app.Main\nSplashScreen-Image: images/gone.png\n");
  PackResult r = pack(options);
  EXPECT_EQ(setting("splash.image"), "(none)");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("names the splash screen image \"images/gone.png\" (SplashScreen-Image), which it does "
                               "not hold"), std::string::npos) << r.warnings[0];

  options.splash = (dir / "missing.png").string();
  std::string what;
  EXPECT_EQ(failure_code([&] { pack(options); }, &what), EXIT_INPUT) << what;
}

// The names the splash library tries for a scaled display: the scale's
// suffix before the last '.', or at the end without one.
TEST(SplashTest, ScaledVariantsAreTheLibrarysNames) {
  const struct {
    const char* image;
    const char* candidate;
    bool variant;
  } cases[] = {
      {"s.png", "s@2x.png", true},         {"s.png", "s@150pct.png", true}, {"a/s.png", "a/s@3x.png", true},
      {"s", "s@2x", true},                 {"s.png", "s@x.png", false},     {"s.png", "s@2.png", false},
      {"s.png", "s@2x.gif", false},        {"s.png", "t@2x.png", false},    {"s.png", "s2x.png", false},
      {"s.png", "s@2xpct.png", false},     {"s.png", "s.png", false},       {"v1.0/s", "v1@2x.0/s", true},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled_variant(c.image, c.candidate), c.variant) << c.image << " " << c.candidate;
}

