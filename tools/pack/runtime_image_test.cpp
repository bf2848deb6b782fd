// --runtime against the stub: what an image must hold to be carried, how
// its files become R blocks, and the settings it brings.
#include "runtime_image.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "listing.h"
#include "utf.h"
#include "pack.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/records.h"
#include "settings.h"
#include "test_support.h"

namespace {

using namespace hullpack;
using namespace hullpack_test;

size_t count_of_warnings(const std::vector<std::string>& warnings, const std::string& part) {
  size_t n = 0;
  for (const std::string& w : warnings) n += w.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// An ELF header's first 20 bytes: the class (1 or 2) and the machine.
std::string elf(char elf_class, uint16_t machine) {
  std::string h = "\x7F" "ELF" + std::string(16, '\0');
  h[4] = elf_class;
  h[5] = 1;
  h[18] = char(machine & 0xFF);
  h[19] = char(machine >> 8);
  return h;
}

class RuntimeImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options = PackOptions{};
    dir = make_temp_dir("hullpack_runtime");
    write_file(dir / "hull", elf(2, 62) + fake_stub().substr(2));
    write_file(dir / "image/release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"17.0.9\"\n");
    write_file(dir / "image/lib/server/libjvm.so", elf(2, 62) + "vm");
    write_file(dir / "image/bin/java", "launcher");
    fs::permissions(dir / "image/bin/java", fs::perms::owner_exec, fs::perm_options::add);
    options.stub = (dir / "hull").string();
    options.out = (dir / "app").string();
    options.display_name = "App";
    options.runtime_dir = (dir / "image").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  int pack_code(std::string* what = nullptr) {
    try {
      pack(options);
      return 0;
    } catch (const Failure& f) {
      if (what) *what = f.what();
      return f.code;
    }
  }
  fs::path dir;
  PackOptions options;
};

// Every file an R block in name order: its path, the flags byte, its bytes;
// the settings name the entry and admit the image's version.
TEST_F(RuntimeImageTest, EveryFileIsAPlainRecordWithItsProgramBit) {
  ASSERT_EQ(pack_code(), 0);
  const Bytes out = read_file(dir / "app");
  std::vector<std::pair<std::u16string, std::string>> seen;
  for (int32_t pos = scan_blocks(out.data(), 0, int32_t(out.size())); pos > 0;
       pos = scan_blocks(out.data(), pos + BLOCK_HEADER_SIZE + block_length(out.data() + pos), int32_t(out.size()))) {
    if (block_type(out.data() + pos) != BLOCK_RUNTIME) continue;
    PayloadRecord r;
    ASSERT_TRUE(read_record(out.data() + pos + BLOCK_HEADER_SIZE, block_length(out.data() + pos), &r));
    seen.emplace_back(r.name, std::string(reinterpret_cast<const char*>(r.data), size_t(r.data_length)));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, u"bin/java");
  EXPECT_EQ(seen[0].second, std::string(1, char(RUNTIME_PROGRAM)) + "launcher");
  EXPECT_EQ(seen[1].first, u"lib/server/libjvm.so");
  EXPECT_EQ(seen[1].second, std::string(1, '\0') + elf(2, 62) + "vm");
  EXPECT_EQ(seen[2].first, u"release");
  std::string settings;
  for (const ListedSetting& s : list_package((dir / "app").string()).settings)
    settings += utf16_to_utf8(s.key) + "=" + utf16_to_utf8(s.value).substr(0, 7) + "\n";
  EXPECT_EQ(settings, "runtime.entry=sha256-\njava.min=17.0.9\njava.max=17.0.9\n");
}

// A link to a file is carried as that file; one that leads out of the
// image is said, naming it and where it leads, and one inside is not.
TEST_F(RuntimeImageTest, ALinkOutOfTheImageIsCarriedWithAWarning) {
  write_file(dir / "notice.txt", "outside");
  fs::create_symlink(dir / "notice.txt", dir / "image/NOTICE");
  fs::create_symlink("java", dir / "image/bin/java2");
  PackResult result = pack(options);
  std::string warnings;
  for (const std::string& w : result.warnings) warnings += w + "\n";
  EXPECT_NE(warnings.find("the runtime image's link NOTICE -> " + fs::canonical(dir / "notice.txt").string() +
                          " leads out of the image; carried as the file it names"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("java2"), std::string::npos) << warnings;
  EXPECT_EQ(count_of_warnings(result.warnings, "leads out of the image"), 1u);
}

// A runtime whose bytes are not the content runtime.entry was made from (a
// file changed after packaging, its block's checksums made anew) is refused
// by --inspect as the launcher refuses it, naming both names; the package
// as made is accepted.
TEST_F(RuntimeImageTest, InspectRefusesARuntimeThatIsNotItsEntrysContent) {
  ASSERT_EQ(pack_code(), 0);
  EXPECT_TRUE(list_package((dir / "app").string()).problems.empty());
  Bytes out = read_file(dir / "app");
  const int32_t size = int32_t(out.size());
  for (int32_t pos = scan_blocks(out.data(), 0, size); pos > 0;
       pos = scan_blocks(out.data(), pos + BLOCK_HEADER_SIZE + block_length(out.data() + pos), size)) {
    uint8_t* header = out.data() + pos;
    if (block_type(header) != BLOCK_RUNTIME) continue;
    // The record is stored plain: its last byte is the file's last.
    const int32_t n = block_length(header);
    header[BLOCK_HEADER_SIZE + n - 1] ^= 1;
    make_block_header(header, BLOCK_RUNTIME, payload_hash(header + BLOCK_HEADER_SIZE, n), n);
    break;
  }
  write_file(dir / "app", std::string(out.begin(), out.end()));
  const Listing l = list_package((dir / "app").string());
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0].rfind("99 misnamed cache entry: the carried runtime image hash to sha256-", 0), 0u) << l.problems[0];
  EXPECT_NE(l.problems[0].find(", but runtime.entry names sha256-"), std::string::npos) << l.problems[0];
}

