// Packages with classes: their order, the Java runtime side they carry, the
// class path and main class the launcher and the Java side read, and what
// hullpack refuses. Packages are read back with the launcher's own readers.
#include "class_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/memory.h"
#include "boot_jar.h"
#include "class_file_fixture.h"
#include "listing.h"
#include "pack.h"
#include "format/blocks.h"
#include "format/records.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

// The shown name is fixed here, so that the tests can look for it in the refusals.
ClassHeader header_of(const std::string& bytes) {
  std::istringstream in(bytes);
  return read_class_header(in, "\"t.class\"");
}

// Turns a refusal into its code, so that a table can hold expected successes and failures alike.
// Other exceptions pass through and fail the test; `what` stays as it was when nothing is thrown.
int failure_code(const std::function<void()>& f, std::string* what = nullptr) {
  try {
    f();
  } catch (const Failure& e) {
    if (what != nullptr) *what = e.what();
    return e.code;
  }
  return EXIT_OK;
}

TEST(ClassHeader, NamesComeFromTheConstantPool) {
  ClassShape c;
  c.name = "demo/Caf\xC3\xA9";  // modified UTF-8 is UTF-8 below U+10000
  c.super_name = "demo/Base";
  c.interfaces = {"java/lang/Runnable", "demo/Shape"};
  // The fixture's other constants fill the indexes 1 to 8, with two each for Long and Double, so
  // the first name lies at 9. A reader that counts these wrong fails here.
  ClassHeader h = header_of(class_file(c));
  EXPECT_EQ(h.name, u"demo/Caf\u00e9");
  EXPECT_EQ(h.super_name, u"demo/Base");
  EXPECT_EQ(h.interfaces, (std::vector<std::u16string>{u"java/lang/Runnable", u"demo/Shape"}));

  // A fresh shape also drops the interfaces. This is the one class that may have no superclass,
  // and its pool starts directly with its name.
  c = ClassShape{};
  c.name = "java/lang/Object";
  c.super_name = "";
  c.other_constants = false;
  EXPECT_EQ(header_of(class_file(c)).super_name, u"");
}

TEST(ClassHeader, BrokenHeadersAreRefused) {
  // Without a method, so that the offsets below count from its end.
  ClassShape good_spec;
  good_spec.name = "demo/Main";
  good_spec.super_name = "demo/Base";
  good_spec.interfaces = {"demo/I"};
  good_spec.main_method = false;
  const std::string good = class_file(good_spec);
  ClassShape module;
  module.name = "module-info";
  module.super_name = "";
  // The module flag comes with an empty superclass, so this case also shows that the flag is
  // judged first.
  module.access = 0x8000;
  ClassShape orphan;
  orphan.name = "demo/NoSuper";
  orphan.super_name = "";
  std::string this_is_text = good;
  // this_class names entry 9, the Utf8 of the name, not its Class entry.
  const size_t at = good.size() - 6 - 2 - 2 - 2 - 2;
  // The index at this place was 10. From the end there are 6 bytes of empty counts, then 2 each
  // for the interface, the interface count, the superclass and this class, which gives size - 14.
  this_is_text[at] = 0, this_is_text[at + 1] = 9;
  std::string bad_tag = good;
  // Magic and version take 8 bytes and the pool's count 2, so the first tag is at offset 10.
  bad_tag[10] = 2;  // the first entry's tag
  // C0 announces a second byte, but the name ends there.
  std::string bad_text = class_file("demo/M\xC0", "java/lang/Object");
  // Both cuts end at a known place: 40 bytes stop in front of the NameAndType entry, and 9 bytes
  // off the end leave only half of the interface count.
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "ends inside"},
      {"not a class file", "PK\3\4" + good.substr(4), "0xCAFEBABE"},
      {"cut in the constant pool", good.substr(0, 40), "ends inside"},
      {"cut before the interfaces", good.substr(0, good.size() - 9), "ends inside"},
      {"unknown constant", bad_tag, "tag 2"},
      {"this class is not a Class entry", this_is_text, "wrong constant pool entry"},
      {"a name that is not modified UTF-8", bad_text, "modified UTF-8"},
      {"a module descriptor", class_file(module), "module descriptor"},
      {"no superclass", class_file(orphan), "no superclass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string what;
    // The code alone would not tell these cases apart, as they share it, so the message must also
    // give the file and the reason.
    EXPECT_EQ(failure_code([&] { header_of(c.bytes); }, &what), EXIT_CLASSES);
    EXPECT_NE(what.find("\"t.class\""), std::string::npos) << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << what;
  }
  // The unchanged header passes, so the cases made from it fail because of their one change.
  EXPECT_EQ(failure_code([&] { header_of(good); }), EXIT_OK);
}

