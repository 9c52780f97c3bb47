#include "engine/jet/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/test_seed.h"

namespace kestrova::jet {
namespace {

// DecodeText into a fresh string.
Result<std::string> Decoded(TextEncoding encoding, int code_page,
                            std::string_view stored) {
  std::string text;
  KESTROVA_RETURN_IF_ERROR(
      DecodeText(encoding, code_page, ByteView(stored), &text));
  return text;
}

std::string Ucs2(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text)
    bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

TEST(TextTest, Jet4Forms) {
  using namespace std::string_literals;
  const struct {
    std::string stored;
    std::string text;
  } kCases[] = {
      {"", ""},
      {Ucs2(u"abc"), "abc"},
      {Ucs2(u"山田"), "山田"},
      {Ucs2(u"\U0001F600"), "\U0001F600"},  // a surrogate pair
      {"\xFF\xFE"
       "abc",
       "abc"},
      {"\xFF\xFE", ""},
      {"\xFF\xFE"
       "\xE4\xF6",
       "äö"},  // one byte per character, U+00xx
      // A run of UCS-2 in the middle, and back.
      {"\xFF\xFE"
       "ab\0"s +
           Ucs2(u"山田") + "\0cd"s,
       "ab山田cd"},
      // Ending in a UCS-2 run.
      {"\xFF\xFE"
       "x\0"s +
           Ucs2(u"日本"),
       "x日本"},
      // Starting with a switch: the whole value in UCS-2.
      {"\xFF\xFE\0"s + Ucs2(u"漢字"), "漢字"},
      {Ucs2(u"ab") + "c", "ab"},  // an odd byte is dropped
      {"\xFF\xFE"
       "a\0\x41"s,
       "a"},  // half a character at the end
  };
  // Decoded one after another into one string, each case replaces what
  // the one before left, longer or shorter.
  std::string reused = "left over from an earlier value";
  for (const auto& c : kCases) {
    auto text = Decoded(TextEncoding::kUcs2, 1252, c.stored);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.text);
    ASSERT_TRUE(DecodeText(TextEncoding::kUcs2, 1252,
                           ByteView(std::string_view(c.stored)), &reused)
                    .ok());
    EXPECT_EQ(reused, c.text);
  }
}

// A compressed text decodes as the same text stored as plain UCS-2, over
// generated texts of every length around the eight-byte steps of the
// all-ASCII check, each byte value that may stand in a one-byte run, and
// runs of UCS-2 between them (whose characters never have a low byte of 0:
// Jet does not compress a value that holds one).
TEST(TextTest, CompressedTextsDecodeAsTheirPlainForm) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  const char16_t kWide[] = {u'山', u'田', u'ア', u'\u3042', u'\uFF21'};
  for (int round = 0; round < 4000; ++round) {
    const size_t length = random() % 40;
    const int kind = round % 4;  // ASCII, one byte high, UCS-2 runs, any
    std::u16string text;
    std::string compressed = "\xFF\xFE";
    bool in_ucs2 = false;
    for (size_t i = 0; i < length; ++i) {
      char16_t c = static_cast<char16_t>(1 + random() % 0x7F);
      if (kind == 1 || kind == 3) {
        if (random() % 5 == 0)
          c = static_cast<char16_t>(0x80 + random() % 0x80);
      }
      if (kind >= 2 && random() % 6 == 0) c = kWide[random() % 5];
      const bool wide = c > 0xFF;
      if (wide != in_ucs2) {
        compressed += '\0';
        in_ucs2 = wide;
      }
      if (wide) {
        compressed += Ucs2(std::u16string(1, c));
      } else {
        compressed += static_cast<char>(c);
      }
      text += c;
    }
    const std::string plain = Ucs2(text);
    auto from_compressed = Decoded(TextEncoding::kUcs2, 1252, compressed);
    auto from_plain = Decoded(TextEncoding::kUcs2, 1252, plain);
    ASSERT_TRUE(from_compressed.ok());
    ASSERT_TRUE(from_plain.ok());
    ASSERT_EQ(*from_compressed, *from_plain) << "round " << round;
  }
}

TEST(TextTest, NamesAreNeverCompressed) {
  const std::string stored = "\xFF\xFE" + Ucs2(u"a");
  EXPECT_EQ(*DecodeName(TextEncoding::kUcs2, 1252,
                        ByteView(std::string_view(stored))),
            "\uFEFFa");
}

TEST(TextTest, Jet3UsesTheCodePage) {
  const struct {
    int code_page;
    std::string stored;
    std::string text;
  } kCases[] = {
      {932, "\x8E\x52\x93\x63\x20\xB1\xB2", "山田 ｱｲ"},
      {1252, "\xA3\x35 \x80", "£5 €"},
      {1252, "\x81", "\u0081"},
      {932, "", ""},
  };
  std::string reused = "left over from an earlier value";
  for (const auto& c : kCases) {
    auto text = Decoded(TextEncoding::kCodePage, c.code_page, c.stored);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.text);
    ASSERT_TRUE(DecodeText(TextEncoding::kCodePage, c.code_page,
                           ByteView(std::string_view(c.stored)), &reused)
                    .ok());
    EXPECT_EQ(reused, c.text);
  }
}

}  // namespace
}  // namespace kestrova::jet
