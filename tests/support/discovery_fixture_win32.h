// The runtime search's registry on Windows, for the search's own tests and
// the launch's stage over it: a fresh directory, no runtimes registered in
// either view, JAVA_HOME and the search path at start empty, boxes not
// shown. Test equipment only.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/entries.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/wine_test_support.h"
#include "discovery/discovery.h"
#include "discovery/image.h"

namespace hull_test {

// The classic runtime key as Java runtime installers for Windows write it.
inline const std::u16string RUNTIMES = u"HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment";
inline const char16_t CLASSIC[] = u"SOFTWARE\\JavaSoft\\Java Runtime Environment";

// The roots every layout of the search lies under, removed before and
// after each test in both views.
inline const char16_t* const ROOTS[] = {u"SOFTWARE\\JavaSoft", u"SOFTWARE\\Eclipse Adoptium", u"SOFTWARE\\AdoptOpenJDK",
                                 u"SOFTWARE\\Microsoft\\JDK", u"SOFTWARE\\Azul Systems"};
// The launcher's own view and the other one.
inline const REGSAM OWN = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
inline const REGSAM OTHER = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
inline const char* OTHER_WORD = sizeof(void*) == 8 ? "32-bit" : "64-bit";
inline const char* OWN_WORD = sizeof(void*) == 8 ? "64-bit" : "32-bit";

inline std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

// The view the search reads, for reg.exe.
inline const std::u16string OWN_VIEW = sizeof(void*) == 8 ? u"/reg:64" : u"/reg:32";

// The command that sets a string value in the registry view of the search.
inline std::u16string reg_add(const std::u16string& key, const char16_t* value, const std::u16string& data) {
  return u"reg.exe add \"" + key + u"\" /v " + value + u" /t REG_SZ /d \"" + data + u"\" /f " + OWN_VIEW;
}

// A string value below HKLM in a view, set through the registry's own calls.
inline void set_value(REGSAM view, const std::u16string& key, const char16_t* name, const std::u16string& data) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(key), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                           &k, nullptr))
      << to_8(key);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, reinterpret_cast<const wchar_t*>(name), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(data.c_str()),
                                          DWORD((data.size() + 1) * sizeof(char16_t))));
  RegCloseKey(k);
}

// A value of another type than a string, holding the bytes of `text`.
inline void set_binary(REGSAM view, const std::u16string& key, const char16_t* name, const std::string& text) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(key), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                           &k, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, reinterpret_cast<const wchar_t*>(name), 0, REG_BINARY,
                                          reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1)));
  RegCloseKey(k);
}

inline void delete_tree(REGSAM view, const char16_t* key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(key), 0, KEY_ALL_ACCESS | view, &k) !=
      ERROR_SUCCESS)
    return;
  RegDeleteTreeW(k, nullptr);
  RegCloseKey(k);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(key), view, 0);
}

// JAVA_HOME and PATH as the launcher finds them at start (NULL: absent);
// the test program's own PATH comes back after.
inline void start_environment(const char16_t* java_home, const char16_t* path) {
  static const std::wstring saved_path = _wgetenv(L"PATH") ? _wgetenv(L"PATH") : L"";
  SetEnvironmentVariableW(L"JAVA_HOME", reinterpret_cast<const wchar_t*>(java_home));
  SetEnvironmentVariableW(L"PATH", reinterpret_cast<const wchar_t*>(path));
  keep_start_environment();
  SetEnvironmentVariableW(L"JAVA_HOME", nullptr);
  SetEnvironmentVariableW(L"PATH", saved_path.c_str());
}

inline int32_t HULL_STDCALL fake_box(Handle, const char16_t*, const char16_t*, uint32_t) { return IDOK; }

enum Layout { SERVER, CLIENT, JDK8 };
// Where the test's libraries come from: a placeholder file, or a real
// image of either bitness (built beside the tests).
enum Library { PLACEHOLDER, OWN_IMAGE, OTHER_IMAGE };

// A fresh directory, no runtimes registered in either view, JAVA_HOME and
// the search path at start empty, boxes not shown; the tests run in a Wine
// prefix of their own, so the registry changes reach no other.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("discovery");
    ASSERT_FALSE(dir_.empty());
    clear_registry();
    saved_box_ = system_entries.message_box;
    system_entries.message_box = fake_box;
    start_environment(nullptr, nullptr);
  }
  void TearDown() override {
    system_entries.message_box = saved_box_;
    trace_flag = 0;
    clear_registry();
    start_environment(nullptr, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(w(dir_)), ignored);
  }
  void clear_registry() {
    for (const char16_t* root : ROOTS) {
      delete_tree(KEY_WOW64_32KEY, root);
      delete_tree(KEY_WOW64_64KEY, root);
    }
  }

  // A runtime's library file below the test's directory.
  std::u16string make_runtime(const std::u16string& name) {
    std::filesystem::path lib = std::filesystem::path(w(dir_)) / w(name) / "bin" / "client";
    std::filesystem::create_directories(lib);
    lib /= "jvm.dll";
    std::ofstream(lib).put('x');
    return lib.u16string();
  }
  // A runtime home below the test's directory with a release file giving
  // `release` (none when empty); returns its library.
  std::u16string make_home(const std::u16string& name, const std::string& release, Layout layout = SERVER,
                           Library library = PLACEHOLDER) {
    std::filesystem::path home = std::filesystem::path(w(dir_)) / w(name);
    std::filesystem::path bin = home / (layout == JDK8 ? "jre\\bin" : "bin");
    std::filesystem::path lib = bin / (layout == CLIENT ? "client" : "server");
    std::filesystem::create_directories(lib);
    lib /= "jvm.dll";
    if (library == PLACEHOLDER) {
      std::ofstream(lib).put('x');
    } else {
      std::filesystem::copy_file(std::filesystem::path(w(helper_dir())) / "tests" / "standin" /
                                     (library == OWN_IMAGE ? "jvm.dll" : "other_bitness_jvm.dll"),
                                 lib);
    }
    std::ofstream(bin / "java.exe").put('x');
    if (!release.empty()) std::ofstream(home / "release") << "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" << release << "\"\n";
    return lib.u16string();
  }
  std::u16string home_of(const std::u16string& name) { return dir_ + u"\\" + name; }
  void register_runtime(const std::u16string& version, const std::u16string& library) {
    set_value(OWN, std::u16string(CLASSIC) + u"\\" + version, u"RuntimeLib", library);
  }
  void set_current(const std::u16string& version) { set_value(OWN, CLASSIC, u"CurrentVersion", version); }
  // Runs the search as the launch sequence would, without a switch path
  // and without an installer.
  std::u16string found(const char* settings, char16_t** error) {
    RuntimeSearch search;
    char16_t* path = find_jvm(settings, dir_.c_str(), nullptr, &search);
    *error = path ? nullptr : no_runtime_message(&search, u"App.exe", false);
    return text(path);
  }

  std::u16string dir_;
  char16_t* installer_path_ = nullptr;
  decltype(system_entries.message_box) saved_box_ = nullptr;
};

}  // namespace hull_test
