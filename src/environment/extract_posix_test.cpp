// Extraction on Linux: each file made anew in the run's own directory,
// never through a link, with the mode its content asks for.
#include "environment/extract.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "format/file_blocks_for_tests.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) { return hull_test::read_file_text(path); }

class PosixExtract : public hull_test::TempDirTest {
 protected:
  PosixExtract() : TempDirTest("hull-extract") {}
  void SetUp() override {
    TempDirTest::SetUp();
    dir = work + "/r1-2";
    outside = work + "/outside";
  }

  // The written path, or "" when the record was refused.
  std::string extract(const std::u16string& name, const std::string& data) {
    std::vector<uint8_t> payload = record_of(name, std::vector<uint8_t>(data.begin(), data.end()));
    PayloadRecord record;
    EXPECT_TRUE(read_record(payload.data(), int32_t(payload.size()), &record));
    char16_t* failure = nullptr;
    char16_t* dir16 = utf16_text(dir.c_str());
    char16_t* written = extract_file(dir16, &record, &failure);
    std::string path;
    if (written) path = utf8_text(written);
    tracked_free(written, __LINE__);
    tracked_free(failure, __LINE__);
    tracked_free(dir16, __LINE__);
    return path;
  }


 public:
  std::string dir, outside;
};

mode_t mode_of(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
}

// Whatever stands in the run's directory, a record is written as a new
// file of the run's own or refused; the file outside stays as it was.
TEST_F(PosixExtract, FilesAreTheRunsOwnAndNeverWrittenThroughALink) {
  const struct {
    const char* what;
    std::u16string name;
    std::string data;
    std::function<void(PosixExtract*)> plant;
    bool written;
    mode_t mode;  // of the written file
  } cases[] = {
      {"data", u"a.txt", "data", nullptr, true, 0600},
      {"an ELF image", u"lib/x/native.so", std::string("\x7F" "ELF\x02\x01", 6), nullptr, true, 0700},
      {"a script", u"bin/uname", "#!/bin/sh\necho planted\n", nullptr, true, 0700},
      {"almost a script", u"note", "#", nullptr, true, 0600},
      {"an earlier record of the name", u"a.txt", "later",
       [](PosixExtract* t) { std::ofstream(t->dir + "/a.txt") << "earlier"; }, true, 0600},
      {"a link at the name", u"a.txt", "planted",
       [](PosixExtract* t) { symlink((t->outside + "/keep").c_str(), (t->dir + "/a.txt").c_str()); }, false, 0},
      {"a dangling link at the name", u"a.txt", "planted",
       [](PosixExtract* t) { symlink((t->outside + "/new").c_str(), (t->dir + "/a.txt").c_str()); }, false, 0},
      {"a link on the way", u"lib/a.so", "planted",
       [](PosixExtract* t) { symlink(t->outside.c_str(), (t->dir + "/lib").c_str()); }, false, 0},
      {"a link deeper on the way", u"lib/x/y/a.so", "planted",
       [](PosixExtract* t) {
         mkdir((t->dir + "/lib").c_str(), 0700);
         symlink(t->outside.c_str(), (t->dir + "/lib/x").c_str());
       }, false, 0},
  };
  for (const auto& c : cases) {
    system(("rm -rf '" + dir + "' '" + outside + "'").c_str());
    mkdir(dir.c_str(), 0700);
    mkdir(outside.c_str(), 0700);
    std::ofstream(outside + "/keep") << "mine";
    if (c.plant) c.plant(this);
    std::string path = extract(c.name, c.data);
    std::string expected = dir + "/" + std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(path, c.written ? expected : "") << c.what;
    if (c.written) {
      EXPECT_EQ(read_text(expected), c.data) << c.what;
      EXPECT_EQ(mode_of(expected), c.mode) << c.what;
      for (size_t at = expected.rfind('/'); at > dir.size(); at = expected.rfind('/', at - 1))
        EXPECT_EQ(mode_of(expected.substr(0, at)), 0700u) << c.what << ": " << expected.substr(0, at);
    }
    EXPECT_EQ(read_text(outside + "/keep"), "mine") << c.what;
    EXPECT_EQ(system(("test $(ls -A '" + outside + "' | wc -l) -eq 1").c_str()), 0) << c.what;
  }
}

}  // namespace
