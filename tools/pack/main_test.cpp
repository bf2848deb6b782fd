// The manual, the version and the progress line, as a user meets them.
#include "failure.h"
#include "listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "options.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_temp_dir("hullpack_main"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The sections in their usual order, every option and exit code in them.
TEST_F(MainTest, HelpIsAManual) {
  CliResult r = run_hullpack(dir, "--help");
  ASSERT_EQ(r.code, EXIT_OK);
  const std::string manual = "\n" + r.out;
  size_t at = 0;
  for (const char* section : {"NAME\n", "SYNOPSIS\n", "DESCRIPTION\n", "OPTIONS\n", "EXIT STATUS\n", "EXAMPLES\n"}) {
    size_t found = manual.find(std::string("\n") + section, at);
    ASSERT_NE(found, std::string::npos) << section << " missing or out of order";
    at = found + 1;
  }
  // Every option of the table in OPTIONS, and every option the manual
  // names anywhere in the table.
  const std::string options = manual.substr(manual.find("\nOPTIONS\n"), manual.find("\nEXIT STATUS\n"));
  for (size_t i = 0; i < OPTION_COUNT; ++i) {
    const std::string name = OPTIONS[i].name;
    EXPECT_TRUE(options.find("\n  " + name + " ") != std::string::npos || options.find("\n  " + name + "\n") != std::string::npos)
        << name;
  }
  const std::regex option_name("--[a-z0-9][a-z0-9-]*");
  for (auto it = std::sregex_iterator(manual.begin(), manual.end(), option_name); it != std::sregex_iterator(); ++it) {
    bool known = it->str() == "--option";  // the placeholder of --option=VALUE
    for (size_t i = 0; i < OPTION_COUNT; ++i) known = known || it->str() == OPTIONS[i].name;
    EXPECT_TRUE(known) << it->str() << " is in --help but not in the option table";
  }
  EXPECT_NE(r.out.find("at most 1536 MiB"), std::string::npos);
  // The settings keys in one table, each with the tokens the launcher
  // replaces in it, between OPTIONS and EXIT STATUS.
  const size_t settings_at = manual.find("\nSETTINGS\n");
  ASSERT_NE(settings_at, std::string::npos);
  ASSERT_LT(manual.find("\nOPTIONS\n"), settings_at);
  const std::string table = manual.substr(settings_at, manual.find("\nEXIT STATUS\n") - settings_at);
  for (const char* key : {"app.tag", "heap.mb", "class.path", "library.path", "abort.quiet", "chdir", "java.min",
                          "java.max", "jre.path", "jvm.options", "main.class", "startup.archive"})
    EXPECT_NE(table.find("\n    " + std::string(key) + " "), std::string::npos) << key;
  const struct {
    const char* key;
    const char* tokens;
  } rows[] = {
      {"class.path", "%RESDIR% %EXEDIR% %JARDIR% %EXEPATH% %CLASSPATH% %APPDIR%"},
      {"library.path", "%RESDIR% %EXEDIR% %PATH% %APPDIR%"},
      {"jvm.options", "%RESDIR% %EXEDIR% %JAVAHOME% %APPDIR%"},
  };
  for (const auto& row : rows) {
    // The row's lines: its key's and those that continue it (no key of their own).
    const size_t from = table.find("\n    " + std::string(row.key) + " ");
    ASSERT_NE(from, std::string::npos) << row.key;
    size_t to = from + 1;
    while ((to = table.find('\n', to)) != std::string::npos && table.compare(to + 1, 5, "     ") == 0) ++to;
    std::string tokens;
    const std::string lines = table.substr(from, to - from);
    const std::regex token("%[A-Z]+%");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), token); it != std::sregex_iterator(); ++it)
      tokens += (tokens.empty() ? "" : " ") + it->str();
    EXPECT_EQ(tokens, row.tokens) << lines;
  }
  EXPECT_NE(table.find("docs/settings.md"), std::string::npos);
  EXPECT_NE(options.find("\n  --java-options TEXT  "), std::string::npos);
  for (int code = 0; code <= 10; ++code)
    EXPECT_NE(r.out.find("\n  " + std::to_string(code) + (code < 10 ? "  " : " ")), std::string::npos) << code;
}

TEST_F(MainTest, VersionNamesWhatItPackages) {
  CliResult r = run_hullpack(dir, "--version");
  ASSERT_EQ(r.code, EXIT_OK);
  for (const char* part : {"hullpack 1.0\n", "hull.exe (32-bit Windows", "hull (Linux", "Java runtime side: hull.boot, ",
                           "class file version "})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(run_hullpack(dir, "--version --help").code, EXIT_USAGE);
}