TEST(ClassOrderTest, SupertypesWithinThePackageOnly) {
  std::vector<ClassHeader> none;
  EXPECT_TRUE(order_classes(none).empty());
  for (const char* jdk : {"java/util/AbstractList", "javax/swing/JPanel", "jdk/internal/X", "sun/misc/Y",
                          "com/sun/net/Z", "org/w3c/dom/Node", "org/xml/sax/ContentHandler",
                          "org/ietf/jgss/GSSName", "org/omg/CORBA/Any", "javafx/application/Application"}) {
    SCOPED_TRACE(jdk);
    EXPECT_EQ(order_classes({{u"a/A", std::u16string(jdk, jdk + strlen(jdk)), {}}}), std::vector<size_t>{0});
  }
  std::string what;
  EXPECT_EQ(failure_code([&] { order_classes({{u"a/A", u"org/eclipse/swt/Widget", {}}}); }, &what), EXIT_CLASSES);
  EXPECT_NE(what.find("\"a/A\" extends or implements \"org/eclipse/swt/Widget\""), std::string::npos) << what;
  EXPECT_EQ(failure_code([&] { order_classes({{u"a/A", u"java/lang/Object", {u"a/Missing"}}}); }, &what),
            EXIT_CLASSES);
  EXPECT_NE(what.find("\"a/Missing\""), std::string::npos) << what;
  // A cycle, through an interface.
  EXPECT_EQ(failure_code([&] {
              order_classes({{u"a/A", u"a/B", {}}, {u"a/B", u"java/lang/Object", {u"a/C"}}, {u"a/C", u"a/A", {}}});
            }, &what),
            EXIT_CLASSES);
  EXPECT_NE(what.find("\"a/A\" -> \"a/B\" -> \"a/C\" -> \"a/A\""), std::string::npos) << what;
  // A chain far deeper than a recursive walk could go.
  std::vector<ClassHeader> chain;
  for (int i = 0; i < 100000; ++i) {
    std::string n = "c/C" + std::to_string(i), s = "c/C" + std::to_string(i + 1);
    chain.push_back({std::u16string(n.begin(), n.end()), i + 1 < 100000 ? std::u16string(s.begin(), s.end()) : u"java/lang/Object", {}});
  }
  std::vector<size_t> order = order_classes(chain);
  ASSERT_EQ(order.size(), chain.size());
  EXPECT_EQ(order.front(), chain.size() - 1);
  EXPECT_EQ(order.back(), 0u);
}

