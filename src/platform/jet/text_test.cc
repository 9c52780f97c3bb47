#include "platform/jet/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::jet {
namespace {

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
  for (const auto& c : kCases) {
    auto text = DecodeText(TextEncoding::kUcs2, 1252,
                           ByteView(std::string_view(c.stored)));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.text);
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
  for (const auto& c : kCases) {
    auto text = DecodeText(TextEncoding::kCodePage, c.code_page,
                           ByteView(std::string_view(c.stored)));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.text);
  }
}

}  // namespace
}  // namespace kestrova::jet
