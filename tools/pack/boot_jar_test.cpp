// The Java runtime side that hullpack carries against the names the
// launcher calls: each class, method and signature of the launcher's table
// must be in the jar, as the JDK's javap reads it.
#include "boot_jar.h"

#include <gtest/gtest.h>

#include <string>

#include "jvm/java_names.h"
#include "test_support.h"

using namespace hullpack;
using namespace hullpack_test;

namespace {

template <typename T>
std::string plain(const T& stored) {
  char buf[256];
  unscramble_into(buf, sizeof buf, stored.bytes);
  return buf;
}

// javap's listing of one class of the jar, with descriptors.
std::string javap(const fs::path& dir, const std::string& slashed) {
  std::string dotted = slashed;
  for (char& c : dotted) c = c == '/' ? '.' : c;
  fs::path out = dir / "javap.out";
  std::string cmd = std::string(HULL_JAVAP) + " -s -public -cp '" + (dir / BOOT_JAR_NAME).string() + "' " + dotted +
                    " >'" + out.string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text(out);
  return read_text(out);
}

TEST(BootJar, HoldsEveryNameTheLauncherCalls) {
  fs::path dir = make_temp_dir("hullpack_boot_jar");
  write_file(dir / BOOT_JAR_NAME, std::string(reinterpret_cast<const char*>(BOOT_JAR), BOOT_JAR_SIZE));
  using namespace java_names;
  const struct {
    std::string cls, method, signature;
    bool is_static;
  } calls[] = {
      {plain(loader_class), plain(loader_method), plain(loader_signature), true},
      {plain(loader_class), plain(define_method), plain(define_signature), false},
      {plain(registry_class), plain(registry_constructor), plain(registry_constructor_signature), false},
      {plain(registry_class), plain(registry_method), plain(registry_method_signature), false},
      {plain(bootstrap_class), plain(entry_method), plain(entry_signature), true},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.cls + "." + c.method + c.signature);
    std::string listing = javap(dir, c.cls);
    std::string dotted = c.cls;
    for (char& ch : dotted) ch = ch == '/' ? '.' : ch;
    // javap names a constructor after its class.
    std::string shown = c.method == "<init>" ? dotted + "(" : " " + c.method + "(";
    size_t at = listing.find(shown);
    ASSERT_NE(at, std::string::npos) << listing;
    size_t line = listing.rfind('\n', at) + 1;
    std::string declaration = listing.substr(line, listing.find('\n', at) - line);
    EXPECT_EQ(declaration.find("static") != std::string::npos, c.is_static) << declaration;
    EXPECT_EQ(listing.find("descriptor: " + c.signature, at), listing.find("descriptor: ", at)) << listing;
  }
  EXPECT_EQ(plain(argument_class), "java/lang/Object");
  fs::remove_all(dir);
}

}  // namespace