// Each test gets its own directory with a stub and a small class tree, packs it with its variant
// of options, and reads the result back block by block. Tests that run several cases pack from a
// copy of options, so one case's settings do not reach the next.
class PackClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_classes");
    write_file(dir / "hull.exe", fake_stub());
    fs::create_directories(dir / "out");
    options.stub = (dir / "hull.exe").string();
    options.out = (dir / "out/App.exe").string();
    options.display_name = "App";
    // Only the path is set here; the files written below give the tree its content, and main.class
    // must name one of them.
    options.classes_dir = (dir / "classes").string();
    options.main_class = "a.A";
    // Byte order of the names is the worst order: subclasses first,
    // interfaces last.
    write_file(dir / "classes/a/A.class", class_file("a/A", "a/B", {"a/I"}));
    write_file(dir / "classes/a/B.class", class_file("a/B", "a/C"));
    write_file(dir / "classes/a/B.txt", "resource between the classes");
    write_file(dir / "classes/a/C.class", class_file("a/C", "java/util/AbstractList", {"a/J"}));
    write_file(dir / "classes/a/I.class", class_file("a/I", "java/lang/Object", {"a/J"}));
    write_file(dir / "classes/a/J.class", class_file("a/J"));
    write_file(dir / "classes/a/K.class", class_file("a/K", "java/lang/Thread"));
  }
  void TearDown() override { fs::remove_all(dir); }

  // What the tests compare, copied out of the package so that it outlives the file's bytes and the
  // unscrambled payloads.
  struct Read {
    std::string types;
    std::vector<std::u16string> names;  // of the records, in block order
    std::vector<std::string> java_side;  // the bytes of the Java side's files, in block order
    std::u16string class_path, main_class;
  };

  // Walks the blocks in file order and notes each type before looking at the payload, so types
  // also shows blocks whose content is not read further. Each search starts behind the last
  // payload, so bytes inside a payload are not taken for a block.
  Read read_package() {
    Bytes file = read_file(options.out);
    const int32_t size = int32_t(file.size());
    Read r;
    for (int32_t pos = scan_blocks(file.data(), 0, size); pos > 0;
         pos = scan_blocks(file.data(), pos + BLOCK_HEADER_SIZE + block_length(file.data() + pos), size)) {
      const uint8_t* header = file.data() + pos;
      r.types += block_type(header);
      // A jar carried whole is stored plain.
      uint8_t* plain = block_type(header) == 'C' ? nullptr : unscramble_payload(header);
      // Points into the file for a jar and into the unscrambled copy otherwise. The record read
      // below points into the same memory, so its name and data are copied before the copy is
      // freed.
      const uint8_t* data = plain != nullptr ? plain : header + BLOCK_HEADER_SIZE;
      if (block_type(header) == 'V') {
        // "(none)" stands for a missing setting and keeps it apart from one that is present but
        // empty.
        for (auto [key, out] : {std::pair{"class.path", &r.class_path}, std::pair{"main.class", &r.main_class}}) {
          char16_t* v = settings_get(reinterpret_cast<char*>(plain), key, nullptr);
          *out = v == nullptr ? u"(none)" : v;
          if (v != nullptr) tracked_free(v, __LINE__);
        }
      } else if (block_type(header) != 'Z') {
        PayloadRecord record;
        EXPECT_TRUE(read_record(data, block_length(header), &record));
        r.names.emplace_back(record.name, record.name_units);
        if (r.names.back().compare(0, 10, u"hull-boot/") == 0 || r.names.back() == u"hull-boot.jar")
          r.java_side.emplace_back(reinterpret_cast<const char*>(record.data), record.data_length);
      }
      // Each unscrambled payload is freed within its own round; a jar read in place has nothing to
      // free.
      if (plain != nullptr) tracked_free(plain, __LINE__);
    }
    return r;
  }

  fs::path dir;
  PackOptions options;
};

TEST_F(PackClassesTest, EveryClassFollowsItsSupertypes) {
  pack(options);
  Read r = read_package();
  // The records, then the Java side whole, as hull-boot.jar of the user's
  // cache, byte for byte.
  EXPECT_EQ(r.types, "BBbBBBBVC");
  std::vector<std::u16string> names;
  // Supertypes come first, while B.txt keeps the third place it had among the files. The third
  // type above is the small b for the same reason.
  for (const char16_t* n : {u"a/J.class", u"a/C.class", u"a/B.txt", u"a/B.class", u"a/I.class", u"a/A.class",
                            u"a/K.class", u"hull-boot.jar"})
    names.emplace_back(n);
  EXPECT_EQ(r.names, names);
  EXPECT_EQ(r.java_side, (std::vector<std::string>{std::string(reinterpret_cast<const char*>(BOOT_JAR), BOOT_JAR_SIZE)}));
  EXPECT_EQ(r.main_class, u"a.A");

  // The same inputs give the same bytes, whatever the order of the walk.
  Bytes first = read_file(options.out);
  options.out = (dir / "out/Again.exe").string();
  // An exe name is among the constants written into the stub's image. The second run gets the
  // first file's name, so that the new output path does not show in the bytes.
  options.exe_name_given = true, options.exe_name = "App.exe";
  pack(options);
  EXPECT_EQ(read_file(options.out), first);

  std::ostringstream listing;
  EXPECT_EQ(inspect(options.out, listing), EXIT_OK) << listing.str();
  // The listing must give the jar's real size, so it has to come from the package's contents.
  EXPECT_NE(listing.str().find("hull-boot.jar (" + std::to_string(BOOT_JAR_SIZE) + " bytes), the Java runtime side"),
            std::string::npos)
      << listing.str();
}

