#include "discovery/discovery.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/entries.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/wine_test_support.h"
#include "discovery/discovery_texts.h"
#include "discovery/image.h"
#include "discovery/version.h"
#include "support/discovery_fixture_win32.h"

namespace {

using namespace hull_test;


const char* RANGE_1_6 = "\njava.min=1.6\njava.max=1.6\n";

// The no-runtime message when nothing was seen: every place the search
// looked, the settings' own runtime (`own`, when they name one) first, and
// `java_home` as JAVA_HOME's line says it.
std::u16string none_at_all(const std::u16string& java_home = u"not set", const std::u16string& own = u"") {
  std::u16string views = u16(std::string(" (") + OWN_WORD + " and " + OTHER_WORD + " views)");
  std::u16string places = own.empty() ? u"" : u"\r\n- the program's own Java runtime, " + own;
  for (const char16_t* key : {u"SOFTWARE\\JavaSoft\\Java Runtime Environment", u"SOFTWARE\\JavaSoft\\JDK",
                              u"SOFTWARE\\JavaSoft\\JRE", u"SOFTWARE\\JavaSoft\\Java Development Kit",
                              u"SOFTWARE\\Eclipse Adoptium", u"SOFTWARE\\AdoptOpenJDK", u"SOFTWARE\\Microsoft\\JDK",
                              u"SOFTWARE\\Azul Systems\\Zulu"}) {
    places += u"\r\n- the registry at HKEY_LOCAL_MACHINE\\" + std::u16string(key) + views;
  }
  return u"10 App.exe needs Java 1.8 or later, and no Java runtime was found on this computer; it carries no "
         u"installer for one. It looked for one in these places:" +
         places + u"\r\n- JAVA_HOME (" + java_home + u")\r\n- every java.exe on the search path (PATH)" +
         u"\r\nTo use a Java runtime that is installed elsewhere, set JAVA_HOME to its home directory.";
}

// The current runtime wins while it lies in the range, even against a
// higher registered one; outside the range the highest fitting subkey wins.
TEST_F(Discovery, CurrentRuntimeInsideAndOutsideTheRange) {
  std::u16string old_lib = make_runtime(u"jre6");
  std::u16string new_lib = make_runtime(u"jre8");
  register_runtime(u"1.6", old_lib);
  register_runtime(u"1.6.0_31", old_lib);
  register_runtime(u"1.8.0_402", new_lib);
  set_current(u"1.6");
  char16_t* error = nullptr;
  EXPECT_EQ(old_lib, found("\njava.min=1.6\njava.max=1.8\n", &error));
  set_current(u"1.8.0_402");
  EXPECT_EQ(old_lib, found(RANGE_1_6, &error)) << "1.6.0_31 lies in 1.6.0.0-1.6.9999.9999, 1.8 above";
  EXPECT_EQ(new_lib, found("\njava.min=1.6\njava.max=1.8\n", &error));
  EXPECT_EQ(nullptr, error);
}

// The best subkey: highest fitting version whose library exists; a deleted
// library, a directory named like the library and a library value that is
// no string are passed over even at the highest version, and a name
// without digits is never taken, even when the range admits version 0.
TEST_F(Discovery, BestSubkeySkipsDeletedLibrariesAndDigitFreeNames) {
  std::u16string a = make_runtime(u"a"), b = make_runtime(u"b"), gone = make_runtime(u"gone");
  std::u16string plain = make_runtime(u"plain");
  std::u16string folder = make_runtime(u"folder");
  register_runtime(u"1.6.0_20", a);
  register_runtime(u"1.6.0_31", b);
  register_runtime(u"1.6.0_45", gone);
  register_runtime(u"1.6.0_46", folder);
  set_binary(OWN, std::u16string(CLASSIC) + u"\\1.6.0_47", u"RuntimeLib", to_8(a));
  register_runtime(u"1.7.0", a);
  register_runtime(u"latest", plain);
  ASSERT_TRUE(DeleteFileW(w(gone)));
  ASSERT_TRUE(DeleteFileW(w(folder)));
  ASSERT_TRUE(CreateDirectoryW(w(folder), nullptr));
  EXPECT_EQ(b, text(registry_search(java_version(u"1.6", 0), java_version(u"1.6", 9999))));
  EXPECT_EQ(u"(null)", text(registry_search(0, 0))) << "only \"latest\" has version 0";
  EXPECT_EQ(a, text(registry_search(0, 9999999999999999)));
}

// Of two subkeys whose names give the same number, the first that the
// registry enumerates wins.
TEST_F(Discovery, EqualVersionsGoToTheFirstEnumerated) {
  std::u16string a = make_runtime(u"a"), b = make_runtime(u"b");
  register_runtime(u"1.7", a);
  register_runtime(u"1.7.0", b);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment", 0,
                                         KEY_READ, &key));
  char first[64];
  DWORD size = sizeof first;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 0, first, &size, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
  EXPECT_EQ(std::string(first) == "1.7" ? a : b, text(registry_search(0, 9999999999999999)));
}

