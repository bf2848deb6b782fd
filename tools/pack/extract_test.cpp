// --extract: what a package holds comes back out as it went in, and a
// package cannot make it write anywhere but its own new directory.
#include "extract.h"
#include "failure.h"
#include "listing.h"
#include "utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "format/blocks.h"
#include "format/records.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

std::string java_tool(const char* name) { return (fs::path(HULL_JAVAP).parent_path() / name).string(); }

// Output and exit code of a shell command.
std::pair<int, std::string> run(const std::string& command, const fs::path& dir) {
  const fs::path out = dir / "run.out";
  int status = std::system((command + " >'" + out.string() + "' 2>&1").c_str());
  std::string text = read_text(out);
  fs::remove(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, text};
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_extract");
    write_file(dir / "hull.exe", fake_stub());
    // A real application, so the extracted jar can be run.
    write_file(dir / "src/demo/Main.java",
               "package demo;\n"
               "public class Main extends Base {\n"
               "  public static void main(String[] a) throws Exception {\n"
               "    System.out.println(new Main().greet() + \" \" + new String(\n"
               "        Main.class.getResourceAsStream(\"/demo/res/words.txt\").readAllBytes(), \"UTF-8\").trim());\n"
               "  }\n"
               "}\n"
               "class Base { String greet() { return \"hello\"; } }\n");
    write_file(dir / "classes/demo/res/words.txt", "from a resource, grüß\n");
    auto [code, text] = run("'" + java_tool("javac") + "' -d " + q(dir / "classes") + " " + q(dir / "src/demo/Main.java"), dir);
    ASSERT_EQ(code, 0) << text;
    write_file(dir / "files/lib/native.so", std::string("\0\x01\xFF binary\r\n", 12));
    write_file(dir / "files/read me.txt", "text");
    write_file(dir / "app.cfg", "heap.mb=300\napp.tag=Grüße\nclass.path=%RESDIR%\\lib\\x.jar\nchdir=1\n");
    write_file(dir / "data.bin", std::string(40, '\x7f'));
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string pack_args(const fs::path& out, const fs::path& settings, const fs::path& files) const {
    return "--stub " + q(dir / "hull.exe") + " --out " + q(out) + " --exe-name App.exe --name App --settings " +
           q(settings) + " --files " + q(files) + " --classes " + q(dir / "classes") + " --data " + q(dir / "data.bin");
  }

  fs::path dir;
};

// Files, settings and data come back byte for byte: packaging what was
// extracted gives the same package, and the jar runs as the classes do.
TEST_F(ExtractTest, GivesBackWhatWasPackaged) {
  const fs::path app = dir / "App.exe";
  ASSERT_EQ(run_hullpack(dir, pack_args(app, dir / "app.cfg", dir / "files") + " --main-class demo.Main").code, EXIT_OK);
  CliResult r = run_hullpack(dir, "--extract " + q(dir / "x") + " " + q(app));
  ASSERT_EQ(r.code, EXIT_OK) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("classes.jar: 3 classes and resources"), std::string::npos) << r.out;

  for (const char* f : {"lib/native.so", "read me.txt"})
    EXPECT_EQ(read_file(dir / "x/files" / f), read_file(dir / "files" / f)) << f;
  EXPECT_EQ(read_file(dir / "x/data/1"), read_file(dir / "data.bin"));
  // The user's settings, with the main class that --main-class set; the
  // Java side's entry that hullpack put first on the class path is gone.
  std::string settings = read_text(dir / "x/settings.txt");
  EXPECT_NE(settings.find("\nheap.mb=300\napp.tag=Grüße\nclass.path=%RESDIR%\\lib\\x.jar\nchdir=1\nmain.class=demo.Main\n"),
            std::string::npos)
      << settings;

  const fs::path again = dir / "again/App.exe";
  fs::create_directories(again.parent_path());
  CliResult repack = run_hullpack(dir, pack_args(again, dir / "x/settings.txt", dir / "x/files"));
  ASSERT_EQ(repack.code, EXIT_OK) << repack.err;
  EXPECT_EQ(read_file(again), read_file(app));

  auto [want_code, want] = run("'" + java_tool("java") + "' -cp " + q(dir / "classes") + " demo.Main", dir);
  auto [got_code, got] = run("'" + java_tool("java") + "' -cp " + q(dir / "x/classes.jar") + " demo.Main", dir);
  EXPECT_EQ(want_code, 0) << want;
  EXPECT_EQ(got_code, 0) << got;
  EXPECT_EQ(got, want);
  EXPECT_EQ(want, "hello from a resource, grüß\n");
}