// The Java side's jar in the cache heads the class path, written for the
// stub's system; a Java side of one's own is the jar in the run's directory.
TEST_F(PackClassesTest, ClassPathForTheStubsSystem) {
  std::string elf = fake_stub();
  // The literal is in two parts because E is a hex digit: in one piece the escape would go on as
  // 7FE.
  elf.replace(0, 4, "\x7F" "ELF");
  // The first bytes of the stub decide the separators: backslash and semicolon for PE, slash and
  // colon for ELF. Where class.path is given twice the first one counts, even when it is empty.
  const struct {
    const char* what;
    std::string stub;
    std::vector<std::string> settings;
    std::u16string class_path;
  } cases[] = {
      {"PE, none given", fake_stub(), {}, u"%JARDIR%\\hull-boot.jar"},
      {"PE, the user's after it", fake_stub(), {"class.path=%EXEDIR%\\lib\\x.jar;%RESDIR%\\y.jar", "class.path=z"},
       u"%JARDIR%\\hull-boot.jar;%EXEDIR%\\lib\\x.jar;%RESDIR%\\y.jar"},
      {"ELF, none given", elf, {"heap.mb=300"}, u"%JARDIR%/hull-boot.jar"},
      {"ELF, the user's after it", elf, {"class.path=%EXEDIR%/lib/x.jar"}, u"%JARDIR%/hull-boot.jar:%EXEDIR%/lib/x.jar"},
      {"ELF, an empty one first", elf, {"class.path=", "class.path=ignored"}, u"%JARDIR%/hull-boot.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stub is written anew for each case, since the system is read from the file and not from
    // an option.
    write_file(options.stub, c.stub);
    PackOptions o = options;
    for (const std::string& s : c.settings) o.settings.push_back(parse_setting(s, "t"));
    pack(o);
    Read r = read_package();
    EXPECT_EQ(r.class_path, c.class_path);
    EXPECT_EQ(r.main_class, u"a.A");
  }

  // A Java side of one's own goes in whole, as the jar, in place of ours.
  write_file(options.stub, elf);
  write_file(dir / "own-side.jar", "PK\3\4 a jar of one's own");
  PackOptions own = options;
  own.runtime_side = (dir / "own-side.jar").string();
  pack(own);
  Read mine = read_package();
  // One's own jar is found under %RESDIR%, where the built-in one uses %JARDIR%.
  EXPECT_EQ(mine.class_path, u"%RESDIR%/hull-boot.jar");
  // The jar now leads as an F block, and the C block at the end is gone: only one Java side is
  // carried.
  EXPECT_EQ(mine.types, "FBBbBBBBV");
  EXPECT_EQ(mine.java_side, (std::vector<std::string>{"PK\3\4 a jar of one's own"}));

  // Without classes, no Java side and the settings as given.
  write_file(options.stub, fake_stub());
  options.classes_dir.clear();
  options.main_class.clear();
  // The stub serves as the content of a.txt, simply because it is a file that exists. Its record
  // is the only one in the package.
  options.files = {{"a.txt", options.stub}};
  pack(options);
  Read r = read_package();
  EXPECT_EQ(r.types, "FV");
  EXPECT_EQ(r.class_path, u"(none)");
  EXPECT_EQ(r.main_class, u"(none)");
}

TEST_F(PackClassesTest, MainClassFromTheOptionOrTheSettings) {
  // Cases that succeed compare main_class and leave says empty; cases that fail use says and leave
  // main_class empty.
  const struct {
    const char* what;
    std::string option;
    std::vector<std::string> settings;
    int code;
    std::u16string main_class;
    const char* says;
  } cases[] = {
      {"the option", "a.K", {}, EXIT_OK, u"a.K", ""},
      {"the setting", "", {"main.class=a.K"}, EXIT_OK, u"a.K", ""},
      {"both, the same", "a.K", {"main.class=a.K"}, EXIT_OK, u"a.K", ""},
      {"the option over an empty setting", "a.K", {"main.class=", "heap.mb=300"}, EXIT_OK, u"a.K", ""},
      {"both, differing", "a.K", {"main.class=a.A"}, EXIT_SETTINGS, u"", "differs from the setting main.class=a.A"},
      {"none", "", {}, EXIT_CLASSES, u"", "give --main-class"},
      {"an empty setting", "", {"main.class="}, EXIT_CLASSES, u"", "give --main-class"},
      {"not packaged", "a.Nowhere", {}, EXIT_CLASSES, u"", "\"a.Nowhere\" is not among the classes"},
      {"a resource, not a class", "a.B.txt", {}, EXIT_CLASSES, u"", "not among the classes"},
      {"slashes", "a/A", {}, EXIT_CLASSES, u"", "not a dotted class name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackOptions o = options;
    // Set even when the case has no option, because the fixture's a.A would otherwise answer for
    // it.
    o.main_class = c.option;
    for (const std::string& s : c.settings) o.settings.push_back(parse_setting(s, "t"));
    // A package left by an earlier case would make the check for a missing output fail.
    fs::remove(o.out);
    std::string what;
    EXPECT_EQ(failure_code([&] { pack(o); }, &what), c.code) << what;
    if (c.code == EXIT_OK) {
      EXPECT_EQ(read_package().main_class, c.main_class);
    } else {
      // A refusal must come before the output exists under its final name.
      EXPECT_FALSE(fs::exists(o.out));
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// Each refusal names what is wrong and writes nothing.
TEST_F(PackClassesTest, Refusals) {
  // A change may edit the copied options or the files on disk. The J case closes a loop, because
  // a/I already has a/J as its interface, and the names in capitals show that the Java side's
  // names are compared without regard to case.
  const struct {
    const char* what;
    std::function<void(PackOptions&)> change;
    int code;
    const char* says;
  } cases[] = {
      {"a supertype neither packaged nor the JDK's",
       [&](PackOptions&) { write_file(dir / "classes/a/K.class", class_file("a/K", "org/lib/Base")); }, EXIT_CLASSES,
       "\"a/K\" extends or implements \"org/lib/Base\""},
      {"a broken class file", [&](PackOptions&) { write_file(dir / "classes/a/K.class", "\xCA\xFE\xBA\xBE\0"); },
       EXIT_CLASSES, "a/K.class\" ends inside its header"},
      {"a class under another name than its path",
       [&](PackOptions&) { write_file(dir / "classes/a/K.class", class_file("b/K")); }, EXIT_CLASSES,
       "holds the class \"b/K\", not \"a/K\""},
      {"classes that extend each other",
       [&](PackOptions&) { write_file(dir / "classes/a/J.class", class_file("a/J", "java/lang/Object", {"a/I"})); },
       EXIT_CLASSES, "each other's supertypes"},
      {"a user file named hull-boot.jar", [&](PackOptions& o) { o.files = {{"hull-boot.jar", o.stub}}; }, EXIT_NAME,
       "\"hull-boot.jar\""},
      {"a user file named HULL-BOOT.JAR", [&](PackOptions& o) { o.files = {{"HULL-BOOT.JAR", o.stub}}; }, EXIT_NAME,
       "the Java runtime side"},
      {"a user directory named hull-boot.jar", [&](PackOptions& o) { o.files = {{"hull-boot.jar/x", o.stub}}; },
       EXIT_NAME, "hull-boot.jar"},
      {"a user file in hull-boot/", [&](PackOptions& o) { o.files = {{"Hull-Boot/notes.txt", o.stub}}; }, EXIT_NAME,
       "the Java runtime side"},
      {"a stub of no known system", [&](PackOptions& o) { write_file(o.stub, "XX" + fake_stub().substr(2)); },
       EXIT_STUB, "neither a Windows (PE) nor a Linux (ELF)"},
      {"a main class without classes", [&](PackOptions& o) { o.classes_dir.clear(); }, EXIT_USAGE, "--classes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back the three files that a change may rewrite; without this, one case's broken class
    // would be the reason for the next one's refusal.
    write_file(dir / "classes/a/K.class", class_file("a/K", "java/lang/Thread"));
    write_file(dir / "classes/a/J.class", class_file("a/J"));
    write_file(options.stub, fake_stub());
    PackOptions o = options;
    c.change(o);
    std::string what;
    EXPECT_EQ(failure_code([&] { pack(o); }, &what), c.code) << what;
    EXPECT_NE(what.find(c.says), std::string::npos) << what;
    // No case here may succeed, so the output must not exist after any of them and nothing has to
    // be removed in between.
    EXPECT_FALSE(fs::exists(o.out));
  }
  // And through the command line, with its number.
  CliResult r = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(options.out) + " --name App --classes " +
                                      q(dir / "classes"));
  EXPECT_EQ(r.code, EXIT_CLASSES);
  // rfind with position 0 matches only at the start, so the message must be the first thing
  // printed.
  EXPECT_EQ(r.err.rfind("hullpack: error 10: the package has classes but no main class", 0), 0u) << r.err;
  // The same command with a main class added succeeds, so its absence was the only reason for the
  // refusal.
  r = run_hullpack(dir, "--stub " + q(options.stub) + " --out " + q(options.out) + " --name App --classes " +
                            q(dir / "classes") + " --main-class a.A");
  EXPECT_EQ(r.code, EXIT_OK) << r.err;
}

}  // namespace