// A private runtime that exists is taken before the registry, one that does
// not is traced as such and the registry answers; a switch path is taken
// as it is, untested.
TEST_F(Discovery, SwitchPathThenPrivateRuntimeThenRegistry) {
  std::u16string registered = make_runtime(u"registered");
  register_runtime(u"1.8.0_402", registered);
  std::u16string own = make_runtime(u"jre");
  const char* settings = "\njre.path=jre\\bin\\client\\jvm.dll\n";
  char16_t* error = nullptr;
  char16_t no_such[] = u"C:\\no\\such\\jvm.dll";
  RuntimeSearch search;
  EXPECT_EQ(std::u16string(no_such), text(find_jvm(settings, dir_.c_str(), no_such, &search)));
  std::filesystem::create_directories(std::filesystem::path(w(dir_)) / "folder" / "jvm.dll");
  trace_flag = 1;
  testing::internal::CaptureStdout();
  std::u16string with_own = found(settings, &error);
  std::u16string without_own = found("\njre.path=nothing\\jvm.dll\n", &error);
  std::u16string directory = found("\njre.path=folder\\jvm.dll\n", &error);
  std::string traced = testing::internal::GetCapturedStdout();
  trace_flag = 0;
  EXPECT_EQ(own, with_own);
  EXPECT_EQ(registered, without_own);
  EXPECT_EQ(registered, directory) << "a directory named like the library is none";
  EXPECT_NE(std::string::npos, traced.find("!private jvm " + to_8(dir_) + "\\folder\\jvm.dll: not found ["))
      << traced;
  EXPECT_NE(std::string::npos, traced.find("!private jvm " + to_8(dir_) + "\\jre\\bin\\client\\jvm.dll: found ["))
      << traced;
  EXPECT_NE(std::string::npos, traced.find("!private jvm " + to_8(dir_) + "\\nothing\\jvm.dll: not found ["))
      << traced;
  EXPECT_EQ(nullptr, error);
}