// --java-options joins the jvm.options the launcher reads, the first one
// (from --settings, else --set), each text after a blank and in order, or
// makes that setting; what the setting cannot hold is refused as a setting.
TEST_F(MainTest, JavaOptionsJoinTheJvmOptionsTheLauncherReads) {
  write_file(dir / "hull.exe", fake_stub());
  write_file(dir / "app.cfg", "heap.mb=300\njvm.options=-Dfile=1\n");
  const struct {
    std::string args;
    int code;
    const char* gives;  // the jvm.options lines in order, "|" between; or what the refusal says
  } cases[] = {
      {"--java-options -Da=1", EXIT_OK, "-Da=1"},
      {"--java-options -Da=1 --java-options '\"-Db=x y\" -Dc=3'", EXIT_OK, "-Da=1 \"-Db=x y\" -Dc=3"},
      {"--java-options -Da=1 --set jvm.options=-Dset=1 --java-options=--enable-preview", EXIT_OK,
       "-Dset=1 -Da=1 --enable-preview"},
      {"--set jvm.options=-Dset=1 --settings " + q(dir / "app.cfg") + " --java-options -Da=1", EXIT_OK,
       "-Dfile=1 -Da=1|-Dset=1"},
      {"--set jvm.options= --java-options -Da=1", EXIT_OK, "-Da=1"},
      {"--java-options -Dsign=\xE2\x82\xAC", EXIT_SETTINGS, "--java-options: setting \"jvm.options\""},
      {"--set jvm.options=-Dset=1 --java-options -Dsign=\xE2\x82\xAC", EXIT_SETTINGS,
       "--set and --java-options: setting \"jvm.options\""},
      {"--java-options ''", EXIT_USAGE, "--java-options needs a value"},
      // Beside the options, the package's word on the file beside the executable.
      {"--java-options -Da=1 --no-options-file", EXIT_OK, "-Da=1"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    const fs::path out = dir / ("app" + std::to_string(++serial) + ".exe");
    CliResult r = run_hullpack(dir, "--stub " + q(dir / "hull.exe") + " --out " + q(out) + " --name A " + c.args);
    ASSERT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    if (c.code != EXIT_OK) {
      EXPECT_NE(r.err.find(c.gives), std::string::npos) << c.args << "\n" << r.err;
      continue;
    }
    const std::string listed = run_hullpack(dir, "--inspect " + q(out)).out;
    std::string lines;
    for (size_t at = listed.find("\n  jvm.options = "); at != std::string::npos;
         at = listed.find("\n  jvm.options = ", at + 1)) {
      const size_t from = at + 17;
      lines += (lines.empty() ? "" : "|") + listed.substr(from, listed.find('\n', from) - from);
    }
    EXPECT_EQ(lines, c.gives) << c.args << "\n" << listed;
    const bool off = c.args.find("--no-options-file") != std::string::npos;
    EXPECT_EQ(listed.find("\n  options.file = off\n") != std::string::npos, off) << c.args << "\n" << listed;
  }
}

// Progress is shown only on a terminal: a run whose standard error is a
// file (a script, a log) gets none, however long it takes. strace holds
// each of the run's 2000 opens for a millisecond, so that both runs take
// more than the second before progress shows, however fast the machine;
// load only makes them longer. `script` gives the second run a terminal.
TEST_F(MainTest, ProgressOnlyOnATerminal) {
  ASSERT_EQ(std::system("command -v strace >/dev/null && command -v script >/dev/null"), 0)
      << "needs strace and script (scripts/setup.sh installs them)";
  write_file(dir / "hull.exe", fake_stub());
  for (int i = 0; i < 1000; ++i) write_file(dir / "files" / std::to_string(i % 50) / std::to_string(i), "x");
  auto command = [&](const char* out) {
    return "strace -o " + q(dir / "trace") + " -e trace=openat -e inject=openat:delay_enter=1000 " + HULLPACK_PATH +
           " --stub " + q(dir / "hull.exe") + " --out " + q(dir / out) + " --name A --exe-name A.exe --set k=v --files " +
           q(dir / "files") + " >" + q(dir / (std::string(out) + ".stdout"));
  };
  auto timed = [](const std::string& c) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::system(c.c_str()), 0) << c;
    return std::chrono::steady_clock::now() - start;
  };
  const auto plain = timed(command("Plain.exe") + " 2>" + q(dir / "plain.stderr"));
  EXPECT_GT(plain, std::chrono::seconds(1)) << "strace did not hold the opens";
  EXPECT_EQ(read_text(dir / "plain.stderr"), "");
  EXPECT_EQ(read_text(dir / "Plain.exe.stdout").find('\r'), std::string::npos);

  write_file(dir / "cmd.sh", command("Tty.exe") + "\n");
  timed("script -qec 'sh " + (dir / "cmd.sh").string() + "' " + q(dir / "typescript") + " </dev/null >" +
        q(dir / "tty.seen"));
  const std::string seen = read_text(dir / "tty.seen");
  EXPECT_EQ(read_text(dir / "Tty.exe.stdout").find("\rhullpack: "), std::string::npos);
  EXPECT_EQ(read_file(dir / "Tty.exe"), read_file(dir / "Plain.exe"));
  EXPECT_NE(seen.find("\rhullpack: "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" of 1001 blocks, 100%"), std::string::npos) << seen;
}

}  // namespace
