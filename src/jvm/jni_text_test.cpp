// The text conversions at the JNI boundary and the runtime's home, on the
// host and on the target alike.
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "jvm/jni_text.h"
#include "jvm/vm_create.h"

namespace {

std::string modified_utf8(const std::u16string& s) {
  char* t = utf16_to_modified_utf8(s.c_str());
  std::string out = t;
  tracked_free(t, __LINE__);
  return out;
}

TEST(ModifiedUtf8, EachUnitInItsOwnForm) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"demo/Main", "demo/Main"},
      {u"\u007f", "\x7f"},
      {u"\u0080", "\xc2\x80"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u07ff", "\xdf\xbf"},
      {u"\u0800", "\xe0\xa0\x80"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\uffff", "\xef\xbf\xbf"},
      // A surrogate pair stays two three-byte forms, never one of four.
      {u"\U0001F600", "\xed\xa0\xbd\xed\xb8\x80"},
      // A lone surrogate is encoded like any other unit.
      {u"a\xdc00z", "a\xed\xb0\x80z"},
  };
  for (const auto& c : cases) EXPECT_EQ(modified_utf8(c.in), c.out) << c.out;
  // The worst case, three bytes per unit, fits the buffer.
  std::u16string wide(5000, u'\u20ac');
  EXPECT_EQ(modified_utf8(wide).size(), 15000u);
}

// The settings' bytes are Latin-1 to the launcher; the VM gets them as
// valid modified UTF-8, never as stray bytes above 0x7F.
TEST(ModifiedUtf8, SettingsBytesAreReadAsLatin1) {
  char* t = latin1_to_modified_utf8("k=caf\xe9\n\x80\xff");
  EXPECT_EQ(std::string(t), "k=caf\xc3\xa9\n\xc2\x80\xc3\xbf");
  tracked_free(t, __LINE__);
}

}  // namespace
