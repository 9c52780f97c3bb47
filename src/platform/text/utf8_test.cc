/*
 * Runs the UTF-8 encoder, decoder and validity check against one another over the scalar values,
 * then gives the decoder and the check malformed input. The ASCII helpers are tried on text that
 * mixes in multibyte characters.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/ascii.h"

namespace kestrova {
namespace {

// Every scalar value through the encoder and back through the decoder.
TEST(Utf8Test, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char bytes[4];
    const char* end = PutUtf8(c, bytes);
    const std::string_view text(bytes, static_cast<size_t>(end - bytes));
    // ASSERT ends the test at the first bad value, where EXPECT could report over a million.
    ASSERT_EQ(text.size(), c < 0x80      ? 1u
                           : c < 0x800   ? 2u
                           : c < 0x10000 ? 3u
                                         : 4u);
    size_t i = 0;
    ASSERT_EQ(NextUtf8(text, i), c);
    ASSERT_EQ(i, text.size());
    ASSERT_TRUE(IsValidUtf8(text));
  }
}

TEST(Utf8Test, BadSequencesAreRefused) {
  // In order: a lone continuation byte, "/" overlong in two and in three bytes, the surrogate
  // U+D800, 0x110000 just past the last code point, a character cut short, and a byte that UTF-8
  // does not use.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xE6\x97", "\xFF"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    std::string_view text(bad);
    size_t i = 0;
    EXPECT_EQ(NextUtf8(text, i), U'\uFFFD');
  }
  // U+FFFD written as itself is valid text.
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
}

TEST(AsciiTest, OnlyTheAsciiLettersChangeCase) {
  EXPECT_EQ(AsciiUpper(std::string("c:\\a_new\\ｋｅｓｔｒｏｖａ é")),
            "C:\\A_NEW\\ｋｅｓｔｒｏｖａ é");
  EXPECT_TRUE(EqualIgnoringAsciiCase("Kestrova.MDB", "KESTROVA.mdb"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("é", "É"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("ab", "abc"));
  EXPECT_TRUE(IsAscii("A_NEW 123~"));
  EXPECT_FALSE(IsAscii("営業"));
}

}  // namespace
}  // namespace kestrova