// A switch directory is a runtime's home: its library is found as below
// any home (server, client, a JDK 8's own runtime), separators at its end
// or not; one with none is message 31 naming the paths tried, and the
// sources are not asked, though one has a runtime.
TEST_F(Discovery, TheSwitchTakesARuntimesHome) {
  register_runtime(u"1.8.0_402", make_runtime(u"registered"));
  const std::u16string empty = home_of(u"empty");
  std::filesystem::create_directories(std::filesystem::path(w(empty)) / "bin" / "server" / "jvm.dll");
  const struct {
    const char* what;
    std::u16string home, library;
  } rows[] = {
      {"server", home_of(u"server"), make_home(u"server", "17.0.2", SERVER)},
      {"client, the home ending in a separator", home_of(u"client") + u"\\", make_home(u"client", "", CLIENT)},
      {"a JDK 8", home_of(u"jdk8"), make_home(u"jdk8", "1.8.0_402", JDK8)},
      {"none below it (a directory named like the library)", empty, u"(null)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RuntimeSearch search;
    std::u16string home = row.home;
    char16_t* library = find_jvm("\n", dir_.c_str(), &home[0], &search);
    EXPECT_EQ(row.library, text(library));
    if (library != nullptr) continue;
    EXPECT_EQ(u"31 The directory " + empty + u" given by --hull-jvm= holds no Java runtime library: there is no " +
                  empty + u"\\bin\\server\\jvm.dll, " + empty + u"\\bin\\client\\jvm.dll, " + empty +
                  u"\\jre\\bin\\server\\jvm.dll or " + empty + u"\\jre\\bin\\client\\jvm.dll.",
              text(no_runtime_message(&search, u"App.exe", false)));
  }
}

// No runtime that fits and no installer: the message names the range and
// every runtime seen, where, and why it was passed over; "none" only when
// there is none.
TEST_F(Discovery, NoRuntimeNoInstaller) {
  char16_t* error = nullptr;
  EXPECT_EQ(u"(null)", found("\n", &error));
  ASSERT_NE(nullptr, error);
  EXPECT_EQ(none_at_all(), std::u16string(error));
  // A JAVA_HOME with no runtime below it, and the settings' own runtime
  // missing, are named among the places.
  std::u16string nowhere = dir_ + u"\\nowhere";
  start_environment(nowhere.c_str(), nullptr);
  EXPECT_EQ(u"(null)", found("\njre.path=jre\\bin\\server\\jvm.dll\n", &error));
  EXPECT_EQ(none_at_all(nowhere, dir_ + u"\\jre\\bin\\server\\jvm.dll"), text(error));
  start_environment(nullptr, nullptr);

  std::u16string lib = make_runtime(u"old");
  register_runtime(u"1.5.0", lib);
  std::u16string newer = make_home(u"newer", "21.0.1");
  start_environment(home_of(u"newer").c_str(), nullptr);
  const std::u16string bits = OWN_BITNESS == 64 ? u"64" : u"32";
  EXPECT_EQ(u"(null)", found("\njava.min=11\njava.max=17\n", &error));
  ASSERT_NE(nullptr, error);
  EXPECT_EQ(10, leading_number(error));
  const std::u16string message(error);
  for (const std::u16string& part : {
           std::u16string(u"10 App.exe needs Java 11 to 17, and it carries no installer for one. The Java runtimes "
                          u"found on this computer do not fit:\r\n"),
           u"\r\n- Java 1.5.0 (" + bits + u"-bit), " + lib +
               u" in the registry at HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.5.0 (" + bits +
               u"-bit view): older than the program needs",
           u"\r\n- Java 21.0.1 (" + bits + u"-bit), " + newer + u" through JAVA_HOME (" + home_of(u"newer") +
               u"): newer than the program takes",
       }) {
    EXPECT_NE(std::u16string::npos, message.find(part)) << to_8(part) << "\n" << to_8(message);
  }
  start_environment(nullptr, nullptr);
}


// The layouts of the search, each registered alone as its installer (or
// the user) leaves it: one row each, with a range its version lies in and
// one it lies outside, so that the version read (a key's name, a release
// file's line, the legacy 1.N form) counts too.
struct LayoutRow {
  const char* name;
  const char* release;  // the home's release file, "" for none
  Layout layout;
  // Registers the home and its library (JAVA_HOME and PATH: the start-up
  // environment).
  std::function<void(const std::u16string& home, const std::u16string& library)> put;
  const char* inside;
  const char* outside;
};

std::vector<LayoutRow> layout_rows() {
  auto key = [](const char16_t* k) { return std::u16string(k); };
  return {
      {"classic runtime key", "", CLIENT,
       [=](auto&, auto& lib) { set_value(OWN, key(CLASSIC) + u"\\1.8.0_402", u"RuntimeLib", lib); },
       "\njava.min=8\njava.max=8\n", "\njava.min=9\n"},
      {"JavaSoft\\JDK, current 17", "", SERVER,
       [=](auto&, auto& lib) {
         set_value(OWN, u"SOFTWARE\\JavaSoft\\JDK", u"CurrentVersion", u"17");
         set_value(OWN, u"SOFTWARE\\JavaSoft\\JDK\\17", u"RuntimeLib", lib);
         set_value(OWN, u"SOFTWARE\\JavaSoft\\JDK\\17.0.2", u"RuntimeLib", lib);
       },
       "\njava.min=17.0.2\n", "\njava.min=17.0.3\n"},
      {"JavaSoft\\JRE, its home only", "", SERVER,
       [=](auto& home, auto&) { set_value(OWN, u"SOFTWARE\\JavaSoft\\JRE\\9.0.4", u"JavaHome", home); },
       "\njava.min=9\njava.max=9\n", "\njava.min=10\n"},
      {"classic development kit key, a JDK 8's home", "", JDK8,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\JavaSoft\\Java Development Kit\\1.8.0_402", u"JavaHome", home);
       },
       "\njava.min=1.8.0_400\njava.max=8\n", "\njava.max=1.7\n"},
      {"Eclipse Adoptium JDK, hotspot", "17.0.9", SERVER,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", u"Path", home + u"\\");
       },
       "\njava.min=17.0.9\njava.max=17.0.9\n", "\njava.min=17.0.10\n"},
      {"Eclipse Adoptium JRE, openj9, client", "11.0.21", CLIENT,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\Eclipse Adoptium\\JRE\\11.0.21.9\\openj9\\MSI", u"Path", home);
       },
       "\njava.min=11\njava.max=11\n", "\njava.max=10\n"},
      {"AdoptOpenJDK 8 JDK", "1.8.0_392", JDK8,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\AdoptOpenJDK\\JDK\\8.0.392.8\\hotspot\\MSI", u"Path", home + u"\\");
       },
       "\njava.min=8\njava.max=1.8\n", "\njava.min=8.0.393\n"},
      {"Microsoft Build of OpenJDK", "21.0.1", SERVER,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\Microsoft\\JDK\\21.0.1\\hotspot\\MSI", u"Path", home);
       },
       "\njava.min=21\n", "\njava.max=17\n"},
      {"Azul Zulu, version from the release file", "17.0.9", SERVER,
       [=](auto& home, auto&) {
         set_value(OWN, u"SOFTWARE\\Azul Systems\\Zulu\\zulu-17", u"InstallationPath", home);
       },
       "\njava.min=17.0.5\njava.max=17\n", "\njava.min=17.0.10\n"},
      {"JAVA_HOME at start", "11.0.22", SERVER,
       [=](auto& home, auto&) { start_environment(home.c_str(), nullptr); }, "\njava.min=11\n",
       "\njava.min=12\n"},
      {"java.exe on the search path at start, a JDK 8's jre\\bin", "1.8.0_402", JDK8,
       [=](auto& home, auto&) {
         std::u16string path = u"relative\\bin;C:\\no\\such\\dir;" + home + u"\\jre\\bin\\";
         start_environment(nullptr, path.c_str());
       },
       "\njava.min=8\n", "\njava.min=9\n"},
  };
}