// A package of jars gives back each jar as it was, and the user's settings
// without the class path entries, the entry name and what the manifest gave
// the VM, all of which hullpack writes again from the jars.
TEST_F(ExtractTest, AJarPackageGivesBackItsJarsWhole) {
  const std::string jar_tool = "'" + java_tool("jar") + "'";
  write_file(dir / "manifest.txt", "Add-Opens: java.base/java.lang\nLauncher-Agent-Class: demo.Main\n");
  auto [made, made_text] = run(jar_tool + " --create --file " + q(dir / "app.jar") + " --main-class demo.Main --manifest " +
                                   q(dir / "manifest.txt") + " -C " + q(dir / "classes") + " .",
                               dir);
  ASSERT_EQ(made, 0) << made_text;
  const fs::path app = dir / "App.exe";
  ASSERT_EQ(run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(app) + " --name App --settings " +
                                  q(dir / "app.cfg") + " --jar " + q(dir / "app.jar"))
                .code,
            EXIT_OK);
  CliResult r = run_hullpack(dir, "--extract " + q(dir / "x") + " " + q(app));
  ASSERT_EQ(r.code, EXIT_OK) << r.err;
  EXPECT_NE(r.out.find("jars/: 1 jar, whole"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "x/data")) << "a jar is not data";
  EXPECT_EQ(read_file(dir / "x/jars/app.jar"), read_file(dir / "app.jar"));
  EXPECT_TRUE(fs::exists(dir / "x/runtime-side/hull-boot.jar"));
  std::string settings = read_text(dir / "x/settings.txt");
  EXPECT_NE(settings.find("\nclass.path=%RESDIR%\\lib\\x.jar\n"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("jars.entry"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("jvm.manifest"), std::string::npos) << settings;
  CliResult again = run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(dir / "Again.exe") +
                                          " --name App --settings " + q(dir / "x/settings.txt") + " --jar " +
                                          q(dir / "x/jars/app.jar"));
  EXPECT_EQ(again.code, EXIT_OK) << again.err;
}

// A package without classes gives no jar, and its settings as they were.
TEST_F(ExtractTest, PackageWithoutClasses) {
  const fs::path app = dir / "Plain.exe";
  ASSERT_EQ(run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(app) + " --name P --settings " +
                                  q(dir / "app.cfg") + " --file a/b.txt=" + q(dir / "data.bin"))
                .code,
            EXIT_OK);
  ASSERT_EQ(run_hullpack(dir, "--extract " + q(dir / "x") + " " + q(app)).code, EXIT_OK);
  EXPECT_FALSE(fs::exists(dir / "x/classes.jar"));
  EXPECT_EQ(read_file(dir / "x/files/a/b.txt"), read_file(dir / "data.bin"));
  std::string settings = read_text(dir / "x/settings.txt");
  EXPECT_EQ(settings.substr(settings.find('\n') + 1), read_text(dir / "app.cfg"));
}

// Overwrites the first units of a record's name, as a hand-made package could.
void rename_record(Bytes& image, char type, const std::u16string& start) {
  const int32_t size = int32_t(image.size());
  for (int32_t pos = scan_blocks(image.data(), 0, size); pos > 0;
       pos = scan_blocks(image.data(), pos + BLOCK_HEADER_SIZE + block_length(image.data() + pos), size)) {
    uint8_t* header = image.data() + pos;
    if (block_type(header) != type) continue;
    const int32_t length = block_length(header);
    uint8_t* payload = header + BLOCK_HEADER_SIZE;
    uint32_t state = PAYLOAD_SEED;
    unscramble_bytes(payload, length, &state);
    for (size_t i = 0; i < start.size(); ++i) payload[4 + 2 * i] = uint8_t(start[i]), payload[5 + 2 * i] = uint8_t(start[i] >> 8);
    state = PAYLOAD_SEED;
    scramble_bytes(payload, length, &state);
    make_block_header(header, type, payload_hash(payload, length), length);
    return;
  }
  FAIL() << "no " << type << " block";
}

