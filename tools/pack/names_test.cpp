// The names a package extracts, held to what Windows can create and keep
// apart.
#include "names.h"

#include <gtest/gtest.h>

#include <functional>

#include "failure.h"
#include "utf.h"

using namespace hullpack;

namespace {

// The message of the refusal, or "" when `f` accepts.
std::string refusal(const std::function<void()>& f) {
  // Only Failure is caught. Anything else, such as the runtime_error upcase_table throws when the
  // C.UTF-8 locale cannot be loaded, leaves this function and fails the test instead of passing
  // for a refusal.
  try {
    f();
  } catch (const Failure& e) {
    // Every test that calls refusal checks the exit code here, so none of them repeats it. It has
    // to be EXPECT: the ASSERT macros return without a value, which a function returning
    // std::string cannot do.
    EXPECT_EQ(e.code, EXIT_NAME) << e.what();
    return e.what();
  }
  return "";
}

// ASCII only, so `n` is the length in bytes and in UTF-16 units alike.
std::string a_times(int n) { return std::string(n, 'a'); }

TEST(Names, ExtractNamesWindowsCanCreate) {
  struct Case {
    const char* name;
    const char* reason;  // nullptr: accepted
  };
  // A row that breaks several rules names the one check_name reaches first. "\\\\server\\share" is
  // absolute before its empty component is seen, and "C:x" is a drive letter before the search for
  // ':' starts, while in "ab:c" the colon stands too late for a drive. "com10" passes because only
  // stems of four units are compared with COM and LPT. "a\x01" "b" is split because a hex escape
  // would take the b as one more digit.
  const Case cases[] = {
      {"a.txt", nullptr},
      {"dir/sub/file.bin", nullptr},
      {"docs\\x", nullptr},
      {"a/.hidden", nullptr},
      {" leading space", nullptr},
      {"\xC3\xA9t\xC3\xA9/\xD0\x96.txt", nullptr},  // été/Ж.txt
      {"\xF0\x9F\x98\x80", nullptr},                 // U+1F600
      {"COM0", nullptr},
      {"lpt0.txt", nullptr},
      {"CONSOLE", nullptr},
      {"nul_", nullptr},
      {"xnul", nullptr},
      {"com10", nullptr},
      {"con_x/a", nullptr},
      {"", "is empty"},
      {"a//b", "empty path component"},
      {"a/", "empty path component"},
      {"/etc/passwd", "is absolute"},
      {"\\\\server\\share", "is absolute"},
      {"C:x", "drive letter"},
      {"z:\\x", "drive letter"},
      {"ab:c", "holds ':'"},
      {"file.txt:stream", "holds ':'"},
      {".", "\".\" component"},
      {"a/./b", "\".\" component"},
      {"a/../b", "\"..\" component"},
      {"..\\x", "\"..\" component"},
      {"a\\..", "\"..\" component"},
      {"a\x01" "b", "a control character (\\x01)"},
      {"a\tb", "a control character (\\x09)"},
      {"a<b", "'<'"},
      {"a>b", "'>'"},
      {"a\"b", "'\"'"},
      {"a|b", "'|'"},
      {"a?b", "'?'"},
      {"dir/*.txt", "'*'"},
      {"CON", "device CON"},
      {"prn", "device PRN"},
      {"Aux.dat", "device AUX"},
      {"nul.txt", "device NUL"},
      {"Con.tar.gz", "device CON"},
      {"lpt9.x", "device LPT9"},
      {"com1", "device COM1"},
      {"dir/aux/file", "device AUX"},
      {"NUL .txt", "device NUL"},
      {"com\xC2\xB9", "device COM\xC2\xB9"},
      {"LPT\xC2\xB3.log", "device LPT\xC2\xB3"},
      {"conin$", "device CONIN$"},
      {"CONOUT$.txt", "device CONOUT$"},
      {"a.", "ending in a dot"},
      {"dir./x", "ending in a dot"},
      {"...", "ending in a dot"},
      {"a ", "ending in a space"},
      {"dir /x", "ending in a space"},
      {"\xFF", "not valid UTF-8"},
      {"a\xC3", "not valid UTF-8"},
      {"\xED\xA0\x80", "not valid UTF-8"},  // a surrogate
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    std::string message = refusal([&] { check_extract_name(name, "files/x"); });
    if (c.reason == nullptr) {
      EXPECT_EQ(message, "") << name;
      // An accepted name comes back unit for unit: "docs\\x" keeps its backslash, since separators
      // are unified only in the key used for comparing names.
      EXPECT_EQ(check_extract_name(name, "files/x"), utf8_to_utf16(name, EXIT_NAME));
    } else {
      EXPECT_NE(message.find(c.reason), std::string::npos) << name << ": " << message;
      // The origin must also appear for names that are not UTF-8, whose message is put together on
      // a separate path in check_name.
      EXPECT_NE(message.find("(files/x)"), std::string::npos) << message;
    }
  }
  // The explicit length 3 keeps the NUL and the b; built from the pointer alone, the string would
  // end after "a" and be accepted.
  const std::string with_nul("a\0b", 3);  // a NUL cannot ride in the table's C strings
  EXPECT_NE(refusal([&] { check_extract_name(with_nul, "files/x"); }).find("(\\x00)"), std::string::npos);
}

// Messages name the file as a terminal can show it, even when the name is
// not UTF-8.
TEST(Names, MessagesEscapeTheName) {
  // The name would set a terminal's title if it were printed raw. The search for a raw ESC below
  // covers the whole message, so it also holds for the reason, which shows the offending character
  // a second time.
  std::string m = refusal([] { check_extract_name("a\x1B]0;owned\x07", "--file"); });
  EXPECT_NE(m.find("\"a\\x1B]0;owned\\x07\" (--file)"), std::string::npos) << m;
  EXPECT_EQ(m.find('\x1B'), std::string::npos);
  // The ESC alone would be refused as a control character, but the conversion to UTF-16 comes
  // first and fails on \xFF. So this message is escaped byte by byte in quoted_bytes, not by
  // printable().
  m = refusal([] { check_extract_name("\x1B[2J\xFF", "files/q"); });
  EXPECT_NE(m.find("\"\\x1B[2J\\xFF\" (files/q) is not valid UTF-8"), std::string::npos) << m;
  EXPECT_EQ(m.find('\x1B'), std::string::npos);
  m = refusal([] { check_file_name("nul.exe", "the executable name", 65); });
  EXPECT_NE(m.find("the executable name \"nul.exe\""), std::string::npos) << m;
}

TEST(Names, SingleFileNames) {
  struct Case {
    const char* name;
    const char* reason;
  };
  // With `paths` false, a separator is refused while the characters are scanned, before the name
  // is split into components. That is why "bin/app.exe" reports the '/', while "..", which has no
  // separator, gets as far as the component check.
  const Case cases[] = {
      {"App.exe", nullptr},
      {"setup-1.2.msi", nullptr},
      {"", "is empty"},
      {"bin/app.exe", "holds '/'"},
      {"bin\\app.exe", "holds '\\'"},
      {"..", "\"..\" component"},
      {"C:app.exe", "drive letter"},
      {"app.exe:x", "holds ':'"},
      {"con.exe", "device CON"},
      {"app.exe.", "ending in a dot"},
      {"app?.exe", "'?'"},
  };
  for (const Case& c : cases) {
    std::string message = refusal([&] { check_file_name(c.name, "the executable name", 65); });
    if (c.reason == nullptr)
      EXPECT_EQ(message, "") << c.name;
    else
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
  }
}

// Lengths count UTF-16 units: not bytes, not characters.
TEST(Names, LengthLimits) {
  const std::string smile = "\xF0\x9F\x98\x80";  // two units
  const std::string e_acute = "\xC3\xA9";         // one unit, two bytes
  EXPECT_EQ(refusal([&] { check_extract_name(a_times(EXTRACT_NAME_UNITS), "f"); }), "");
  // The separator counts towards the limit: 2 units for "d/" and 158 letters make 160.
  EXPECT_EQ(refusal([&] { check_extract_name("d/" + a_times(EXTRACT_NAME_UNITS - 2), "f"); }), "");
  EXPECT_EQ(refusal([&] { check_extract_name(a_times(EXTRACT_NAME_UNITS - 2) + smile, "f"); }), "");
  // 160 units but 320 bytes, so a limit counted in bytes would refuse this name.
  std::string e160;
  for (int i = 0; i < EXTRACT_NAME_UNITS; ++i) e160 += e_acute;
  EXPECT_EQ(refusal([&] { check_extract_name(e160, "f"); }), "");

  // Each name is one unit too long, by a different route: 161 letters, 159 letters and a surrogate
  // pair, and "d/" with 159 letters. The message below spells out 160 and 161, so it must change
  // along with EXTRACT_NAME_UNITS.
  for (const std::string& name : {a_times(EXTRACT_NAME_UNITS + 1), a_times(EXTRACT_NAME_UNITS - 1) + smile,
                                   "d/" + a_times(EXTRACT_NAME_UNITS - 1)}) {
    std::string m = refusal([&] { check_extract_name(name, "f"); });
    EXPECT_NE(m.find("is 161 UTF-16 units long; at most 160 fit"), std::string::npos) << m;
  }

  EXPECT_EQ(refusal([] { check_file_name(a_times(65), "the executable name", 65); }), "");
  EXPECT_NE(refusal([] { check_file_name(a_times(66), "the executable name", 65); }).find("at most 65"),
            std::string::npos);
  // A whole extracted name is shorter than one component may be, so the
  // component limit shows only in a field that allows more.
  EXPECT_EQ(refusal([] { check_file_name(a_times(COMPONENT_UNITS), "a name", 400); }), "");
  // 256 units pass the field's limit of 400, which is checked first, and then fail in
  // check_component against 255.
  EXPECT_NE(refusal([] { check_file_name(a_times(COMPONENT_UNITS + 1), "a name", 400); }).find("component of 256"),
            std::string::npos);
}

TEST(Names, CollisionsAsWindowsComparesNames) {
  struct Case {
    const char* first;
    const char* second;
    const char* reason;  // nullptr: both are kept
  };
  const char* same = "Windows takes both for the same name";
  // Order matters in the file and directory rows. With "d" first, "d/x" finds the prefix "D" among
  // the files; with "d/x" first, "d" finds its key among the directories. Prefixes are cut only at
  // a separator, so "ab" and "a/b" do not clash. The directory is quoted in the second name's own
  // spelling, as in "D" against "d/x/y", which works because a key has as many units as its name.
  const Case cases[] = {
      {"Z.txt", "z.txt", same},
      {"a.txt", "a.txt", same},
      {"\xC3\xA9", "\xC3\x89", same},                        // é É
      {"\xCF\x83", "\xCE\xA3", same},                        // σ Σ
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81", same},        // жё ЖЁ
      {"\xC7\x86", "\xC7\x84", same},                        // ǆ Ǆ
      {"docs\\x", "docs/x", same},
      {"dir/File", "DIR\\file", same},
      {"\xC3\x9F", "SS", nullptr},                           // ß
      {"\xC3\x9F", "\xE1\xBA\x9E", nullptr},                 // ß ẞ
      {"\xEF\xAC\x81", "FI", nullptr},                       // ﬁ
      {"i", "I", same},
      {"\xC4\xB1", "I", nullptr},                            // dotless ı
      {"\xC4\xB0", "i", nullptr},                            // dotted İ
      {"\xCF\x82", "\xCE\xA3", nullptr},                     // final ς, Σ
      {"\xC2\xB5", "\xCE\x9C", nullptr},                     // micro µ, Μ
      {"\xC5\xBF", "S", nullptr},                            // long ſ
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", nullptr},     // Deseret, beyond the BMP
      {"\xC3\xA9", "e\xCC\x81", nullptr},                    // no normalization
      {"d", "d/x", "needs a directory \"d\" where \"d\" (one) is a file"},
      {"d/x", "d", "would be a file where"},
      {"D", "d/x/y", "needs a directory \"d\""},
      {"a/B/c", "A/b", "would be a file where"},
      {"A/b", "a/B/c", "needs a directory \"a/B\""},
      {"docs\\x", "DOCS/x/y", "needs a directory \"DOCS/x\""},
      {"a/b", "a/c", nullptr},
      {"ab", "a/b", nullptr},
      {"a/b", "a.b", nullptr},
  };
  for (const Case& c : cases) {
    // A new set for each row, so that names from earlier rows cannot cause a collision.
    NameSet set;
    // Called outside refusal: the first name of a row must be accepted, and a throw here fails the
    // test.
    add_extract_name(set, c.first, "one");
    std::string m = refusal([&] { add_extract_name(set, c.second, "two"); });
    if (c.reason == nullptr) {
      EXPECT_EQ(m, "") << c.first << " / " << c.second;
    } else {
      EXPECT_NE(m.find(c.reason), std::string::npos) << c.first << " / " << c.second << ": " << m;
      // Both names must appear as they were given, not as their upper-cased keys, each with its
      // origin, so that the user can find the two files.
      const std::string first = "\"" + printable(utf8_to_utf16(c.first, EXIT_NAME)) + "\" (one)";
      const std::string second = "\"" + printable(utf8_to_utf16(c.second, EXIT_NAME)) + "\" (two)";
      EXPECT_NE(m.find(first), std::string::npos) << m;
      EXPECT_NE(m.find(second), std::string::npos) << m;
    }
  }
}

TEST(Names, SetKeepsTheFirstOfEachNameAndChecksEveryName) {
  NameSet set;
  add_extract_name(set, "bin/tool.dll", "files/bin/tool.dll");
  add_extract_name(set, "Setup.exe", "files/Setup.exe");
  add_extract_name(set, "readme", "--file");
  std::string m = refusal([&] { add_extract_name(set, "SETUP.EXE", "--installer"); });
  EXPECT_NE(m.find("\"SETUP.EXE\" (--installer) would be extracted onto \"Setup.exe\" (files/Setup.exe)"),
            std::string::npos)
      << m;
  // "BIN" has the same key as the directory recorded for bin/tool.dll, and the message names that
  // file as the one needing it.
  m = refusal([&] { add_extract_name(set, "BIN", "--installer"); });
  EXPECT_NE(m.find("where \"bin/tool.dll\" (files/bin/tool.dll) needs a directory"), std::string::npos) << m;
  EXPECT_NE(refusal([&] { add_extract_name(set, "x/con", "--file"); }).find("device CON"), std::string::npos);
  // A second file in a known directory is no collision. This also shows that the refused "BIN" was
  // not added: add_extract_name throws before it changes the set, and a file "BIN" in it would
  // have made this call fail.
  EXPECT_EQ(add_extract_name(set, "bin/other.dll", "--file"), u"bin/other.dll");
}

TEST(Names, PrintableEscapesTerminalControls) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"\x1B[31mred", "\\x1B[31mred"},
      {u"a\rb\n", "a\\x0Db\\x0A"},
      {u"\x7F", "\\x7F"},
      {u"\u009B2J", "\\x9B2J"},
      {u"\u0085", "\\x85"},
      {u"gpj.\u202Eexe", "gpj.\\u{202E}exe"},
      {u"\u2066x\u2069", "\\u{2066}x\\u{2069}"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\\u{D800}x"},
      {u"\u00E9\u00A0\U0001F600", "\xC3\xA9\xC2\xA0\xF0\x9F\x98\x80"},
      {u"plain name.txt", "plain name.txt"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(printable(name), shown);
}

// The same escaping for a text from input in UTF-8, where bytes that are
// no UTF-8 show as what they are; text escaped once passes unchanged.
TEST(Names, PrintableEscapesUtf8FromInput) {
  // After a byte that does not decode, printable() moves on by one byte only. So the b after the
  // cut \xC3 survives, and the encoded surrogate gives three escapes. \xC2\x9B does decode, to
  // U+009B, and is shown as that one character, not as two bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"/\x1B[2J\x1B]0;OWNED\x07" "evil", "/\\x1B[2J\\x1B]0;OWNED\\x07evil"},
      {"\xC2\x9B" "2J", "\\x9B2J"},                  // CSI as one C1 character
      {"a\xFF\xC3" "b", "a\\xFF\\xC3b"},               // no UTF-8, and a cut sequence
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},             // a surrogate in UTF-8
      {"gpj.\xE2\x80\xAE" "exe", "gpj.\\u{202E}exe"},
      {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
      {"C:\\x1B stays", "C:\\x1B stays"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(printable(text), shown);
    // This holds because the escapes are plain ASCII and a backslash is not itself escaped;
    // doubling backslashes would change the text on each pass.
    EXPECT_EQ(printable(shown), shown);
  }
  EXPECT_EQ(in_quotes("a\tb"), "\"a\\x09b\"");
}

}  // namespace