TEST_F(Discovery, EachLayoutIsFoundWithItsVersion) {
  int row = 0;
  for (const LayoutRow& r : layout_rows()) {
    std::u16string name = u"home" + u16(std::to_string(row++));
    std::u16string lib = make_home(name, r.release, r.layout);
    r.put(home_of(name), lib);
    char16_t* error = nullptr;
    EXPECT_EQ(lib, found(r.inside, &error)) << r.name;
    EXPECT_EQ(u"(null)", found(r.outside, &error)) << r.name;
    EXPECT_EQ(10, leading_number(error)) << r.name;
    clear_registry();
    start_environment(nullptr, nullptr);
  }
}

// All layouts at once, the earlier ones at lower versions: the first
// source in the search's order that has a runtime in range wins, whatever
// the others hold; taking each winner's library away hands the choice to
// the next.
TEST_F(Discovery, SourcesInOrder) {
  std::vector<LayoutRow> rows = layout_rows();
  std::vector<std::u16string> libraries;
  // JAVA_HOME and the search path share the start-up environment.
  std::u16string java_home, search_path;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::u16string name = u"home" + u16(std::to_string(i));
    libraries.push_back(make_home(name, rows[i].release, rows[i].layout));
    if (i + 2 < rows.size()) rows[i].put(home_of(name), libraries.back());
  }
  start_environment(home_of(u"home9").c_str(), (home_of(u"home10") + u"\\jre\\bin").c_str());
  char16_t* error = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(libraries[i], found("\njava.min=8\n", &error)) << rows[i].name;
    ASSERT_TRUE(DeleteFileW(w(libraries[i])));
  }
  EXPECT_EQ(u"(null)", found("\njava.min=8\n", &error));
  EXPECT_EQ(10, leading_number(error));
}

