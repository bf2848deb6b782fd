// Packaged executables run for real under Wine: what a user sees when a
// package is good, damaged, cut short or miscounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "class_file_fixture.h"
#include "e2e_harness.h"
#include "format/blocks.h"
#include "format/build_constants.h"

namespace {

// Packages a small application into `dir`/App.exe and returns its path.
std::string package(const std::string& dir, const std::string& extra = "") {
  write_text(dir + "/readme.txt", "hello from the package\n");
  std::string exe = dir + "/App.exe";
  std::string err;
  int rc = run_hullpack("--stub '" + stub_path() + "' --out '" + exe + "' --name 'Demo App'" +
                            " --set app.tag=e2e-tag --file docs/readme.txt='" + dir + "/readme.txt' " + extra,
                        &err);
  EXPECT_EQ(rc, 0) << err;
  return exe;
}

std::string altered(const std::string& dir, void (*alter)(Bytes&)) {
  std::string exe = package(dir);
  Bytes image = read_file(exe);
  alter(image);
  write_file(exe, image);
  return exe;
}

size_t count_lines_starting(const std::string& out, const std::string& prefix) {
  size_t n = 0, at = 0;
  while ((at = out.find("\r\n" + prefix, at)) != std::string::npos) ++n, at += 2;
  return n + (out.compare(0, prefix.size(), prefix) == 0 ? 1 : 0);
}

}  // namespace

TEST(Launch, GoodPackageFromADirectoryWithASpaceExitsZero) {
  std::string exe = package(make_work_dir("good"));
  RunResult r = run_exe(exe);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "");
}

