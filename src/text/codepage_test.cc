#include "text/codepage.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace kestrova {
namespace {

struct DecodeCase {
  int code_page;
  std::string bytes;
  std::string utf8;
};

TEST(CodePageTest, Decode) {
  const DecodeCase cases[] = {
      {932, "\x8F\xED\x97\x70", "常用"},
      {932, "\xB1\xB2", "ｱｲ"},  // half-width katakana
      {932, "\x87\x40", "①"},   // NEC special row: CP932 only
      {932, "\x81\x60", "～"},  // CP932's U+FF5E, not U+301C
#ifdef _WIN32
      // Windows' default character of code page 932.
      {932, "abc\x82", "abc\xE3\x83\xBB"},  // truncated lead byte
#else
      {932, "abc\x82", "abc\xEF\xBF\xBD"},  // truncated lead byte
#endif
      {1252, "\xA3\xE9", "£é"},
      {1252, "\x80\x81\x8D", "€\xC2\x81\xC2\x8D"},  // unassigned bytes to C1
      {1252, "", ""},
  };
  for (const DecodeCase& c : cases) {
    auto decoded = DecodeCodePage(c.code_page, c.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().ToString();
    EXPECT_EQ(*decoded, c.utf8) << c.code_page;
  }
}

TEST(CodePageTest, UnknownCodePageFails) {
  auto decoded = DecodeCodePage(99999, "x");
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().number(), 3343);
}

TEST(CodePageTest, Encode932) {
  EXPECT_EQ(*EncodeCodePage932("常用アドレス.adr"),
            "\x8F\xED\x97\x70\x83\x41\x83\x68\x83\x8C\x83\x58.adr");
  EXPECT_EQ(*EncodeCodePage932("～①"), "\x81\x60\x87\x40");
  EXPECT_EQ(*EncodeCodePage932("a\xF0\x9F\x98\x80"
                               "b"),
#ifdef _WIN32
            "a??b");  // emoji: a '?' for each half of its UTF-16 pair
#else
            "a?b");                         // emoji
#endif
  EXPECT_FALSE(EncodeCodePage932("\xFF").ok());
}

TEST(CodePageTest, Utf16RoundTrip) {
  const std::string text = "A£常\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace kestrova