// The search path's first java.exe is its current runtime, as the one a
// command would start, while it fits; out of range, the highest fitting
// one further on. A directory without java.exe and an empty element are
// passed over; a relative element is taken from the current directory as
// the process started, wherever it is at the search.
TEST_F(Discovery, SearchPathFirstJavaThenBest) {
  std::u16string eleven = make_home(u"jdk11", "11.0.22");
  make_home(u"jdk17", "17.0.2");
  std::u16string twenty_one = make_home(u"jdk21", "21.0.1");
  std::filesystem::create_directories(std::filesystem::path(w(dir_)) / "nojava" / "bin");
  std::u16string path = u"jdk17\\bin;;" + home_of(u"nojava\\bin") + u";" + home_of(u"jdk11\\bin") + u";" +
                        home_of(u"jdk21\\bin") + u";" + home_of(u"jdk17\\bin");
  start_environment(nullptr, path.c_str());
  char16_t* error = nullptr;
  EXPECT_EQ(eleven, found("\njava.min=8\n", &error)) << "jdk17\\bin is not below this directory";
  EXPECT_EQ(twenty_one, found("\njava.min=12\n", &error));
  EXPECT_EQ(u"(null)", found("\njava.min=22\n", &error));

  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(w(dir_)));
  start_environment(nullptr, path.c_str());
  SetCurrentDirectoryW(before);
  EXPECT_EQ(dir_ + u"\\jdk17\\bin\\server\\jvm.dll", found("\njava.min=8\n", &error));
  EXPECT_EQ(twenty_one, found("\njava.min=18\n", &error));
  start_environment(nullptr, nullptr);
}

// The libraries the tests build: the stand-in of the launcher's bitness,
// the other bitness's one and the test program itself.
TEST_F(Discovery, RealImagesBitness) {
  auto bitness_of = [](const std::u16string& path) {
    std::string bytes = read_all(path);
    return image_bitness(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size() < 4096 ? bytes.size() : 4096));
  };
  std::u16string standin = helper_dir() + u"\\tests\\standin\\";
  EXPECT_EQ(OWN_BITNESS, bitness_of(standin + u"jvm.dll"));
  EXPECT_EQ(OTHER_BITNESS, bitness_of(standin + u"other_bitness_jvm.dll"));
  EXPECT_EQ(OWN_BITNESS, bitness_of(std::u16string(module_path(nullptr))));
}

