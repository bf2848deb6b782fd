// The application manifest of Windows packages: the default one in the
// packages of each of the four stubs, read back from the written file and
// parsed, the user's own in its place, and manifests Windows would refuse
// to start a program with; the stubs' own headers, which the manifest
// does not replace. What Wine's loader makes of it is in the end-to-end
// tests.
#include "app_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "format/little_endian.h"
#include "pe_image.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

const char* const STUBS[] = {HULL_WIN32_DIR "/hull.exe", HULL_WIN32_DIR "/hullc.exe", HULL_WIN64_DIR "/hull64.exe",
                             HULL_WIN64_DIR "/hullc64.exe"};

// The element below `e` along a path of names ("a/b/c"), or nullptr.
const XmlElement* at_path(const XmlElement& e, const std::string& path) {
  const XmlElement* here = &e;
  size_t from = 0;
  while (here != nullptr && from <= path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    const std::string name = path.substr(from, slash - from);
    const XmlElement* next = nullptr;
    for (const XmlElement& c : here->children) {
      if (c.name == name && next == nullptr) next = &c;
    }
    here = next;
    from = slash + 1;
  }
  return here;
}

std::string attribute(const XmlElement* e, const std::string& name) {
  const std::string* v = e == nullptr ? nullptr : xml_attribute(*e, name);
  return v == nullptr ? "(none)" : *v;
}

// The RT_MANIFEST resources of a written package.
std::vector<Resource> manifests_of(const fs::path& exe) {
  const Bytes image = read_file(exe);
  PeImage pe;
  std::vector<Resource> all, manifests;
  std::string why;
  EXPECT_TRUE(read_pe(image.data(), image.size(), &pe, &why)) << why;
  EXPECT_TRUE(read_resources(image, pe, &all, &why)) << why;
  for (const Resource& r : all) {
    if (r.type.text.empty() && r.type.number == RT_MANIFEST_TYPE) manifests.push_back(r);
  }
  return manifests;
}

bool have_stubs() {
  for (const char* s : STUBS) {
    if (!fs::exists(s)) return false;
  }
  return true;
}

}  // namespace