TEST(Launch, TraceLinesCarryNonDecreasingTimes) {
  std::string exe = package(make_work_dir("trace"));
  RunResult r = run_exe(exe, {"--hull-trace", "first", "se cond"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("!name=Demo App ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!arg[0]=first ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!arg[1]=se cond ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!exe name=App.exe ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("!app.tag=e2e-tag ["), std::string::npos) << r.out;
  long last = -1;
  size_t lines = 0;
  for (size_t at = 0; (at = r.out.find(" [", at)) != std::string::npos; ++at) {
    long ms = std::strtol(r.out.c_str() + at + 2, nullptr, 10);
    EXPECT_GE(ms, last);
    last = ms;
    ++lines;
  }
  EXPECT_GE(lines, 8u);
  EXPECT_EQ(count_lines_starting(r.out, "!"), lines);
}

// The packager leaves a NUL in each name field; a hand-made package may
// fill all 66 units. The names must end there, not run into what follows.
TEST(Launch, FullNameFieldsAreReadWithinTheirUnits) {
  std::string exe = altered(make_work_dir("full names"), [](Bytes& b) {
    size_t at = constants_offset(b);
    for (size_t i = 0; i < size_t(NAME_FIELD_UNITS); ++i) {
      uint8_t* display = &b[at + offsetof(BuildConstants, display_name) + 2 * i];
      uint8_t* exe_name = &b[at + offsetof(BuildConstants, built_in_exe_name) + 2 * i];
      display[0] = 'd', display[1] = 0;
      exe_name[0] = 'e', exe_name[1] = 0;
    }
  });
  RunResult r = run_exe(exe, {"--hull-trace"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("!name=" + std::string(NAME_FIELD_UNITS, 'd') + " ["), 0u) << r.out;
  EXPECT_NE(r.out.find("\r\n!built-in exe name=" + std::string(NAME_FIELD_UNITS, 'e') + " ["), std::string::npos)
      << r.out;
}

TEST(Launch, SwitchesAfterTheFirstArgumentBelongToTheApplication) {
  std::string exe = package(make_work_dir("switches"));
  RunResult r = run_exe(exe, {"--hull-trace", "app", "--hull-quiet"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("!arg[1]=--hull-quiet ["), std::string::npos) << r.out;
}

// A copy's switch after a user's switch is no switch at all: the run goes
// on, and the application gets it as its first argument.
TEST(Launch, ACopysSwitchTypedByAUserIsAnArgument) {
  std::string exe = package(make_work_dir("cleanup"));
  const std::vector<std::string> lines[] = {{"--hull-trace", "--hull-cleanup"},
                                            {"--hull-trace", "--hull-cleanup", "a", "b", "c"},
                                            {"--hull-trace", "--hull-assemble-archive", "x", "y"}};
  for (const std::vector<std::string>& args : lines) {
    RunResult r = run_exe(exe, args);
    EXPECT_EQ(r.exit_code, 0) << args.size() << r.out;
    EXPECT_NE(r.out.find("!arg[0]=" + args[1] + " ["), std::string::npos) << args.size() << r.out;
    EXPECT_NE(r.out.find("!shut down ["), std::string::npos) << args.size() << r.out;
  }
}

// What the launcher does with an altered package, and what `hullpack
// --inspect` says of the same file: its first problem carries the number
// the launcher exits with, or it accepts the file the launcher runs.
struct DamageCase {
  const char* name;
  void (*alter)(Bytes&);
  int64_t exit_code;
  const char* message;
  const char* inspect_says = "";
};

const DamageCase damage_cases[] = {
    {"one byte short", [](Bytes& b) { b.pop_back(); }, 90, "90 App.exe is incomplete"},
    {"count zero", [](Bytes& b) { set_expected_count(b, 0); }, 94, "94 "},
    {"count above the limit", [](Bytes& b) { set_expected_count(b, 100001); }, 94, "block count 100001"},
    {"payload byte flipped",
     [](Bytes& b) { b[block_offsets(b)[0] + BLOCK_HEADER_SIZE + 3] ^= 0x40; }, 91, "91 "},
    {"no blocks",
     [](Bytes& b) {
       b.resize(block_offsets(b)[0]);
       set_expected_size(b, int32_t(b.size()));
     },
     92, "hold 2 data blocks, but App.exe holds 0"},
    {"one block more than expected", [](Bytes& b) { set_expected_count(b, 1); }, 92,
     "hold 1 data blocks, but App.exe holds 2"},
    {"no settings block",
     [](Bytes& b) {
       size_t v = block_offsets(b).back();
       rewrite_block(b, v, 'Z', plain_payload(b, v));
     },
     93, "93 "},
    {"record that does not fit its payload",
     [](Bytes& b) {
       size_t f = block_offsets(b)[0];
       Bytes p = plain_payload(b, f);
       int32_t huge = 0x7FFFFFF0;
       std::memcpy(p.data(), &huge, 4);
       rewrite_block(b, f, 'F', p);
     },
     95, "95 "},
    {"one trailing byte", [](Bytes& b) { b.push_back(0); }, 0, "", "\n  1 byte after the last block, ignored"},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class Damage : public testing::TestWithParam<DamageCase> {};

TEST_P(Damage, LauncherAndInspectSayTheSame) {
  const DamageCase& c = GetParam();
  std::string exe = altered(make_work_dir(std::string("damage ") + c.name), c.alter);
  RunResult r = run_exe(exe);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  // Quiet: the same exit code, nothing printed.
  RunResult q = run_exe(exe, {"--hull-quiet"});
  EXPECT_EQ(q.exit_code, c.exit_code);
  EXPECT_EQ(q.out, "");

  std::string listing;
  run_hullpack("--inspect " + shell_quote(exe), nullptr, &listing);
  size_t problem = listing.find("\nproblem: ");
  if (c.exit_code == 0) {
    EXPECT_EQ(problem, std::string::npos) << listing;
    EXPECT_NE(listing.find("\nok: the launcher accepts"), std::string::npos) << listing;
  } else {
    ASSERT_NE(problem, std::string::npos) << listing;
    const std::string number = std::to_string(c.exit_code) + " ";
    EXPECT_EQ(listing.substr(problem + 10, number.size()), number) << listing;
  }
  EXPECT_NE(listing.find(c.inspect_says), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(Launch, Damage, testing::ValuesIn(damage_cases),
                         [](const testing::TestParamInfo<DamageCase>& i) {
                           std::string n = i.param.name;
                           for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A renamed copy cut short: the message names it by both names, once, and
// the explanation by neither again.
TEST(Launch, IncompleteRenamedCopyIsNamedBothWays) {
  const std::string dir = make_work_dir("renamed");
  const std::string exe = altered(dir, [](Bytes& b) { b.pop_back(); });
  const std::string copy = dir + "/Setup Copy.exe";
  ASSERT_EQ(std::rename(exe.c_str(), copy.c_str()), 0);
  RunResult r = run_exe(copy);
  EXPECT_EQ(r.exit_code, 90) << r.out;
  EXPECT_NE(r.out.find("90 Setup Copy.exe (packaged as App.exe) is incomplete: the file is shorter than it was "
                       "packaged."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("The file is damaged or incomplete."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("App.exe is damaged"), std::string::npos) << r.out;
}

TEST(Launch, LongerFileAndSingleBlockPass) {
  std::string dir = make_work_dir("longer");
  std::string exe = altered(dir, [](Bytes& b) { b.insert(b.end(), 100, 0x00); });
  EXPECT_EQ(run_exe(exe).exit_code, 0);
  // A package of settings only holds exactly one block.
  std::string single = dir + "/Single.exe";
  ASSERT_EQ(run_hullpack("--stub '" + stub_path() + "' --out '" + single + "' --name One"), 0);
  Bytes image = read_file(single);
  ASSERT_EQ(block_offsets(image).size(), 1u);
  EXPECT_EQ(run_exe(single).exit_code, 0);
}

// The machine, optional header form and subsystem of both stubs of the
// tree, read from their PE headers; the 32-bit ones are large-address-aware.
TEST(Stub, IsAWindowsExecutableOfItsBitnessAndSubsystem) {
  const bool x64 = stub_bits() == 64;
  struct Case {
    std::string path;
    uint16_t subsystem;
  } cases[] = {{stub_path(), 2}, {console_stub_path(), 3}};  // GUI, console
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Bytes b = read_file(c.path);
    ASSERT_GT(b.size(), 0x200u);
    uint32_t pe = 0;
    std::memcpy(&pe, &b[0x3C], 4);
    ASSERT_EQ(std::memcmp(&b[pe], "PE\0\0", 4), 0);
    uint16_t machine = uint16_t(b[pe + 4] | b[pe + 5] << 8);
    uint16_t characteristics = uint16_t(b[pe + 22] | b[pe + 23] << 8);
    uint16_t magic = uint16_t(b[pe + 24] | b[pe + 25] << 8);
    // The subsystem field lies at the same offset in both optional headers.
    uint16_t subsystem = uint16_t(b[pe + 24 + 68] | b[pe + 24 + 69] << 8);
    EXPECT_EQ(machine, x64 ? 0x8664 : 0x14C);  // x86-64, Intel 386
    EXPECT_EQ(magic, x64 ? 0x20B : 0x10B);     // PE32+, PE32
    EXPECT_EQ(subsystem, c.subsystem);
    if (!x64) {
      EXPECT_NE(characteristics & 0x20, 0) << "not large-address-aware";
    }
  }
}

TEST(Stub, HoldsNoStoredTextInPlainForm) {
  Bytes b = read_file(stub_path());
  std::string image(b.begin(), b.end());
  for (const char* plain : {"carries no launch settings", "is incomplete", "class.path", "abort.quiet",
                            "--hull-trace", "--hull-cleanup", "GetEnvironmentVariableW",
                            "QueryPerformanceFrequency", "RegEnumKeyExA", "MessageBoxW", "advapi32",
                            "java/lang/String", "required system function",
                            "The Java VM has aborted", "VM abort hook", "status=%d live=%d",
                            "LOCALAPPDATA", "HullRuns", "JAVA_TOOL_OPTIONS", "%CLASSPATH%",
                            "written outside its directory", "longer than 359",
                            "is damaged or incomplete", "java.com/download", "set up the Java runtime",
                            "installer ended", "==========", "needs a Java runtime", "option A=",
                            "JavaSoft", "RuntimeLib", "CurrentVersion", "of a suitable version",
                            "Hull.Ctl.SharedMem", "thread-stacks", "hull/boot", "java/lang/Object",
                            "Ljava/lang/String;", "JNI_CreateJavaVM", "DumpAllStacks", "java.class.path",
                            "-Xmx", "%JAVAHOME%", "uncaught Java exception", "calling the entry",
                            ".class", "\\bin\\", "Adoptium", "Azul Systems", "InstallationPath",
                            "Java Development Kit", "JAVA_VERSION", "java.exe", "jvm.dll", "64-bit",
                            "only one in that range", "older than the program needs", "MaxRAMPercentage",
                            "UnsupportedClassVersionError"}) {
    EXPECT_EQ(image.find(plain), std::string::npos) << plain;
  }
}

typedef std::map<std::string, std::vector<std::string>> ImportList;

// What objdump lists as an image's imports, by library.
static void read_imports(const std::string& image, ImportList* out) {
  std::string command = cross_objdump() + " -p '" + image + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  ImportList& imports = *out;
  std::string dll;
  char line[512];
  // Entry lines begin with a tab: address, hint, name. The table rows do not.
  while (fgets(line, sizeof line, pipe)) {
    char name[256];
    unsigned vma = 0, hint = 0;
    if (std::sscanf(line, " DLL Name: %255s", name) == 1) {
      dll = name;
    } else if (!dll.empty() && line[0] == '\t' && std::sscanf(line, " %x %u %255s", &vma, &hint, name) == 3) {
      imports[dll].push_back(name);
    }
  }
  ASSERT_EQ(pclose(pipe), 0);
}

// The import list, pinned: the services bound by name at start-up must not
// show up here, and any new import is a decision to make on purpose. Sleep
// is imported by the run time's own start-up code, not by the launcher,
// which binds it by name like the rest. The console stub imports the same.
// GetFileType, GetFileInformationByHandle and SetEndOfFile take a dump's
// file only when it is a regular one; GetCurrentProcess opens the token
// whose user owns the channel's objects. The cache publishes an entry with
// MoveFile, lists and removes with the wide calls in wide mode, and marks
// an entry used with SetFileTime.
TEST(Stub, ImportsExactlyThePinnedList) {
  const ImportList pinned32 = {
      {"KERNEL32.dll",
       {"CloseHandle", "CreateDirectoryA", "CreateDirectoryW", "CreateEventA", "CreateFileA", "CreateFileMappingA", "CreateFileW", "CreateMutexA", "CreateProcessA", "CreateProcessW", "DeleteCriticalSection", "DeleteFileA", "DeleteFileW", "EnterCriticalSection", "FindClose", "FindFirstFileA", "FindFirstFileW", "FindNextFileA", "FindNextFileW", "FormatMessageA", "FreeLibrary", "GetCommandLineW", "GetCurrentDirectoryA", "GetCurrentDirectoryW", "GetCurrentProcess", "GetCurrentProcessId", "GetExitCodeProcess", "GetFileAttributesA", "GetFileAttributesW", "GetFileInformationByHandle", "GetFileSize", "GetFileType", "GetLastError", "GetModuleFileNameA", "GetModuleFileNameW", "GetModuleHandleA", "GetModuleHandleW", "GetProcAddress", "GetProcessTimes", "GetShortPathNameW", "GetStartupInfoA", "GetStdHandle", "GetSystemTimeAsFileTime", "GetTempPathA", "GetTempPathW", "GetVersionExW", "InitializeCriticalSection", "IsDBCSLeadByteEx", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryW", "LocalFree", "MapViewOfFile", "MoveFileA", "MoveFileW", "MultiByteToWideChar", "OpenProcess", "ReadFile", "ReleaseMutex", "RemoveDirectoryA", "RemoveDirectoryW", "SetCurrentDirectoryA", "SetCurrentDirectoryW", "SetEndOfFile", "SetEvent", "SetFileAttributesA", "SetFileAttributesW", "SetFileTime", "SetLastError", "SetStdHandle", "SetUnhandledExceptionFilter", "Sleep", "TlsGetValue", "UnmapViewOfFile", "VirtualProtect", "VirtualQuery", "WaitForSingleObject", "WideCharToMultiByte", "WriteFile"}},
      {"msvcrt.dll",
       {"__getmainargs", "__initenv", "__mb_cur_max", "__p__acmdln", "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr", "_amsg_exit", "_cexit", "_dup2", "_errno", "_fileno", "_initterm", "_iob", "_lock", "_onexit", "_setmode", "_unlock", "abort", "atoi", "calloc", "exit", "fclose", "fflush", "fprintf", "fputc", "fputs", "free", "fwrite", "localeconv", "malloc", "memcpy", "memset", "setlocale", "signal", "strchr", "strerror", "strlen", "strncmp", "vfprintf", "wcslen"}},
      {"SHELL32.dll",
       {"ShellExecuteA"}},
  };
  // The x64 run time's start-up differs: structured exception handling
  // through a table, no frame handler, other msvcrt entries.
  const ImportList pinned64 = {
      {"KERNEL32.dll",
       {"CloseHandle", "CreateDirectoryA", "CreateDirectoryW", "CreateEventA", "CreateFileA", "CreateFileMappingA", "CreateFileW", "CreateMutexA", "CreateProcessA", "CreateProcessW", "DeleteCriticalSection", "DeleteFileA", "DeleteFileW", "EnterCriticalSection", "FindClose", "FindFirstFileA", "FindFirstFileW", "FindNextFileA", "FindNextFileW", "FormatMessageA", "GetCommandLineW", "GetCurrentDirectoryA", "GetCurrentDirectoryW", "GetCurrentProcess", "GetCurrentProcessId", "GetExitCodeProcess", "GetFileAttributesA", "GetFileAttributesW", "GetFileInformationByHandle", "GetFileSize", "GetFileType", "GetLastError", "GetModuleFileNameA", "GetModuleFileNameW", "GetProcAddress", "GetProcessTimes", "GetShortPathNameW", "GetStartupInfoA", "GetStdHandle", "GetSystemTimeAsFileTime", "GetTempPathA", "GetTempPathW", "GetVersionExW", "InitializeCriticalSection", "IsDBCSLeadByteEx", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryW", "LocalFree", "MapViewOfFile", "MoveFileA", "MoveFileW", "MultiByteToWideChar", "OpenProcess", "ReadFile", "ReleaseMutex", "RemoveDirectoryA", "RemoveDirectoryW", "SetCurrentDirectoryA", "SetCurrentDirectoryW", "SetEndOfFile", "SetEvent", "SetFileAttributesA", "SetFileAttributesW", "SetFileTime", "SetLastError", "SetStdHandle", "SetUnhandledExceptionFilter", "Sleep", "TlsGetValue", "UnmapViewOfFile", "VirtualProtect", "VirtualQuery", "WaitForSingleObject", "WideCharToMultiByte", "WriteFile", "__C_specific_handler"}},
      {"msvcrt.dll",
       {"___lc_codepage_func", "___mb_cur_max_func", "__getmainargs", "__initenv", "__iob_func", "__set_app_type", "__setusermatherr", "_acmdln", "_amsg_exit", "_cexit", "_commode", "_dup2", "_errno", "_fileno", "_fmode", "_initterm", "_lock", "_onexit", "_setmode", "_unlock", "abort", "calloc", "exit", "fclose", "fflush", "fprintf", "fputc", "fputs", "free", "fwrite", "localeconv", "malloc", "memcpy", "memset", "signal", "strerror", "strlen", "strncmp", "vfprintf", "wcslen"}},
      {"SHELL32.dll",
       {"ShellExecuteA"}},
  };
  for (const std::string& stub : {stub_path(), console_stub_path()}) {
    ImportList imports;
    read_imports(stub, &imports);
    EXPECT_EQ(imports, stub_bits() == 64 ? pinned64 : pinned32) << stub;
  }
}

// One application packaged on each of the four stubs, each picked by
// hullpack's own default (--console, --x64, from the build's trees): the
// bytes after the stub are the same on all four, since the block format,
// records and settings do not depend on the stub; --inspect names each.
TEST(Stub, EveryWindowsStubCarriesTheSamePayloadBytes) {
  if (stub_bits() != 32) GTEST_SKIP() << "the four stubs are compared once, in the 32-bit suite";
  std::string dir = make_work_dir("four stubs");
  std::system(("mkdir -p " + shell_quote(dir + "/classes/demo")).c_str());
  write_text(dir + "/classes/demo/Main.class", hullpack_test::class_file("demo/Main"));
  write_text(dir + "/classes/demo/notes.txt", "a resource\n");
  write_text(dir + "/readme.txt", "a file\n");
  write_text(dir + "/data.bin", std::string("\x00\x01\x02 data", 8));
  const std::string inputs = " --name 'Four Stubs' --exe-name App.exe --set app.tag=four --main-class demo.Main --classes " +
                             shell_quote(dir + "/classes") + " --file docs/readme.txt=" + shell_quote(dir + "/readme.txt") +
                             " --data " + shell_quote(dir + "/data.bin");
  const struct {
    const char* flags;
    const char* stub;
    const char* named;
  } cases[] = {{"", "win32/hull.exe", "stub: 32-bit Windows, GUI (PE32, i386)\n"},
               {"--console", "win32/hullc.exe", "stub: 32-bit Windows, console (PE32, i386)\n"},
               {"--x64", "win64/hull64.exe", "stub: 64-bit Windows, GUI (PE32+, x86-64)\n"},
               {"--console --x64", "win64/hullc64.exe", "stub: 64-bit Windows, console (PE32+, x86-64)\n"}};
  const std::string trees = std::string(HULL_WIN32_DIR) + "/..";
  Bytes first_payload;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stub);
    std::string exe = dir + "/" + std::to_string(&c - cases) + ".exe", err;
    ASSERT_EQ(run_hullpack(std::string(c.flags) + " --out " + shell_quote(exe) + inputs, &err), 0) << err;
    Bytes stub = read_file(trees + "/" + c.stub), image = read_file(exe);
    ASSERT_GT(image.size(), stub.size());
    // The stub's sections as they are, after the headers, which gained the
    // manifest's resource section; the payload from its first block.
    const uint32_t pe = uint32_t(stub[0x3C]) | uint32_t(stub[0x3D]) << 8;
    const size_t optional = pe + 24, headers = size_t(stub[optional + 60]) | size_t(stub[optional + 61]) << 8;
    EXPECT_TRUE(std::equal(image.begin() + std::ptrdiff_t(headers), image.begin() + constants_offset(image),
                           stub.begin() + std::ptrdiff_t(headers)))
        << "not packaged on " << c.stub;
    Bytes payload(image.begin() + std::ptrdiff_t(block_offsets(image)[0]), image.end());
    if (first_payload.empty()) first_payload = payload;
    EXPECT_EQ(payload, first_payload) << "the payload differs from that on hull.exe";
    std::string listing = dir + "/listing.txt";
    EXPECT_EQ(std::system((std::string(HULLPACK_PATH) + " --inspect " + shell_quote(exe) + " >" + shell_quote(listing)).c_str()), 0);
    Bytes text = read_file(listing);
    EXPECT_NE(std::string(text.begin(), text.end()).find(c.named), std::string::npos) << std::string(text.begin(), text.end());
  }
}
