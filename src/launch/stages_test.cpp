#include "launch/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/platform.h"
#include "format/file_blocks_for_tests.h"
#include "format/target_path.h"
#include "format/blocks.h"

TEST(ModulePath, SplitsAtTheLastSeparatorPastTheFirstUnit) {
  const struct {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
  } cases[] = {
      {u"C:\\Program Files\\Demo\\App.exe", u"C:\\Program Files\\Demo", u"App.exe"},
      {u"App.exe", u".", u"built-in.exe"},        // no separator at all
      {u"\\App.exe", u".", u"built-in.exe"},      // the only separator at index 0
      {u"C:\\a\\", u"C:\\a", u""},                // a trailing separator leaves an empty name
      {u"\\\\host\\share\\x.exe", u"\\\\host\\share", u"x.exe"},
  };
  // Written with '\\'; each system splits at its own separator.
  auto native = [](std::u16string path) {
    for (char16_t& u : path)
      if (u == u'\\') u = PATH_SEPARATOR;
    return path;
  };
  for (const auto& c : cases) {
    char16_t* dir = const_cast<char16_t*>(FALLBACK_CURRENT_DIR);
    char16_t* name = const_cast<char16_t*>(u"built-in.exe");
    std::u16string path = native(c.path);
    split_module_path(path.c_str(), &dir, &name);
    EXPECT_EQ(std::u16string(dir), native(c.dir));
    EXPECT_EQ(std::u16string(name), c.name);
  }
}

// The record check refuses, before anything is written, every F and J
// record that is damaged, would land outside the ResourceDir or does not
// fit the target path, and every B and b record that is damaged (the VM
// gets their names, the disk does not); other block types are not its
// business.
TEST(CheckFileRecords, RefusesWhatMustNotBeWritten) {
  const char16_t* dir = u"C:\\Users\\u\\AppData\\Local\\HullRuns\\r1-2";
  std::vector<uint8_t> bad_n = record_of(u"a", {1});
  bad_n[3] = 0x80;  // N negative
  std::vector<uint8_t> bad_l = record_of(u"a", {1, 2});
  bad_l.pop_back();  // L beyond the payload
  std::u16string longest(TARGET_PATH_UNITS - 2 - std::u16string(dir).size(), u'n');
  const struct {
    const char* what;
    char type;
    std::vector<uint8_t> payload;
    const char16_t* message;
  } cases[] = {
      {"good", 'F', record_of(u"lib/x/a.dll", {1, 2}), nullptr},
      {"good installer", 'J', record_of(u"setup.exe", {}), nullptr},
      {"longest name", 'F', record_of(longest, {}), nullptr},
      {"no record in a class block", 'B', {1, 2, 3}, u"95 A data record inside App.exe is damaged."},
      {"resource L beyond", 'b', bad_l, u"95 A data record inside App.exe is damaged."},
      {"class name that is no file name", 'B', record_of(u"../x.class", {1}), nullptr},
      {"no record in a Z block", 'Z', {1, 2, 3}, nullptr},
      {"shorter than a record", 'F', {1, 2, 3}, u"95 A data record inside App.exe is damaged."},
      {"negative N", 'J', bad_n, u"95 A data record inside App.exe is damaged."},
      {"L beyond", 'F', bad_l, u"95 A data record inside App.exe is damaged."},
      {"step up", 'F', record_of(u"a/../../evil.dll", {1}),
       u"96 The package holds a file named \"a/../../evil.dll\" that would be written outside its directory."},
      {"absolute", 'J', record_of(u"\\evil.exe", {1}),
       u"96 The package holds a file named \"\\evil.exe\" that would be written outside its directory."},
      {"drive", 'F', record_of(u"D:evil", {1}),
       u"96 The package holds a file named \"D:evil\" that would be written outside its directory."},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> blocks = {file_block('F', u"first.txt", {7}),
                                                block_of(c.type, c.payload)};
    std::vector<const uint8_t*> table = table_of(blocks);
    char16_t* message = check_file_records(table.data(), 2, u"App.exe", dir);
    EXPECT_EQ(std::u16string(c.message ? c.message : u"<none>"),
              std::u16string(message ? message : u"<none>"))
        << c.what;
  }
  std::u16string too_long = longest + u"n";
  std::vector<std::vector<uint8_t>> blocks = {file_block('F', too_long, {})};
  char16_t* message = check_file_records(table_of(blocks).data(), 1, u"App.exe", dir);
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(0, std::u16string(message).find(u"23 The file " + too_long + u" cannot be written"));
}

// Only the leading 14 + 2N bytes are read: a block that claims 256 MiB of
// data behind a head that alone is in memory passes, where a check that
// unscrambled the whole payload would copy far past the head.
TEST(CheckFileRecords, ReadsOnlyTheRecordsLeadingBytes) {
  const int32_t claimed = 256 << 20;
  std::vector<uint8_t> head = record_of(u"big.bin", {});
  head[10 + 2 * 7 + 3] = uint8_t(claimed >> 24);
  std::vector<std::vector<uint8_t>> blocks = {
      block_of('F', head, int32_t(head.size()) + claimed)};
  EXPECT_EQ(nullptr, check_file_records(table_of(blocks).data(), 1, u"App.exe", u"C:\\r"));
}
