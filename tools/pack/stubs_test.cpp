// Which stub a file is, from its image header, and which stub hullpack
// takes when --stub is not given.
#include "stubs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "failure.h"
#include "listing.h"
#include "package_limits.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}

// A PE header as the linker writes it (the header at 0x80, an optional
// header of `optional_size` bytes), then the fake stub's marker and filler.
std::string pe_stub(uint16_t machine, uint16_t magic, uint16_t subsystem, uint16_t optional_size = 0xF0) {
  std::string s(0x200, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[0x3C] = char(0x80);
  s.replace(0x80, 4, std::string("PE\0\0", 4));
  put16(s, 0x84, machine);
  put16(s, 0x84 + 16, optional_size);
  put16(s, 0x98, magic);
  put16(s, 0x98 + 68, subsystem);
  return s + fake_stub().substr(2);
}

StubKind kind_of(const std::string& bytes) {
  return stub_kind(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(StubKind, NamesBitnessAndSubsystemFromTheHeader) {
  const struct {
    const char* what;
    std::string bytes;
    std::string named;
  } cases[] = {
      {"hull.exe", pe_stub(PE_MACHINE_I386, PE32_MAGIC, SUBSYSTEM_GUI), "32-bit Windows, GUI (PE32, i386)"},
      {"hullc.exe", pe_stub(PE_MACHINE_I386, PE32_MAGIC, SUBSYSTEM_CONSOLE), "32-bit Windows, console (PE32, i386)"},
      {"hull64.exe", pe_stub(PE_MACHINE_X64, PE32_PLUS_MAGIC, SUBSYSTEM_GUI), "64-bit Windows, GUI (PE32+, x86-64)"},
      {"hullc64.exe", pe_stub(PE_MACHINE_X64, PE32_PLUS_MAGIC, SUBSYSTEM_CONSOLE),
       "64-bit Windows, console (PE32+, x86-64)"},
      // A 64-bit machine with the 32-bit header form is said as it is.
      {"mismatched form", pe_stub(PE_MACHINE_X64, PE32_MAGIC, SUBSYSTEM_GUI), "64-bit Windows, GUI (PE32, x86-64)"},
      {"native subsystem", pe_stub(PE_MACHINE_I386, PE32_MAGIC, 1), "32-bit Windows, subsystem 1 (PE32, i386)"},
      // An optional header too short to hold the subsystem is not read past.
      {"short optional header", pe_stub(PE_MACHINE_I386, PE32_MAGIC, SUBSYSTEM_GUI, 60),
       "32-bit Windows, subsystem 0 (unknown optional header, i386)"},
      {"another machine", pe_stub(0x01C4, PE32_MAGIC, SUBSYSTEM_GUI), "not a Windows executable"},
      {"header cut short", pe_stub(PE_MACHINE_X64, PE32_PLUS_MAGIC, SUBSYSTEM_GUI).substr(0, 0x90),
       "not a Windows executable"},
      {"no PE signature", fake_stub(), "not a Windows executable"},
      {"ELF", "\x7F" "ELF" + fake_stub().substr(4), "Linux (ELF)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_stub(kind_of(c.bytes)), c.named) << c.what;
}

class DefaultStub : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("hullpack_stubs");
    stubs = dir / "stubs";
    write_file(stubs / "hull.exe", pe_stub(PE_MACHINE_I386, PE32_MAGIC, SUBSYSTEM_GUI));
    write_file(stubs / "hullc.exe", pe_stub(PE_MACHINE_I386, PE32_MAGIC, SUBSYSTEM_CONSOLE));
    write_file(stubs / "hull64.exe", pe_stub(PE_MACHINE_X64, PE32_PLUS_MAGIC, SUBSYSTEM_GUI));
    write_file(stubs / "hullc64.exe", pe_stub(PE_MACHINE_X64, PE32_PLUS_MAGIC, SUBSYSTEM_CONSOLE));
    write_file(stubs / "hull", "\x7F" "ELF" + fake_stub().substr(4));
  }
  void TearDown() override {
    unsetenv("HULLPACK_STUBS");
    fs::remove_all(dir);
  }
  // hullpack with HULLPACK_STUBS naming `where`.
  CliResult run(const fs::path& where, const std::string& args) {
    setenv("HULLPACK_STUBS", where.c_str(), 1);
    return run_hullpack(dir, args);
  }
  fs::path dir, stubs;
};

// Each pair of flags picks its stub from HULLPACK_STUBS, which --inspect
// then names. A Windows stub written to a name without .exe is packaged
// with a warning that points at --linux, since ./app would not start.
TEST_F(DefaultStub, ConsoleAndX64PickTheStub) {
  const struct {
    const char* flags;
    const char* out;
    const char* named;
    bool warned;
  } cases[] = {{"", "App.exe", "32-bit Windows, GUI", false},
               {"--console", "App.EXE", "32-bit Windows, console", false},
               {"--x64", "App.exe", "64-bit Windows, GUI", false},
               {"--x64 --console", "App.exe", "64-bit Windows, console", false},
               {"--linux", "app", "Linux (ELF)", false},
               {"", "app", "32-bit Windows, GUI", true}};
  for (const auto& c : cases) {
    fs::path out = dir / c.out;
    CliResult r = run(stubs, std::string(c.flags) + " --out " + q(out) + " --name App");
    ASSERT_EQ(r.code, EXIT_OK) << c.flags << r.err;
    EXPECT_EQ(r.err.find("for a Linux package give --linux") != std::string::npos, c.warned) << c.flags << r.err;
    r = run_hullpack(dir, "--inspect " + q(out));
    EXPECT_NE(r.out.find(std::string("stub: ") + c.named), std::string::npos) << c.flags << r.out;
    fs::remove(out);
  }
}

// The refusals: a stub given twice over, the flags outside packaging, and
// a default stub that is not where HULLPACK_STUBS says (no other place is
// tried then).
TEST_F(DefaultStub, Refusals) {
  fs::path out = dir / "App.exe";
  const std::string packaging = " --out " + q(out) + " --name App";
  fs::path empty = dir / "empty";
  fs::create_directories(empty);
  const struct {
    fs::path where;
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {stubs, "--stub " + q(stubs / "hull.exe") + " --console" + packaging, EXIT_USAGE, "--console and --x64 pick a stub"},
      {stubs, "--x64 --stub=" + q(stubs / "hull.exe") + packaging, EXIT_USAGE, "give either --stub or them"},
      {stubs, "--inspect " + q(stubs / "hull.exe") + " --console", EXIT_USAGE, "--inspect takes no other options"},
      {stubs, "--linux --x64" + packaging, EXIT_USAGE, "--linux picks the Linux launcher"},
      {stubs, "--linux --stub " + q(stubs / "hull") + packaging, EXIT_USAGE, "neither --stub, --console nor --x64"},
      {empty, "--x64" + packaging, EXIT_INPUT, "the default stub hull64.exe is in none of " + empty.string()},
  };
  for (const auto& c : cases) {
    CliResult r = run(c.where, c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
}

// --version lists every stub, what picks it and where it was found.
TEST_F(DefaultStub, VersionListsTheStubsAndWhereTheyAre) {
  fs::remove(stubs / "hullc64.exe");
  CliResult r = run(stubs, "--version");
  ASSERT_EQ(r.code, EXIT_OK);
  for (const std::string& line :
       {"  hull.exe (32-bit Windows, GUI, PE32 i386), by default: " + (stubs / "hull.exe").string() + "\n",
        "  hullc.exe (32-bit Windows, console, PE32 i386), --console: " + (stubs / "hullc.exe").string() + "\n",
        "  hull64.exe (64-bit Windows, GUI, PE32+ x86-64), --x64: " + (stubs / "hull64.exe").string() + "\n",
        std::string("  hullc64.exe (64-bit Windows, console, PE32+ x86-64), --console --x64: not found\n"),
        "  hull (Linux, ELF x86-64), --linux: " + (stubs / "hull").string() + "\n",
        "default stubs from: " + stubs.string() + "\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// The 32-bit stubs' address-space limit is theirs alone: a package on a
// 64-bit stub of that size is one the launcher can start.
TEST_F(DefaultStub, OnlyThe32BitStubsAreHeldToTheirAddressSpace) {
  const struct {
    const char* stub;
    int code;
  } cases[] = {{"hullc.exe", EXIT_INSPECT}, {"hull64.exe", EXIT_OK}};
  for (const auto& c : cases) {
    fs::path out = dir / "Big.exe";
    ASSERT_EQ(run_hullpack(dir, "--stub " + q(stubs / c.stub) + " --out " + q(out) + " --name Big").code, EXIT_OK);
    fs::resize_file(out, WIN32_PACKAGE_LIMIT + 1);  // sparse; longer files pass every other check
    CliResult r = run_hullpack(dir, "--inspect " + q(out));
    EXPECT_EQ(r.code, c.code) << c.stub << r.out;
    EXPECT_EQ(r.out.find("problem: 82 ") != std::string::npos, c.code == EXIT_INSPECT) << c.stub << r.out;
    fs::remove(out);
  }
}

}  // namespace
