#include "discovery/discovery.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/entries.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/wine_test_support.h"
#include "discovery/discovery_texts.h"
#include "discovery/version.h"
#include "environment/extract.h"
#include "errors/report.h"

namespace {

// The classic runtime key as Java runtime installers for Windows write it.
const std::u16string RUNTIMES = u"HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment";

std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

// Runs a command line and returns its exit code.
DWORD run(const std::u16string& command) {
  Handle process = start_process(command.c_str());
  if (process == nullptr) return 9999;
  WaitForSingleObject(process, 60000);
  DWORD code = 9999;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// The registry view of the test program's bitness, which the search reads.
#if defined(_WIN64)
const std::u16string OWN_VIEW = u"/reg:64";
#else
const std::u16string OWN_VIEW = u"/reg:32";
#endif

// The command that sets a string value in the registry view of the search.
std::u16string reg_add(const std::u16string& key, const char16_t* value, const std::u16string& data) {
  return u"reg.exe add \"" + key + u"\" /v " + value + u" /t REG_SZ /d \"" + data + u"\" /f " + OWN_VIEW;
}

int32_t HULL_STDCALL fake_box(Handle, const char16_t*, const char16_t*, uint32_t) { return IDOK; }

// A fresh directory, no runtimes registered, boxes not shown; the tests run
// in a Wine prefix of their own, so the registry changes reach no other.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("discovery");
    ASSERT_FALSE(dir_.empty());
    clear_registry();
    saved_box_ = system_entries.message_box;
    system_entries.message_box = fake_box;
    installer_path = nullptr;
  }
  void TearDown() override {
    system_entries.message_box = saved_box_;
    installer_path = nullptr;
    trace_flag = 0;
    clear_registry();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(w(dir_)), ignored);
  }
  void clear_registry() { run(u"reg.exe delete \"" + RUNTIMES + u"\" /f " + OWN_VIEW); }

  // A runtime's library file below the test's directory.
  std::u16string make_runtime(const std::u16string& name) {
    std::filesystem::path lib = std::filesystem::path(w(dir_)) / w(name) / "bin" / "client";
    std::filesystem::create_directories(lib);
    lib /= "jvm.dll";
    std::ofstream(lib).put('x');
    return lib.u16string();
  }
  void register_runtime(const std::u16string& version, const std::u16string& library) {
    ASSERT_EQ(0u, run(reg_add(RUNTIMES + u"\\" + version, u"RuntimeLib", library))) << to_8(version);
  }
  void set_current(const std::u16string& version) {
    ASSERT_EQ(0u, run(reg_add(RUNTIMES, u"CurrentVersion", version)));
  }
  // Runs the search as the launch sequence would, without a switch path.
  std::u16string found(const char* settings, char16_t** error) {
    return text(find_jvm(settings, dir_.c_str(), u"App.exe", nullptr, error));
  }

  std::u16string dir_;
  decltype(system_entries.message_box) saved_box_ = nullptr;
};

const char* RANGE_1_6 = "\njava.min=1.6\njava.max=1.6\n";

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
// library is passed over even at the highest version, and a name without
// digits is never taken, even when the range admits version 0.
TEST_F(Discovery, BestSubkeySkipsDeletedLibrariesAndDigitFreeNames) {
  std::u16string a = make_runtime(u"a"), b = make_runtime(u"b"), gone = make_runtime(u"gone");
  std::u16string plain = make_runtime(u"plain");
  register_runtime(u"1.6.0_20", a);
  register_runtime(u"1.6.0_31", b);
  register_runtime(u"1.6.0_45", gone);
  register_runtime(u"1.7.0", a);
  register_runtime(u"latest", plain);
  ASSERT_TRUE(DeleteFileW(w(gone)));
  EXPECT_EQ(b, text(registry_search(parse_version(u"1.6", 0), parse_version(u"1.6", 9999))));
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
  EXPECT_EQ(no_such, find_jvm(settings, dir_.c_str(), u"App.exe", no_such, &error));
  trace_flag = 1;
  testing::internal::CaptureStdout();
  std::u16string with_own = found(settings, &error);
  std::u16string without_own = found("\njre.path=nothing\\jvm.dll\n", &error);
  std::string traced = testing::internal::GetCapturedStdout();
  trace_flag = 0;
  EXPECT_EQ(own, with_own);
  EXPECT_EQ(registered, without_own);
  EXPECT_NE(std::string::npos, traced.find("!private jvm " + to_8(dir_) + "\\jre\\bin\\client\\jvm.dll: found ["))
      << traced;
  EXPECT_NE(std::string::npos, traced.find("!private jvm " + to_8(dir_) + "\\nothing\\jvm.dll: not found ["))
      << traced;
  EXPECT_EQ(nullptr, error);
}

