#include "text/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/test_seed.h"
#include "text/ascii.h"

namespace kestrova {
namespace {

// Every scalar value through the encoder and back through the decoder.
TEST(Utf8Test, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char bytes[4];
    const char* end = PutUtf8(c, bytes);
    const std::string_view text(bytes, static_cast<size_t>(end - bytes));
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

// The word-at-a-time scans against byte-at-a-time ones: every length up
// to a few words, a high byte at every place (or none), controls here and
// there, at every offset from an aligned start.
TEST(AsciiTest, PrefixLengthsStopAtTheFirstByteOutside) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  const std::string buffer(64, 'a');
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t high = 0; high <= length; ++high) {
        std::string text(length, '\0');
        // Mostly printable, with a control now and then.
        for (char& c : text) {
          c = static_cast<char>(random() % 8 == 0 ? random() % 0x20
                                                  : 0x20 + random() % 0x60);
        }
        if (high < length)
          text[high] = static_cast<char>(0x80 + random() % 0x80);
        if (high + 1 < length && random() % 2 == 0)
          text[high + 1 + random() % (length - high - 1)] = '\xFF';
        std::string placed = buffer.substr(0, offset) + text;
        const std::string_view view = std::string_view(placed).substr(offset);
        size_t naive = 0;
        while (naive < view.size() &&
               static_cast<unsigned char>(view[naive]) < 0x80)
          ++naive;
        EXPECT_EQ(AsciiPrefixLength(view), naive)
            << "offset " << offset << ", length " << length;
        EXPECT_EQ(IsAscii(view), naive == view.size());
        size_t printable = 0;
        while (printable < view.size() &&
               static_cast<unsigned char>(view[printable]) >= 0x20 &&
               static_cast<unsigned char>(view[printable]) < 0x80)
          ++printable;
        EXPECT_EQ(PrintableAsciiPrefixLength(view), printable)
            << "offset " << offset << ", length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
