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

// ReadUtf8's steps in line (ASCII, three bytes, two bytes) read as the
// whole decoder does, at every place of texts made to hold every kind of
// sequence, good and bad, and ends cut short.
TEST(Utf8Test, QuickStepsReadAsTheWholeDecoder) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  const unsigned char bytes[] = {0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF,
                                 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5,
                                 0xF8, 0xFF, 0x81, 0xA0, 0x9F};
  for (int round = 0; round < 20000; ++round) {
    std::string text(1 + random() % 6, '\0');
    for (char& b : text) b = static_cast<char>(bytes[random() % sizeof bytes]);
    for (size_t start = 0; start < text.size(); ++start) {
      size_t quick_at = start;
      size_t whole_at = start;
      char32_t quick = 0;
      char32_t whole = 0;
      const bool quick_ok = ReadUtf8(text, quick_at, quick);
      const bool whole_ok = ReadUtf8Sequence(text, whole_at, whole);
      ASSERT_EQ(quick_ok, whole_ok) << round << " at " << start;
      ASSERT_EQ(quick_at, whole_at) << round << " at " << start;
      if (quick_ok) {
        ASSERT_EQ(quick, whole) << round << " at " << start;
      }
    }
  }
}

// A surrogate pair is one character; a surrogate without its partner,
// wherever it stands, is U+FFFD, and the unit after it is read as itself.
TEST(Utf8Test, Utf16PairsJoinAndLoneSurrogatesAreReplaced) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } kCases[] = {
      {u"a\u00E9\u65E5", "a\xC3\xA9\xE6\x97\xA5"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD800x", "\xEF\xBF\xBDx"},
      {u"\xDC00x", "\xEF\xBF\xBDx"},
      {u"x\xD800", "x\xEF\xBF\xBD"},
      {u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    char buffer[64];
    Utf16Decoder decoder;
    char* at = buffer;
    for (char16_t u : c.utf16) at = decoder.Put(u, at);
    at = decoder.Finish(at);
    EXPECT_EQ(std::string(buffer, at), c.utf8);
  }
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
