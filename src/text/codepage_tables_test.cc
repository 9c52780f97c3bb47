#include "text/codepage_tables.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/test_seed.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

// ---- the tables over a platform that counts what it is asked ----------

std::map<char32_t, int> encode_asked;
std::map<std::string, int> decode_asked;

// Declines U+00E9 and byte 0xA0; gives a two-byte answer for every other
// character and byte pair.
bool CountingEncode(char32_t c, uint16_t* bytes) {
  ++encode_asked[c];
  if (c == 0xE9) return false;
  *bytes = static_cast<uint16_t>(0x8100 | (c & 0xFF));
  return true;
}

bool CountingDecode(std::string_view sequence, char32_t* c) {
  ++decode_asked[std::string(sequence)];
  if (sequence == "\xA0") return false;
  *c = 0x3000 + static_cast<uint8_t>(sequence.back());
  return true;
}

TEST(Cp932TablesTest, AsksOncePerCharacterAndDeclinesWholeTexts) {
  encode_asked.clear();
  decode_asked.clear();
  Cp932Tables tables(Cp932Tables::Platform{CountingEncode, CountingDecode});
  std::string out = "kept";
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(tables.Encode("aあい\xC2\xA3あ", &out));  // あ い £ あ
  }
  EXPECT_EQ(encode_asked,
            (std::map<char32_t, int>{{0x3042, 1}, {0x3044, 1}, {0xA3, 1}}));
  const std::string encoded_once = "a\x81\x42\x81\x44\x81\xA3\x81\x42";
  EXPECT_EQ(out, "kept" + encoded_once + encoded_once + encoded_once);

  // Declined: a character the platform declines, beyond the BMP, invalid.
  for (std::string_view text : {"xy\xC3\xA9", "x\xF0\x9F\x98\x80", "x\xE3\x81",
                                "x\xED\xA0\x80", "\xC0\xAF"}) {
    const std::string before = out;
    EXPECT_FALSE(tables.Encode(text, &out)) << text;
    EXPECT_EQ(out, before);
  }
  EXPECT_EQ(encode_asked[0xE9], 1);
  EXPECT_FALSE(tables.Encode("\xC3\xA9", &out));
  EXPECT_EQ(encode_asked[0xE9], 1);  // a declined answer is kept too

  std::string decoded = "kept";
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(tables.Decode("a\x82\xA0\xB1\x82\xA0", &decoded));
  }
  EXPECT_EQ(decode_asked,
            (std::map<std::string, int>{{"\x82\xA0", 1}, {"\xB1", 1}}));
  const std::string decoded_once = "a\xE3\x82\xA0\xE3\x82\xB1\xE3\x82\xA0";
  EXPECT_EQ(decoded, "kept" + decoded_once + decoded_once + decoded_once);
  for (std::string_view bytes : {"ab\x82", "a\xA0"}) {
    const std::string before = decoded;
    EXPECT_FALSE(tables.Decode(bytes, &decoded));
    EXPECT_EQ(decoded, before);
  }
}

// ---- the conversions against iconv asked about each whole text ------------

#ifdef _WIN32
// On Windows the reference is Windows itself, asked about each whole text
// in one call (no flags: the characters it cannot convert become its
// default character, as in the program): the slowest form of what the
// tables stand in for. "CP932" from "UTF-8" encodes, "UTF-8" from "CP932"
// decodes.
class NaiveIconv {
 public:
  NaiveIconv(const char* to, const char* from)
      : encode_(std::string_view(to) == "CP932") {}

  bool Convert(std::string_view in, std::string* out) {
    out->clear();
    if (in.empty()) return true;
    const UINT from = encode_ ? CP_UTF8 : 932;
    const UINT to = encode_ ? 932 : CP_UTF8;
    std::wstring wide(in.size() + 1, L'\0');
    const int n =
        MultiByteToWideChar(from, 0, in.data(), static_cast<int>(in.size()),
                            wide.data(), static_cast<int>(wide.size()));
    if (n <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(n) * 4 + 16);
    const int m =
        WideCharToMultiByte(to, 0, wide.data(), n, buffer.data(),
                            static_cast<int>(buffer.size()), nullptr, nullptr);
    if (m <= 0) return false;
    out->assign(buffer.data(), static_cast<size_t>(m));
    return true;
  }

 private:
  bool encode_;
};
#else
// Every character on its own with a descriptor of its own: the slowest
// form of what the conversions promise.
class NaiveIconv {
 public:
  NaiveIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~NaiveIconv() { iconv_close(cd_); }