// Refusals leave nothing behind and never write outside the directory.
TEST_F(ExtractTest, Refusals) {
  const fs::path app = dir / "App.exe";
  ASSERT_EQ(run_hullpack(dir, pack_args(app, dir / "app.cfg", dir / "files") + " --main-class demo.Main").code, EXIT_OK);
  const Bytes good = read_file(app);
  write_file(dir / "full/keep.txt", "mine");
  fs::create_directories(dir / "empty");
  fs::create_directory_symlink(dir / "empty", dir / "link");
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* target;
    int code;
    const char* says;
  } cases[] = {
      {"an empty directory is taken", [](Bytes&) {}, "empty", EXIT_OK, ""},
      {"a directory with files", [](Bytes&) {}, "full", EXIT_WRITE, "not empty"},
      {"a link to a directory", [](Bytes&) {}, "link", EXIT_WRITE, "not a directory"},
      {"a parent that does not exist", [](Bytes&) {}, "no/such", EXIT_WRITE, "parent must exist"},
      // The launcher never writes a resource out, but the extractor would.
      {"a resource that steps up", [](Bytes& b) { rename_record(b, 'b', u"../../"); }, "x", EXIT_NAME,
       "would leave the directory"},
      {"a file the launcher refuses", [](Bytes& b) { rename_record(b, 'F', u"../"); }, "x", EXIT_INSPECT,
       "run hullpack --inspect"},
      {"a damaged payload", [](Bytes& b) { b[b.size() - 3] ^= 1; }, "x", EXIT_INSPECT, "91 damaged payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.change(b);
    write_file(dir / "in.exe", std::string(b.begin(), b.end()));
    CliResult r = run_hullpack(dir, "--extract " + q(dir / c.target) + " " + q(dir / "in.exe"));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.code != EXIT_OK) {
      // Every refusal names what it refuses.
      EXPECT_NE(r.err.find((dir / (c.code == EXIT_WRITE ? c.target : "in.exe")).string()), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / "x"));
    }
    fs::remove_all(dir / "empty");
    fs::create_directories(dir / "empty");
  }
  EXPECT_EQ(read_text(dir / "full/keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir.parent_path() / "up.txt"));
  EXPECT_EQ(run_hullpack(dir, "--extract " + q(dir / "y")).code, EXIT_USAGE);
  EXPECT_EQ(run_hullpack(dir, "--extract " + q(dir / "y") + " " + q(app) + " --json").code, EXIT_USAGE);
}

// --extract takes the names the launcher takes, by the launcher's own rule,
// and writes them where the launcher's system would: an empty component
// ("hull//oot", in place of the first extracted file's "lib/nativ") is no
// step out. What the launcher refuses, --extract refuses with its words.
TEST_F(ExtractTest, NamesAsTheLauncherTakesThem) {
  const fs::path app = dir / "App.exe";
  ASSERT_EQ(run_hullpack(dir, pack_args(app, dir / "app.cfg", dir / "files") + " --main-class demo.Main").code, EXIT_OK);
  const Bytes good = read_file(app);
  const struct {
    const char16_t* start;
    int code;
    const char* says;  // standard error, or the directory written
  } cases[] = {
      {u"hull//oot", EXIT_OK, "files/hull"},
      {u"hull\\\\oot", EXIT_OK, "files/hull"},
      {u"hull/./ot", EXIT_INSPECT, "96 file outside the ResourceDir"},
      {u"hull/ ./t", EXIT_INSPECT, "96 file outside the ResourceDir"},
      {u"C:ll-boot", EXIT_INSPECT, "96 file outside the ResourceDir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16_to_utf8(c.start));
    Bytes b = good;
    rename_record(b, 'F', c.start);
    write_file(dir / "in.exe", std::string(b.begin(), b.end()));
    CliResult inspected = run_hullpack(dir, "--inspect " + q(dir / "in.exe"));
    CliResult r = run_hullpack(dir, "--extract " + q(dir / "x") + " " + q(dir / "in.exe"));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(inspected.code, c.code == EXIT_OK ? EXIT_OK : EXIT_INSPECT) << "--inspect says what the launcher says";
    if (c.code == EXIT_OK) {
      EXPECT_TRUE(fs::is_directory(dir / "x" / c.says)) << r.out;
    } else {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / "x"));
    }
    fs::remove_all(dir / "x");
  }
}

}  // namespace
