#include "format/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "format/content_name.h"

namespace {

std::string hex_of(const uint8_t* d, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "0123456789abcdef"[d[i] >> 4];
    s += "0123456789abcdef"[d[i] & 15];
  }
  return s;
}

// The digest of `text` fed in pieces of `piece` bytes (0: all at once).
std::string digest_of(const std::string& text, size_t piece = 0) {
  Sha256 s;
  sha256_begin(&s);
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) sha256_add(&s, text.data() + at, int64_t(std::min(piece, text.size() - at)));
  uint8_t d[SHA256_DIGEST_BYTES];
  sha256_end(&s, d);
  return hex_of(d, SHA256_DIGEST_BYTES);
}

}  // namespace

// The standard's vectors, among them lengths on both sides of the padding's
// 56-byte turn and a message of many blocks, each fed whole and in pieces
// that cross the blocks' bounds at every offset.
TEST(Sha256, KnownVectorsWholeAndInPieces) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The processor's SHA instructions where it has them, and the plain rounds.
  for (bool extensions : {true, false}) {
    sha256_allow_extensions(extensions);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text.size() << (extensions ? "" : ", plain rounds"));
      EXPECT_EQ(digest_of(c.text), c.digest);
      for (size_t piece : {size_t(1), size_t(7), size_t(63), size_t(65), size_t(200)}) {
        if (c.text.size() > 100000 && piece < 63) continue;
        EXPECT_EQ(digest_of(c.text, piece), c.digest) << "in pieces of " << piece;
      }
    }
  }
  sha256_allow_extensions(true);
}

// A name is its content's: the digits are the digest's first half, and a
// name of other digits, of a shorter text or of another content is not.
TEST(ContentName, NamesOnlyItsOwnContent) {
  const uint8_t bytes[] = {'P', 'K', 3, 4};
  auto named = [&](const char16_t* entry, const uint8_t* data) {
    Sha256 s;
    content_begin(&s, 1);
    content_add_jar(&s, u"a.jar", data, 4);
    return content_named(&s, entry);
  };
  Sha256 s;
  content_begin(&s, 1);
  content_add_jar(&s, u"a.jar", bytes, 4);
  char digits[33];
  content_digits(&s, digits);
  std::u16string entry = u"sha256-";
  for (const char* c = digits; *c; ++c) entry += char16_t(*c);
  EXPECT_TRUE(named(entry.c_str(), bytes));
  const uint8_t other[] = {'P', 'K', 3, 5};
  EXPECT_FALSE(named(entry.c_str(), other));
  std::u16string changed = entry;
  changed.back() = changed.back() == u'0' ? u'1' : u'0';
  EXPECT_FALSE(named(changed.c_str(), bytes));
  EXPECT_FALSE(named(u"sha256-", bytes));
}