// What keeps an image out, each refused before anything is written.
TEST_F(RuntimeImageTest, ImagesThatDoNotSuitTheStubAreRefused) {
  const struct {
    const char* what;
    std::function<void()> change;
    int code;
    const char* says;
  } rows[] = {
      {"no release file", [&] { fs::remove(dir / "image/release"); }, EXIT_RUNTIME, "has no release file"},
      {"no version", [&] { write_file(dir / "image/release", "IMPLEMENTOR=x\n"); }, EXIT_RUNTIME, "no JAVA_VERSION"},
      {"no library", [&] { fs::remove(dir / "image/lib/server/libjvm.so"); }, EXIT_RUNTIME, "has no lib/server/libjvm.so"},
      {"a 32-bit library", [&] { write_file(dir / "image/lib/server/libjvm.so", elf(1, 3)); }, EXIT_RUNTIME,
       "lib/server/libjvm.so is a library for 32-bit Linux (i386), the stub is 64-bit Linux (x86-64)"},
      {"a Windows image", [&] { fs::remove(dir / "image/lib/server/libjvm.so");
                                write_file(dir / "image/bin/server/jvm.dll", "MZ"); }, EXIT_RUNTIME, "has no lib/server"},
      {"not a directory", [&] { options.runtime_dir = (dir / "image/release").string(); }, EXIT_INPUT, "not a directory"},
      {"a link to nothing", [&] { fs::create_symlink(dir / "gone", dir / "image/lib/gone"); }, EXIT_INPUT, "a link to a directory or to nothing"},
      {"its entry in the settings", [&] { options.settings = {make_setting("runtime.entry", "sha256-0", "t")}; },
       EXIT_SETTINGS, "hullpack's own"},
      {"with --jlink", [&] { options.jlink = true; }, EXIT_USAGE, "give one of them"},
      {"--add-modules alone", [&] { options.runtime_dir.clear(); options.add_modules = {"java.sql"}; }, EXIT_USAGE, "goes with --jlink"},
  };
  for (const auto& row : rows) {
    TearDown();
    SetUp();
    row.change();
    std::string what;
    EXPECT_EQ(pack_code(&what), row.code) << row.what << ": " << what;
    EXPECT_NE(what.find(row.says), std::string::npos) << row.what << ": " << what;
    EXPECT_FALSE(fs::exists(dir / "app")) << row.what;
  }
}

}  // namespace
