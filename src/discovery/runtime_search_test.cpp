#include <gtest/gtest.h>

#include <string>

#include "discovery/discovery.h"
#include "discovery/version.h"

namespace {

std::u16string text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

char16_t* lib(const char16_t* s) { return const_cast<char16_t*>(s); }

struct Offered {
  const char16_t* version;
  const char16_t* library;  // NULL: no library of the launcher's bitness
  bool other_bitness;
};

// What one source's choice takes: its current runtime when it fits, else
// the highest fitting, the first of equals, never one without a library or
// of version 0; a runtime of the other bitness is never taken, and only
// the highest fitting one is kept, with its place (a current runtime that
// fits ends the source before any is seen).
TEST(RuntimeChoice, CurrentThenHighestAndTheOtherBitnessKept) {
  struct Case {
    const char16_t* min;
    const char16_t* max;
    const char16_t* current;
    const char16_t* current_library;
    std::u16string expected;
    std::u16string other;
  };
  const Offered offered[] = {
      {u"1.8.0_402", u"a", false}, {u"11.0.22", u"b", false}, {u"17.0.2", nullptr, false},
      {u"17.0.2", u"c", false},    {u"17", u"d", false},      {u"21.0.1", u"x64", true},
      {u"25", u"y64", true},       {u"latest", u"e", false},  {u"21.0.1", u"x64-again", true},
  };
  const Case cases[] = {
      {u"8", u"9999", u"11", u"b", u"b", u"(null)"},
      {u"17", u"9999", u"11", u"b", u"c", u"y64"},
      {u"8", u"8", u"11", u"b", u"a", u"(null)"},
      {u"8", u"9999", u"11", nullptr, u"c", u"y64"},
      {u"18", u"24", nullptr, nullptr, u"(null)", u"x64"},
      {u"26", u"9999", nullptr, nullptr, u"(null)", u"(null)"},
      {u"0", u"0", nullptr, nullptr, u"(null)", u"(null)"},
      // Both ends of the range are in it: a version equal to java.min and
      // java.max at once, as the current runtime and as an offered one.
      {u"17.0.2", u"17.0.2.0", u"17.0.2", u"current", u"current", u"(null)"},
      {u"17.0.2", u"17.0.2.0", u"11", u"b", u"c", u"(null)"},
      {u"21.0.1", u"21.0.1.0", nullptr, nullptr, u"(null)", u"x64"},
  };
  for (const Case& c : cases) {
    RuntimeChoice choice;
    begin_choice(&choice, java_version(c.min, 0), java_version(c.max, 9999));
    if (!take_current_runtime(&choice, c.current, lib(c.current_library))) {
      for (const Offered& o : offered) {
        if (o.other_bitness) {
          other_bitness_runtime(&choice, o.version, o.library, u"place");
        } else {
          consider_runtime(&choice, o.version, lib(o.library), u"place");
        }
      }
    }
    EXPECT_EQ(c.expected, text(choice.library)) << "case " << (&c - cases);
    EXPECT_EQ(c.other, text(choice.other_library)) << "case " << (&c - cases);
    if (choice.other_library != nullptr) {
      EXPECT_EQ(u"place", text(choice.other_place));
    }
  }
}

}  // namespace
