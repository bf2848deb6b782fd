// Temporary directories of a test's own, removed after it: each test has
// its own (tests run in parallel, as root). Test equipment only.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace hull_test {

// A new directory "<name>-XXXXXX" under $TMPDIR (or /tmp); "" when it
// cannot be made.
std::string make_temp_dir(const std::string& name);
// Removes `dir` and all below it, read-only parts too.
void remove_temp_dir(const std::string& dir);

// A fixture whose every test has `work`, a fresh directory removed after
// it. A test's own SetUp and TearDown call these first and last.
class TempDirTest : public testing::Test {
 protected:
  explicit TempDirTest(const char* name) : name_(name) {}
  void SetUp() override {
    work = make_temp_dir(name_);
    ASSERT_FALSE(work.empty()) << "no temporary directory";
  }
  void TearDown() override {
    if (!work.empty()) remove_temp_dir(work);
  }

  std::string work;

 private:
  const char* name_;
};

}  // namespace hull_test
