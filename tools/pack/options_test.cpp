// The command line read by the option table: every form an option takes,
// and the usage errors with the texts users meet.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hullpack;

namespace {

// The parse as one line ("--out=a.exe --set=[k=v,x=] +json"), or the
// usage error's text.
std::string parsed(const std::vector<std::string>& args) {
  try {
    CommandLine c = parse_options(args);
    std::string out;
    for (const auto& [name, value] : c.values) out += name + "=" + value + " ";
    for (const auto& [name, values] : c.lists) {
      out += name + "=[";
      for (const std::string& v : values) out += v + (&v == &values.back() ? "" : ",");
      out += "] ";
    }
    for (const std::string& f : c.flags) out += "+" + f.substr(2) + " ";
    return out;
  } catch (const Usage& u) {
    return "usage: " + u.what;
  }
}

TEST(Options, EveryFormAndEveryRefusal) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--out", "a.exe", "--name", "A"}, "--name=A --out=a.exe "},
      {{"--out=a.exe", "--name=--Beta--"}, "--name=--Beta-- --out=a.exe "},
      {{"--set", "k=v", "--set=x=", "--jar", "a.jar", "--jar=b.jar"}, "--jar=[a.jar,b.jar] --set=[k=v,x=] "},
      {{"--file", "n=p", "--data", "d", "--version-info", "product=P"}, "--data=[d] --file=[n=p] --version-info=[product=P] "},
      {{"--json", "--eager-jars", "--console", "--x64", "--linux"}, "+console +eager-jars +json +linux +x64 "},
      // A flag between an option and its value leaves the two together.
      {{"--name", "--json", "A"}, "--name=A +json "},
      {{"--name", ""}, "--name= "},
      {{"--exe-name="}, "--exe-name= "},
      {{"--icon", "a.ico"}, "--icon=a.ico "},
      // JVM options begin with one dash, or take the joined form.
      {{"--java-options", "-Xss2m -Da=1", "--java-options=--enable-preview"},
       "--java-options=[-Xss2m -Da=1,--enable-preview] "},
      {{"--java-options", "--enable-preview"},
       "usage: --java-options needs a value (write --java-options=VALUE for one that begins with --)"},
      {{"--bogus"}, "usage: unknown option --bogus"},
      {{"--json=1"}, "usage: unknown option --json"},
      {{"--help=x"}, "usage: unknown option --help"},
      {{"app.exe"}, "usage: unexpected argument \"app.exe\""},
      {{"--out"}, "usage: --out needs a value (write --out=VALUE for one that begins with --)"},
      {{"--out", "--name", "A"}, "usage: --out needs a value (write --out=VALUE for one that begins with --)"},
      {{"--files="}, "usage: --files needs a value"},
      {{"--out", "a", "--out", "b"}, "usage: --out given twice"},
      {{"--icon=a", "--icon=b"}, "usage: --icon given twice"},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    EXPECT_EQ(parsed(c.args), c.says) << args;
  }
}

// Lookups name options of the table only, so a misspelt name in the
// packager is an internal error and not an option that is never given.
TEST(Options, LookupsKnowOnlyTheTable) {
  CommandLine c = parse_options({"--out", "a", "--set", "k=v", "--json"});
  EXPECT_TRUE(given(c, "--out"));
  EXPECT_TRUE(given(c, "--set"));
  EXPECT_TRUE(given(c, "--json"));
  EXPECT_FALSE(given(c, "--stub"));
  EXPECT_EQ(value_of(c, "--stub"), "");
  EXPECT_EQ(list_of(c, "--set"), std::vector<std::string>{"k=v"});
  EXPECT_THROW(given(c, "--outt"), std::logic_error);
}

}  // namespace
