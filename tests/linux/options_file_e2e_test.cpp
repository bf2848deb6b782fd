// The options file beside a Linux executable, against the machine's HotSpot:
// what an administrator writes there reaches the VM after the package's own
// options, so its -Xmx and -D win, and a line the VM refuses ends the run
// with the file and the line named.
#include <gtest/gtest.h>

#include <string>

#include "linux_test_support.h"
#include "support/suite_dir.h"
#include "support/temp_dir.h"

namespace {

class OptionsFile : public testing::Test {
 protected:
  void SetUp() override {
    work = hull_test::make_suite_dir("hull-options-file", &cache);
    ASSERT_FALSE(work.empty());
  }
  void TearDown() override { hull_test::remove_temp_dir(work); }

  int sh(const std::string& command) {
    return hull_test::run_in(work, "LC_ALL=C.UTF-8 XDG_CACHE_HOME=" + quote(cache), command);
  }
  // eq.Props with the package's own heap and property.
  std::string package(const std::string& name, const std::string& more = "") {
    std::string out = work + "/" + name;
    EXPECT_EQ(sh(quote(HULLPACK_PATH) + " --stub " + quote(HULL_NATIVE_PATH) + " --out " + quote(out) +
                 " --name Props --classes " + quote(EQUIVALENCE_CLASSES) +
                 " --main-class eq.Props --java-options '-Xmx256m -Dwho=package' " + more + " >pack.txt 2>&1"),
              0)
        << read_text(work + "/pack.txt");
    return out;
  }
  // Runs `app` with the trace on; its exit code, with its output in out/err.
  int run(const std::string& app) {
    return sh(quote(app) + " --hull-jvm=" + quote(HULL_TEST_JVM) + " --hull-trace who >out.txt 2>err.txt");
  }
  std::string out() { return read_text(work + "/out.txt"); }
  std::string err() { return read_text(work + "/err.txt"); }

  std::string work, cache;
};

TEST_F(OptionsFile, ItsHeapAndPropertiesWinOverThePackages) {
  std::string app = package("props");
  ASSERT_EQ(run(app), 0) << err();
  EXPECT_NE(out().find("max heap MiB: 256\nwho: package\n"), std::string::npos) << out();
  EXPECT_NE(out().find("options file=" + app + ".options"), std::string::npos) << out();
  EXPECT_NE(out().find("options file: none"), std::string::npos) << out();

  write_text(app + ".options", "# an administrator's memory\n-Xmx64m\n  -Dwho=admin of %EXEDIR%  \n");
  ASSERT_EQ(run(app), 0) << err();
  EXPECT_NE(out().find("max heap MiB: 64\nwho: admin of " + work + "\n"), std::string::npos) << out();
  EXPECT_NE(out().find("options file=" + app + ".options"), std::string::npos) << out();
  EXPECT_NE(out().find("options file line 2: -Xmx64m"), std::string::npos) << out();
  EXPECT_NE(out().find("options file line 3: -Dwho=admin of " + work), std::string::npos) << out();
}

// Each refusal names the file and the line, and the application never runs.
TEST_F(OptionsFile, ALineTheVmRefusesEndsTheRunWithItsNumber) {
  std::string app = package("props");
  const std::string file = app + ".options";
  const struct {
    std::string text;
    int exit_code;
    std::string report;
  } cases[] = {
      // HotSpot's own refusals, which it prints above the report.
      {"-Dok=1\n-Xmx1q\n", 85, "85 The Java VM refused the option on line 2 of the options file " + file + ": -Xmx1q."},
      {"-XX:+MaxHeapSize\n", 85, "85 The Java VM refused the option on line 1 of the options file " + file},
      // A value it takes but cannot start with: it gives up while it starts.
      {"-Dok=1\n-Xmx1k\n", 87,
       "87 The Java VM could not start with the options of the options file " + file + ": Too small maximum heap."},
      // What the launcher tells before the VM.
      {"Xmx1g\n", 84, "84 Line 1 of the options file " + file + " cannot be given to the Java VM: a JVM option"},
      {"-Dname=caf\xE9\n", 84, "84 Line 1 of the options file " + file + " cannot be given to the Java VM: it holds"},
  };
  for (const auto& c : cases) {
    write_text(file, c.text);
    EXPECT_EQ(run(app), c.exit_code) << c.text << err();
    EXPECT_NE(err().find("Props (props): " + c.report), std::string::npos) << c.text << err();
    EXPECT_EQ(out().find("max heap MiB"), std::string::npos) << c.text << out();
  }
  // A file that cannot be read is no file to pass over.
  std::remove(file.c_str());
  mkdir(file.c_str(), 0700);
  EXPECT_EQ(run(app), 86) << err();
  EXPECT_NE(err().find("86 The options file " + file + " cannot be read"), std::string::npos) << err();
}

TEST_F(OptionsFile, APackageThatSaysOffReadsNone) {
  std::string app = package("fixed", "--no-options-file");
  write_text(app + ".options", "-Xmx64m\n-Dwho=admin\nnot an option\n");
  ASSERT_EQ(run(app), 0) << err();
  EXPECT_NE(out().find("max heap MiB: 256\nwho: package\n"), std::string::npos) << out();
  EXPECT_NE(out().find("options file: off"), std::string::npos) << out();
}

}  // namespace

namespace {

// What the file says of class-data sharing counts as the package's own
// would: the launcher then plans no start-up archive, whose options the
// VM would refuse beside the file's.
TEST_F(OptionsFile, ItsSharingOptionsLeaveTheStartUpArchiveOut) {
  std::string app = package("sharing");
  for (const char* option : {"-Xshare:off", "-XX:SharedArchiveFile=none.jsa"}) {
    write_text(app + ".options", std::string(option) + "\n");
    EXPECT_EQ(run(app), 0) << option << err();
    EXPECT_NE(out().find("max heap MiB: 256\nwho: package\n"), std::string::npos) << option << out();
    EXPECT_NE(out().find("start-up archive: none"), std::string::npos) << option << out();
  }
}

}  // namespace