  // The whole of `in` converted, or false.
  bool Convert(std::string_view in, std::string* out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1))
      return false;
    out->assign(buffer.data(), dst);
    return true;
  }

 private:
  iconv_t cd_;
};
#endif

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(Cp932TablesTest, EncodeMatchesIconvOneCharacterAtATime) {
  NaiveIconv naive("CP932", "UTF-8");
  // Characters of every kind: ASCII, kana and kanji, the half-width and
  // full-width forms, symbols with and without a code page 932 form, the
  // replacement character, Latin letters with none, and beyond the BMP.
  std::vector<char32_t> pool = {0x5C,   0x7E,   0xA5,    0xA7,
                                0xE9,   0x2016, 0x2212,  0x301C,
                                0xFF5E, 0xFFFD, 0x1F600, 0x20B9F};
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int i = 0; i < 3000; ++i) {
    const char32_t ranges[][2] = {
        {0x20, 0x7F},     {0x80, 0x800},    {0x3000, 0x3100}, {0x4E00, 0x9FFF},
        {0xFF00, 0xFFEF}, {0xE000, 0xE800}, {0x2000, 0x2700}};
    const auto& range = ranges[random() % std::size(ranges)];
    pool.push_back(range[0] + random() % (range[1] - range[0]));
  }
  for (int text_number = 0; text_number < 3000; ++text_number) {
    std::string text;
    std::string expected;
    bool all_known = true;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) {
      if (random() % 3 == 0) {
        // A run of ASCII of any length, controls included, so that runs
        // start and end at every offset of an eight-byte word.
        const size_t run = random() % 40;
        for (size_t j = 0; j < run; ++j) {
          const char a = static_cast<char>(random() % 0x80);
          text += a;
          expected += a;
        }
        continue;
      }
      const char32_t c = pool[random() % pool.size()];
      const std::string utf8 = Utf8Of(c);
      text += utf8;
      std::string bytes;
      if (c < 0x10000 && naive.Convert(utf8, &bytes)) {
        expected += bytes;
      } else {
        expected += '?';
        all_known = false;
      }
    }
#ifdef _WIN32
    ASSERT_TRUE(naive.Convert(text, &expected));
#endif
    std::string out = "<";
    ASSERT_TRUE(AppendCodePage932(text, &out).ok()) << text;
    EXPECT_EQ(out, "<" + expected) << text;
    if (all_known) {  // and as one call
      std::string whole;
      ASSERT_TRUE(naive.Convert(text, &whole));
      EXPECT_EQ(out, "<" + whole) << text;
    }
  }
  // Invalid UTF-8 fails wherever it is, and leaves the output as it was.
  for (std::string_view text : {"あ\xFF", "\xE3\x81", "あ\xED\xA0\x80い"}) {
    std::string out = "<";
    EXPECT_EQ(AppendCodePage932(text, &out).error().number(), 3000) << text;
    EXPECT_EQ(out, "<");
  }
}

TEST(Cp932TablesTest, DecodeMatchesIconvOneSequenceAtATime) {
  NaiveIconv naive("UTF-8", "CP932");
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int text_number = 0; text_number < 3000; ++text_number) {
    // Byte strings of every kind: ASCII, single-byte kana, lead and trail
    // bytes valid and invalid, a lead byte at the end; one text in ten
    // long and valid throughout (ASCII, half-width kana, kana and kanji),
    // written out in several pieces.
    std::string bytes;
    const bool long_text = text_number % 10 == 0;
    const int length = static_cast<int>(random() % (long_text ? 300 : 10));
    for (int k = 0; k < length; ++k) {
      if (long_text) {
        const unsigned kind = random() % 4;
        if (kind == 0) {
          bytes += static_cast<char>(0x20 + random() % 0x5F);
        } else if (kind == 1) {
          bytes += static_cast<char>(0xA1 + random() % 0x3F);
        } else {
          bytes += static_cast<char>(kind == 2 ? 0x82 : 0x89 + random() % 0x16);
          bytes += static_cast<char>(0x9F + random() % 0x53);
        }
        continue;
      }
      switch (random() % 5) {
        case 0:
          bytes += static_cast<char>(0x20 + random() % 0x60);
          break;
        case 4:
          // A run of ASCII of any length, controls included.
          for (size_t run = random() % 40; run > 0; --run)
            bytes += static_cast<char>(random() % 0x80);
          break;
        case 1:
          bytes += static_cast<char>(0x80 + random() % 0x80);
          break;
        default:
          // A lead byte of kana, of kanji of either level, or of the
          // user-defined and extended rows.
          bytes += static_cast<char>(random() % 2   ? 0x81 + random() % 0x1F
                                     : random() % 2 ? 0xE0 + random() % 0x10
                                                    : 0xF0 + random() % 0x0D);
          bytes += static_cast<char>(0x3F + random() % 0xC0);
          break;
      }
    }
    std::string expected;
    for (size_t i = 0; i < bytes.size();) {
      const bool pair = IsCp932LeadByte(static_cast<uint8_t>(bytes[i])) &&
                        i + 1 < bytes.size();
      const size_t used = pair ? 2 : 1;
      std::string utf8;
      if (naive.Convert(bytes.substr(i, used), &utf8) && !utf8.empty()) {
        expected += utf8;
        i += used;
      } else {
        expected += "\xEF\xBF\xBD";
        ++i;
      }
    }
#ifdef _WIN32
    ASSERT_TRUE(naive.Convert(bytes, &expected));
#endif
    auto decoded = DecodeCodePage(932, bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, expected) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace kestrova