// A runtime of the other bitness is never taken: from the other registry
// view, misregistered in the own view, through JAVA_HOME or the search
// path. Alone in range it gets the message that names it, where and in
// which view it was found; a runtime of the own bitness further on in the
// order still wins; out of range it is not named; and an image of the own
// bitness in the other view is neither taken nor named. Of two in
// different sources, the message names the higher, whichever came first.
TEST_F(Discovery, OtherBitness) {
  const std::u16string adoptium = u"SOFTWARE\\Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI";
  const std::u16string microsoft = u"SOFTWARE\\Microsoft\\JDK\\21.0.1\\hotspot\\MSI";
  std::u16string other = make_home(u"other", "17.0.9", SERVER, OTHER_IMAGE);
  std::u16string other21 = make_home(u"other21", "21.0.1", SERVER, OTHER_IMAGE);
  std::u16string own = make_home(u"own", "11.0.22", SERVER, OWN_IMAGE);
  auto named = [&](const std::u16string& library, const std::u16string& version, const std::string& where,
                   const char* range = "1.8 or later") {
    return u16("12 App.exe needs a " + std::string(OWN_WORD) + " Java runtime of version " + range +
               ", and the only one in that range found here is " + OTHER_WORD + ":\r\n") +
           library + u" (version " + version + u"),\r\n" + u16("found " + where + ". A " + OWN_WORD) +
           u" program cannot load it.";
  };
  auto message = [&](const std::u16string& version, const std::string& where, const char* range = "1.8 or later") {
    return named(other, version, where, range);
  };
  struct Row {
    const char* name;
    std::function<void()> put;
    const char* settings;
    std::u16string expected_error;  // empty: the own runtime is found
  };
  const Row rows[] = {
      {"other view", [&] { set_value(OTHER, adoptium, u"Path", home_of(u"other")); }, "\njava.min=17\n",
       message(u"17.0.9.9", "in the registry at HKEY_LOCAL_MACHINE\\" + to_8(adoptium) + " (" + OTHER_WORD + " view)",
               "17 or later")},
      // The runtimes of the program's own bitness that did not fit are named too.
      {"other view, and an own one too old through JAVA_HOME",
       [&] {
         set_value(OTHER, adoptium, u"Path", home_of(u"other"));
         start_environment(home_of(u"own").c_str(), nullptr);
       },
       "\njava.min=17\n",
       message(u"17.0.9.9", "in the registry at HKEY_LOCAL_MACHINE\\" + to_8(adoptium) + " (" + OTHER_WORD + " view)",
               "17 or later") +
           u16("\r\nThe " + std::string(OWN_WORD) + " runtimes found do not fit:\r\n- Java 11.0.22 (" + OWN_WORD + "), ") +
           own + u" through JAVA_HOME (" + home_of(u"own") + u"): older than the program needs"},
      {"own view, other image",
       [&] { set_value(OWN, std::u16string(CLASSIC) + u"\\1.8.0_402", u"RuntimeLib", other); }, "\n",
       message(u"1.8.0_402", "in the registry at HKEY_LOCAL_MACHINE\\" + to_8(CLASSIC) + "\\1.8.0_402 (" + OWN_WORD +
                                 " view)")},
      {"JAVA_HOME", [&] { start_environment(home_of(u"other").c_str(), nullptr); }, "\n",
       message(u"17.0.9", "through JAVA_HOME (" + to_8(home_of(u"other")) + ")")},
      {"search path", [&] { start_environment(nullptr, (home_of(u"other") + u"\\bin").c_str()); }, "\n",
       message(u"17.0.9", "through " + to_8(home_of(u"other")) + "\\bin\\java.exe on the search path")},
      {"other view, then the own bitness through JAVA_HOME",
       [&] {
         set_value(OTHER, adoptium, u"Path", home_of(u"other"));
         start_environment(home_of(u"own").c_str(), nullptr);
       },
       "\n", u""},
      {"other view, then a higher one through JAVA_HOME",
       [&] {
         set_value(OTHER, adoptium, u"Path", home_of(u"other"));
         start_environment(home_of(u"other21").c_str(), nullptr);
       },
       "\n", named(other21, u"21.0.1", "through JAVA_HOME (" + to_8(home_of(u"other21")) + ")")},
      {"a higher one in the other view, then JAVA_HOME",
       [&] {
         set_value(OTHER, microsoft, u"Path", home_of(u"other21"));
         start_environment(home_of(u"other").c_str(), nullptr);
       },
       "\n",
       named(other21, u"21.0.1", "in the registry at HKEY_LOCAL_MACHINE\\" + to_8(microsoft) + " (" + OTHER_WORD + " view)")},
      // Out of range it is only one of the runtimes passed over.
      {"other view out of range", [&] { set_value(OTHER, adoptium, u"Path", home_of(u"other")); }, "\njava.max=11\n",
       u16("10 App.exe needs Java 1.8 to 11, and it carries no installer for one. The Java runtimes found on this "
           "computer do not fit:\r\n- Java 17.0.9.9 (" + std::string(OTHER_WORD) + "), ") +
           other + u16(" in the registry at HKEY_LOCAL_MACHINE\\" + to_8(adoptium) + " (" + OTHER_WORD +
                       " view): of the other bitness, which this program cannot load")},
      {"own image in the other view",
       [&] { set_value(OTHER, u"SOFTWARE\\Microsoft\\JDK\\11.0.22\\hotspot\\MSI", u"Path", home_of(u"own")); }, "\n",
       none_at_all()},
  };
  for (const Row& r : rows) {
    r.put();
    char16_t* error = nullptr;
    std::u16string library = found(r.settings, &error);
    if (r.expected_error.empty()) {
      EXPECT_EQ(own, library) << r.name;
      EXPECT_EQ(nullptr, error) << r.name;
    } else {
      EXPECT_EQ(u"(null)", library) << r.name;
      EXPECT_EQ(r.expected_error, text(error)) << r.name;
    }
    clear_registry();
    start_environment(nullptr, nullptr);
  }
}


