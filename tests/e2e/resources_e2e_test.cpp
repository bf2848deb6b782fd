// A package's icon and version information as Wine's own readers see them
// (resread.exe: GetFileVersionInfoW and VerQueryValueW, ExtractIconExW,
// LoadImageW), on the 32-bit launcher and on a 64-bit image, and the
// package still starts.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"
#include "ico_fixture.h"

namespace {

std::string read_resources(const std::string& exe) {
  return run_exe(std::string(HULL_WIN32_DIR) + "/resread.exe", {windows_path(exe)}).out;
}

}  // namespace

TEST(Resources, WinesReadersSeeTheIconAndVersionOfEitherStub) {
  const std::string dir = make_work_dir("resources");
  write_text(dir + "/app.ico", hullpack_test::sample_icon());
  write_text(dir + "/readme.txt", "read me\n");
  const std::string resources = " --icon " + shell_quote(dir + "/app.ico") +
                                " --version-info 'product=Kelmora Suite' --version-info version=2.1.0-beta"
                                " --version-info 'company=Müller & Söhne' --version-info 'description=Kelmora, the app'"
                                " --version-info 'copyright=© 2026 Müller'";
  const std::string seen =
      "version=2.1.0.0 product-version=2.1.0.0\n"
      "ProductName=Kelmora Suite\n"
      "FileVersion=2.1.0-beta\n"
      "ProductVersion=2.1.0-beta\n"
      "CompanyName=Müller & Söhne\n"
      "FileDescription=Kelmora, the app\n"
      "LegalCopyright=© 2026 Müller\n"
      "InternalName=Kelmora.exe\n"
      "OriginalFilename=Kelmora.exe\n"
      "icons=1\n"
      "extracted=32x32 small=16x16\n"
      "loaded=32x32\n";
  const struct {
    const char* name;
    std::string stub;
    std::string options;
    std::string seen;
    std::string runs;  // in what the package prints
  } cases[] = {
      {"32-bit", stub_path(), resources, seen, "!name=Kelmora ["},
      {"64-bit", std::string(HULL_WIN32_DIR) + "/tiny_stub64.exe", resources, seen, "name=Kelmora resource=kept by the packager"},
      {"none", stub_path(), "", "none: no version information\nicons=0\nloaded=none\n", ""},
  };
  for (const auto& c : cases) {
    std::string exe = dir + "/" + c.name + "/Kelmora.exe", err;
    std::system(("mkdir -p " + shell_quote(dir + "/" + c.name)).c_str());
    ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(c.stub) + " --out " + shell_quote(exe) + " --name Kelmora --file " +
                                  "readme.txt=" + shell_quote(dir + "/readme.txt") + c.options,
                              &err))
        << c.name << "\n" << err;
    EXPECT_EQ(read_resources(exe), c.seen) << c.name;
    RunResult r = run_exe(exe, {"--hull-trace"});
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.runs), std::string::npos) << c.name << "\n" << r.out;
  }
}
