// --inspect's table and its JSON form, read back by a JSON parser the
// machine has, so that quoting faults show.
#include "jar_blocks.h"
#include "listing.h"
#include "failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "class_file_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

// Packs a small application with a fixed set of inputs, then checks what --inspect says about it.
// SetUp writes the inputs into dir, package() builds App.exe from them, and the tests search the
// table for fragments or hand the JSON to check_json(), where python3 parses it and prints chosen
// fields. All of them work inside dir, which TearDown removes.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_listing");
    write_file(dir / "hull.exe", fake_stub());
    write_file(dir / "classes/demo/Main.class", class_file("demo/Main"));
    // Names that JSON must escape: a quote, a backslash, a control
    // character, text beyond ASCII and beyond the BMP.
    write_file(dir / "classes/q\"uo\\te\x01 grüß 😀.txt", "r");
    write_file(dir / "files/a.txt", "alpha");
    write_file(dir / "data.bin", "zz");
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path package(const std::string& extra = "") {
    fs::path out = dir / "App.exe";
    // Removing a missing file is no error, so the first call passes here too, and a later one
    // starts without an old App.exe.
    fs::remove(out);
    CliResult r = run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(out) +
                                        " --name 'Tab\tName \"x\"' --classes " + q(dir / "classes") +
                                        " --main-class demo.Main --files " + q(dir / "files") + " --data " +
                                        q(dir / "data.bin") + " --set 'k=v=w \"q\"' --set 'Grüße=ä' " + extra);
    // EXPECT and not ASSERT, since ASSERT needs a function returning void. A failed packaging is
    // reported here and the caller still gets the path.
    EXPECT_EQ(r.code, EXIT_OK) << r.err;
    return out;
  }

  // Runs python3 on the JSON of --inspect; prints what the script prints.
  std::string check_json(const fs::path& app, const std::string& script, int want_code) {
    CliResult r = run_hullpack(dir, "--inspect " + q(app) + " --json");
    EXPECT_EQ(r.code, want_code) << r.err;
    write_file(dir / "listing.json", r.out);
    write_file(dir / "check.py", "import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\n" + script);
    const fs::path out = dir / "py.out";
    // Standard error goes into the same file, so a Python traceback ends up in text and in the
    // failure message. Invalid JSON makes json.load raise, which gives a status other than 0.
    int status = std::system(("python3 " + q(dir / "check.py") + " " + q(dir / "listing.json") + " >" + q(out) +
                              " 2>&1").c_str());
    std::string text = read_text(out);
    EXPECT_EQ(status, 0) << text << "\n" << r.out;
    return text;
  }

  fs::path dir;
};

TEST_F(ListingTest, TableGroupsTheBlocksAndListsTheSettings) {
  CliResult r = run_hullpack(dir, "--inspect " + q(package()));
  ASSERT_EQ(r.code, EXIT_OK) << r.out;
  // Each fragment is looked for on its own, so their order in the table is not checked, except
  // inside a fragment that spans lines. The control character must appear as the four characters
  // \x01.
  for (const char* line : {"  offset      type  kind       length      content\n",
                           "  B     class      ", "  b     resource   ", "  F     file       ",
                           "  C     runtime    ", "  Z     data       ", "  V     settings   ",
                           "holds: 1 class, 1 resource, 1 file, ", "1 data block, 1 settings block",
                           "settings:\n  k = v=w \"q\"\n  Grüße = ä\n  main.class = demo.Main\n",
                           "q\"uo\\te\\x01 grüß 😀.txt (1 byte)", "ok: the launcher accepts this file\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(ListingTest, JsonHoldsTheSameAndParses) {
  const fs::path app = package();
  const std::string size = std::to_string(fs::file_size(app));
  // Computed with no jars, as package() gives none, so the expected text follows the code that
  // makes the entry.
  const std::string entry = carry_jars({}, "", true).entry;
  std::string got = check_json(app,
                   "c = d['build_constants']\n"
                   "print(repr(c['display_name']), c['expected_blocks'] == len(d['blocks']))\n"
                   "for b in d['blocks']:\n"
                   "  if b['kind'] in ('class', 'resource', 'file', 'data'):\n"
                   "    print(b['type'], b['kind'], b.get('name'), b.get('size'), b['ok'])\n"
                   "for s in d['settings']: print(s['key'], '=', s['value'])\n"
                   "print(d['problems'], d['verdict'], d['size'] == " + size + ")\n",
                   EXIT_OK);
  // The script skips the runtime and settings blocks, so four block lines remain. The sizes are
  // those SetUp wrote: 5 for "alpha", 1 for "r". The data block has no name or size, hence None
  // twice, and the control character comes back as the raw byte.
  EXPECT_EQ(got,
            "'Tab\\tName \"x\"' True\n"
            "F file a.txt 5 True\n"
            "B class demo/Main.class " + std::to_string(class_file("demo/Main").size()) + " True\n"
            "b resource q\"uo\\te\x01 grüß 😀.txt 1 True\n"
            "Z data None None True\n"
            "k = v=w \"q\"\nGrüße = ä\nmain.class = demo.Main\nclass.path = %JARDIR%\\hull-boot.jar\n"
            "jars.entry = " + entry + "\n"
            "[] accepted True\n");

  // A refused package: the problems, the verdict and exit 9, still valid JSON.
  std::string bytes = read_text(app);
  // Flipping one bit surely changes the byte and keeps the file size, so what is refused is the
  // content of the last block and not a cut file.
  bytes[bytes.size() - 2] ^= 1;
  write_file(dir / "bad.exe", bytes);
  // The first 18 characters of the problem are just "91 damaged payload"; the wording after them
  // is free to change.
  got = check_json(dir / "bad.exe", "print(d['verdict'], d['problems'][0][:18], [b['ok'] for b in d['blocks']][-1])\n",
                   EXIT_INSPECT);
  EXPECT_EQ(got, "refused 91 damaged payload False\n");
}

}  // namespace