// No runtime and no installer: the no-runtime message with the name.
TEST_F(Discovery, NoRuntimeNoInstaller) {
  std::u16string lib = make_runtime(u"old");
  register_runtime(u"1.5.0", lib);
  char16_t* error = nullptr;
  EXPECT_EQ(u"(null)", found("\n", &error));
  ASSERT_NE(nullptr, error);
  EXPECT_EQ(10, leading_number(error));
  EXPECT_EQ(std::u16string(format_stored(discovery_texts::no_runtime.bytes, u"App.exe")), error);
  EXPECT_NE(std::u16string::npos, std::u16string(error).find(u"App.exe"));
}

// An installer that registers a runtime: the second search finds it. One
// that registers nothing: the runtime-still-missing message, and the
// installer path cleared so that the report offers the download page.
TEST_F(Discovery, InstallerThatRegistersAndOneThatDoesNot) {
  std::u16string lib = make_runtime(u"installed");
  std::u16string setup = dir_ + u"\\setup.cmd";
  std::ofstream(std::filesystem::path(w(setup)))
      << "@" << to_8(reg_add(RUNTIMES + u"\\1.8.0_402", u"RuntimeLib", lib)) << "\r\n";
  installer_path = const_cast<char16_t*>(setup.c_str());
  char16_t* error = nullptr;
  EXPECT_EQ(lib, found("\n", &error));
  EXPECT_EQ(nullptr, error);
  EXPECT_EQ(setup.c_str(), installer_path);

  clear_registry();
  std::u16string idle = dir_ + u"\\idle.cmd";
  std::ofstream(std::filesystem::path(w(idle))) << "@exit 0\r\n";
  installer_path = const_cast<char16_t*>(idle.c_str());
  EXPECT_EQ(u"(null)", found("\n", &error));
  ASSERT_NE(nullptr, error);
  EXPECT_EQ(std::u16string(format_stored(discovery_texts::runtime_still_missing.bytes)), error);
  EXPECT_EQ(11, leading_number(error));
  EXPECT_EQ(nullptr, installer_path);
  EXPECT_FALSE(installer_available()) << "the report offers the download page, not the installer again";
}

// Stand-ins for the registry entries, to reach the buffer's edge and the
// subkey limit, which real keys reach only slowly.
uint32_t enumerated = 0;
int32_t HULL_STDCALL open_any(Handle, const char*, uint32_t, uint32_t access, Handle* key) {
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
  EXPECT_EQ(enumerated, index);
  ++enumerated;
  name[0] = 'x';
  name[1] = 0;
  *size = 1;
  return 0;
}
int32_t HULL_STDCALL close_any(Handle) { return 0; }

// A value that fills all 16384 bytes without a NUL is cut inside the
// buffer; the enumeration stops after 1000 subkeys; every key is opened
// with read access.
TEST(DiscoveryBuffers, FullValueIsCutAndSubkeysStopAtAThousand) {
  SystemEntries saved = system_entries;
  system_entries.reg_open_key_8 = open_any;
  system_entries.reg_query_value_8 = fill_buffer;
  system_entries.reg_enum_key_8 = endless_subkeys;
  system_entries.reg_close_key = close_any;
  char16_t* version = registry_current_version();
  enumerated = 0;
  char16_t* best = registry_search(1, 0);  // an empty range: nothing is ever taken
  system_entries = saved;
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(std::u16string(16383, u'7'), version);
  EXPECT_EQ(nullptr, best);
  EXPECT_EQ(1000u, enumerated);
}

}  // namespace