TEST(AppManifest, EveryStubsPackageHasTheDefaultOneWithEachEntry) {
  if (!have_stubs()) GTEST_SKIP() << "needs the four stubs of the cross builds (scripts/build.sh)";
  const fs::path dir = make_temp_dir("manifest-default");
  write_file(dir / "readme.txt", "read me\n");
  for (const char* stub : STUBS) {
    const fs::path exe = dir / (fs::path(stub).stem().string() + "-App.exe");
    CliResult r = run_hullpack(dir, "--stub " + q(stub) + " --out " + q(exe) + " --name App --file readme.txt=" +
                                        q(dir / "readme.txt"));
    ASSERT_EQ(r.code, 0) << stub << "\n" << r.err;
    const std::vector<Resource> manifests = manifests_of(exe);
    ASSERT_EQ(manifests.size(), 1u) << stub;
    EXPECT_EQ(manifests[0].name.number, PROCESS_MANIFEST_ID) << stub;
    EXPECT_EQ(manifests[0].data, default_manifest()) << stub;

    XmlElement root;
    std::string why;
    ASSERT_TRUE(parse_xml(manifests[0].data, &root, &why)) << stub << ": " << why;
    EXPECT_EQ(root.name, "assembly");
    EXPECT_EQ(attribute(&root, "xmlns"), "urn:schemas-microsoft-com:asm.v1");
    EXPECT_EQ(attribute(&root, "manifestVersion"), "1.0");
    const XmlElement* controls = at_path(root, "dependency/dependentAssembly/assemblyIdentity");
    EXPECT_EQ(attribute(controls, "name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(attribute(controls, "version"), "6.0.0.0");
    EXPECT_EQ(attribute(controls, "publicKeyToken"), "6595b64144ccf1df");
    EXPECT_EQ(attribute(controls, "processorArchitecture"), "*");
    EXPECT_EQ(attribute(at_path(root, "trustInfo"), "xmlns"), "urn:schemas-microsoft-com:asm.v3");
    const XmlElement* level = at_path(root, "trustInfo/security/requestedPrivileges/requestedExecutionLevel");
    EXPECT_EQ(attribute(level, "level"), "asInvoker");
    EXPECT_EQ(attribute(level, "uiAccess"), "false");
    EXPECT_EQ(attribute(at_path(root, "application"), "xmlns"), "urn:schemas-microsoft-com:asm.v3");
    const XmlElement* aware = at_path(root, "application/windowsSettings/dpiAware");
    ASSERT_NE(aware, nullptr);
    EXPECT_EQ(aware->text, "true/PM");
    EXPECT_EQ(attribute(aware, "xmlns"), "http://schemas.microsoft.com/SMI/2005/WindowsSettings");
    const XmlElement* awareness = at_path(root, "application/windowsSettings/dpiAwareness");
    ASSERT_NE(awareness, nullptr);
    EXPECT_EQ(awareness->text, "PerMonitorV2, PerMonitor, system");
    EXPECT_EQ(attribute(awareness, "xmlns"), "http://schemas.microsoft.com/SMI/2016/WindowsSettings");
    const XmlElement* compatibility = at_path(root, "compatibility/application");
    ASSERT_NE(compatibility, nullptr);
    EXPECT_EQ(attribute(at_path(root, "compatibility"), "xmlns"), "urn:schemas-microsoft-com:compatibility.v1");
    std::vector<std::string> systems;
    for (const XmlElement& os : compatibility->children) systems.push_back(attribute(&os, "Id"));
    EXPECT_EQ(systems, (std::vector<std::string>{"{e2011457-1546-43c5-a5fe-008deee3d3f0}",    // Vista
                                                 "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                                                 "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                                                 "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}))  // 10 and 11
        << stub;
    CliResult listed = run_hullpack(dir, "--inspect " + q(exe));
    EXPECT_NE(listed.out.find("\nmanifest: the default ("), std::string::npos) << listed.out;
    listed = run_hullpack(dir, "--inspect " + q(exe) + " --json");
    EXPECT_NE(listed.out.find("\"manifest\": \"default\""), std::string::npos) << listed.out;
  }
  fs::remove_all(dir);
}

TEST(AppManifest, TheUsersOwnReplacesTheDefault) {
  if (!have_stubs()) GTEST_SKIP() << "needs the four stubs of the cross builds (scripts/build.sh)";
  const fs::path dir = make_temp_dir("manifest-own");
  write_file(dir / "readme.txt", "read me\n");
  const std::string own =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n<!-- mine -->\n"
      "<asm:assembly xmlns:asm='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>"
      "<asm:description>Caf\xC3\xA9 &amp; <![CDATA[<b>]]>&#x41;</asm:description></asm:assembly>\n";
  write_file(dir / "own.manifest", own);
  const fs::path exe = dir / "App.exe";
  CliResult r = run_hullpack(dir, "--stub " + q(STUBS[2]) + " --out " + q(exe) + " --name App --manifest " +
                                      q(dir / "own.manifest") + " --file readme.txt=" + q(dir / "readme.txt"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Resource> manifests = manifests_of(exe);
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0].data, own);
  XmlElement root;
  std::string why;
  ASSERT_TRUE(parse_xml(own, &root, &why)) << why;
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].text, "Caf\xC3\xA9 & <b>A");
  CliResult listed = run_hullpack(dir, "--inspect " + q(exe));
  EXPECT_NE(listed.out.find("\nmanifest: the package's own (" + std::to_string(own.size()) + " bytes"), std::string::npos)
      << listed.out;
  fs::remove_all(dir);
}

TEST(AppManifest, OnesWindowsWouldNotStartAreRefusedWithNothingWritten) {
  if (!have_stubs()) GTEST_SKIP() << "needs the four stubs of the cross builds (scripts/build.sh)";
  const fs::path dir = make_temp_dir("manifest-refused");
  const std::string assembly = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
  const struct {
    const char* name;
    std::string text;
    const char* said;
  } cases[] = {
      {"empty", "", "it holds no element"},
      {"unclosed", assembly + "<dependency>", "the element <dependency> is not closed (line 1)"},
      {"crossed", assembly + "<a><b></a></b></assembly>", "</a> closes <b>"},
      {"bare ampersand", assembly + "R&D</assembly>", "an \"&\" that starts no reference"},
      {"unknown entity", assembly + "&nbsp;</assembly>", "the reference &nbsp; is not one XML knows"},
      {"unquoted", "<assembly manifestVersion=1.0/>", "an attribute's value is not quoted"},
      {"twice", "<assembly a='1' a='2'/>", "the attribute a is given twice"},
      {"two roots", assembly + "</assembly>\n<assembly/>", "a second element follows the root element (line 2)"},
      {"doctype", "<!DOCTYPE assembly>" + assembly + "</assembly>", "document type"},
      {"comment", assembly + "<!-- a -- b --></assembly>", "a comment holds \"--\""},
      {"control", assembly + "\x01</assembly>", "the control character 1"},
      {"latin-1", assembly + "Caf\xE9</assembly>", "it is not UTF-8 text"},
      {"other root", "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"/>", "its root element is <application>"},
      {"no namespace", "<assembly manifestVersion=\"1.0\"/>", "not of the namespace urn:schemas-microsoft-com:asm.v1"},
      {"no version", "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\"/>", "manifestVersion=\"1.0\""},
  };
  for (const auto& c : cases) {
    write_file(dir / "bad.manifest", c.text);
    const fs::path exe = dir / "App.exe";
    CliResult r = run_hullpack(dir, "--stub " + q(STUBS[0]) + " --out " + q(exe) + " --name App --manifest " +
                                        q(dir / "bad.manifest"));
    EXPECT_EQ(r.code, EXIT_RESOURCE) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("error 11: the manifest \"" + (dir / "bad.manifest").string() + "\" is not one Windows"),
              std::string::npos)
        << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_FALSE(fs::exists(exe)) << c.name;
  }
  CliResult linux_stub = run_hullpack(dir, "--linux --out " + q(dir / "app") + " --name App --manifest " +
                                               q(dir / "bad.manifest"));
  EXPECT_EQ(linux_stub.code, EXIT_USAGE) << linux_stub.err;
  EXPECT_NE(linux_stub.err.find("--manifest needs a Windows stub"), std::string::npos) << linux_stub.err;
  fs::remove_all(dir);
}

// The headers Windows reads before any manifest: a subsystem version of
// Vista's (below it the process is a legacy one) and terminal-server
// awareness, in each stub and in a package built on it.
TEST(AppManifest, StubHeadersAreTerminalServerAwareWithSubsystemSix) {
  if (!have_stubs()) GTEST_SKIP() << "needs the four stubs of the cross builds (scripts/build.sh)";
  const fs::path dir = make_temp_dir("manifest-headers");
  write_file(dir / "readme.txt", "read me\n");
  for (const char* stub : STUBS) {
    const fs::path exe = dir / "App.exe";
    CliResult r = run_hullpack(dir, "--stub " + q(stub) + " --out " + q(exe) + " --name App --file readme.txt=" +
                                        q(dir / "readme.txt"));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const fs::path& image_path : {fs::path(stub), exe}) {
      const Bytes image = read_file(image_path);
      PeImage pe;
      std::string why;
      ASSERT_TRUE(read_pe(image.data(), image.size(), &pe, &why)) << image_path << ": " << why;
      const uint8_t* optional = image.data() + pe.optional_at;
      EXPECT_EQ(read_le16(optional + 40), 6) << image_path << ": operating system version";
      EXPECT_EQ(read_le16(optional + 48), 6) << image_path << ": subsystem version";
      EXPECT_EQ(read_le16(optional + 50), 0) << image_path << ": subsystem version";
      EXPECT_NE(read_le16(optional + 70) & 0x8000, 0) << image_path << ": IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE";
      EXPECT_NE(read_le16(optional + 70) & 0x0040, 0) << image_path << ": dynamic base kept";
    }
    fs::remove(exe);
  }
  fs::remove_all(dir);
}