// Stand-ins for the registry entries, to reach the buffer's edge and the
// subkey limit, which real keys reach only slowly.
uint32_t enumerated = 0;
std::vector<uint32_t> opened_with;
int32_t HULL_STDCALL open_any(Handle, const char*, uint32_t, uint32_t access, Handle* key) {
  opened_with.push_back(access);
  *key = reinterpret_cast<Handle>(uintptr_t(access));
  return 0;
}
int32_t HULL_STDCALL fill_buffer(Handle, const char*, uint32_t*, uint32_t* type, uint8_t* data, uint32_t* size) {
  EXPECT_EQ(16384u, *size);
  for (uint32_t i = 0; i < *size; ++i) data[i] = '7';
  *type = REG_SZ;
  return 0;
}
int32_t HULL_STDCALL endless_subkeys(Handle, uint32_t index, char* name, uint32_t* size, uint32_t*, char*,
                                     uint32_t*, void*) {
  EXPECT_EQ(16384u, *size) << index;
  EXPECT_EQ(enumerated % 1000, index);
  ++enumerated;
  name[0] = 'x';
  name[1] = 0;
  *size = 1;
  return 0;
}
int32_t HULL_STDCALL close_any(Handle) { return 0; }

// A value that fills all 16384 bytes without a NUL is cut inside the
// buffer; the enumeration stops after 1000 subkeys in each view; every key
// is opened with read access, in the own view, and only the enumeration
// looks into the other.
TEST(DiscoveryBuffers, FullValueIsCutAndSubkeysStopAtAThousand) {
  SystemEntries saved = system_entries;
  system_entries.reg_open_key_8 = open_any;
  system_entries.reg_query_value_8 = fill_buffer;
  system_entries.reg_enum_key_8 = endless_subkeys;
  system_entries.reg_close_key = close_any;
  opened_with.clear();
  char16_t* version = registry_current_version();
  std::vector<uint32_t> current_opened = opened_with;
  enumerated = 0;
  opened_with.clear();
  RuntimeChoice choice;
  begin_choice(&choice, 1, 0);  // an empty range: nothing is ever taken
  each_source_runtime(0, consider_runtime, &choice);
  system_entries = saved;
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(std::u16string(16383, u'7'), version);
  EXPECT_EQ(nullptr, choice.library);
  EXPECT_EQ(2000u, enumerated);
  EXPECT_EQ(std::vector<uint32_t>{0x20019u | OWN}, current_opened);
  ASSERT_FALSE(opened_with.empty());
  EXPECT_EQ(0x20019u | OWN, opened_with.front());
  EXPECT_EQ(0x20019u | OTHER, opened_with.back());
  for (uint32_t access : opened_with) EXPECT_TRUE(access == (0x20019u | OWN) || access == (0x20019u | OTHER)) << access;
}

}  // namespace
