// A package's icon, version information and manifest as Wine's own
// readers see them (resread.exe: GetFileVersionInfoW and VerQueryValueW,
// ExtractIconExW, LoadImageW, FindResourceW and CreateActCtxW), on the
// 32-bit launcher and on a 64-bit image, and the package still starts with
// the default manifest or the user's own.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"
#include "ico_fixture.h"

namespace {

// The default manifest's size, as --inspect gives it for a package; 0
// when it names none.
size_t default_manifest_bytes(const std::string& exe) {
  std::string listing;
  run_hullpack("--inspect " + shell_quote(exe), nullptr, &listing);
  const std::string said = "\nmanifest: the default (";
  const size_t at = listing.find(said);
  return at == std::string::npos ? 0 : std::strtoul(listing.c_str() + at + said.size(), nullptr, 10);
}

std::string read_resources(const std::string& exe) {
  return run_exe(std::string(HULL_WIN32_DIR) + "/resread.exe", {windows_path(exe)}).out;
}

}  // namespace

TEST(Resources, WinesReadersSeeTheIconAndVersionOfEitherStub) {
  const std::string dir = make_work_dir("resources");
  write_text(dir + "/app.ico", hullpack_test::sample_icon());
  write_text(dir + "/readme.txt", "read me\n");
  // A manifest of the user's own, as small as Windows takes one.
  const std::string own_manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" "
      "manifestVersion=\"1.0\"><trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></requestedPrivileges></security>"
      "</trustInfo></assembly>\n";
  write_text(dir + "/own.manifest", own_manifest);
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
      "loaded=32x32\n"
      "manifest=@ bytes, context made\n";
  const struct {
    const char* name;
    std::string stub;
    std::string options;
    std::string seen;
    std::string runs;  // in what the package prints
  } cases[] = {
      {"32-bit", stub_path(), resources, seen, "!name=Kelmora ["},
      {"64-bit", std::string(HULL_WIN32_DIR) + "/tiny_stub64.exe", resources, seen, "name=Kelmora resource=kept by the packager"},
      {"none", stub_path(), "",
       "none: no version information\nicons=0\nloaded=none\nmanifest=@ bytes, context made\n",
       ""},
      {"own manifest", stub_path(), " --manifest " + shell_quote(dir + "/own.manifest"),
       "none: no version information\nicons=0\nloaded=none\nmanifest=" + std::to_string(own_manifest.size()) +
           " bytes, context made\n",
       "!name=Kelmora ["},
  };
  for (const auto& c : cases) {
    std::string exe = dir + "/" + c.name + "/Kelmora.exe", err;
    std::system(("mkdir -p " + shell_quote(dir + "/" + c.name)).c_str());
    ASSERT_EQ(0, run_hullpack("--stub " + shell_quote(c.stub) + " --out " + shell_quote(exe) + " --name Kelmora --file " +
                                  "readme.txt=" + shell_quote(dir + "/readme.txt") + c.options,
                              &err))
        << c.name << "\n" << err;
    std::string seen = c.seen;
    const size_t at = seen.find('@');
    if (at != std::string::npos) seen.replace(at, 1, std::to_string(default_manifest_bytes(exe)));
    EXPECT_EQ(read_resources(exe), seen) << c.name;
    RunResult r = run_exe(exe, {"--hull-trace"});
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.runs), std::string::npos) << c.name << "\n" << r.out;
  }
}
