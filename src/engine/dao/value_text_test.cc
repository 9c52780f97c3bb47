/*
 * Checks the text of stored values against tables of input and expected output, one test per group
 * of renderers. The first four tests call the renderers directly, with rows at the edges of
 * rounding, range and sign. The last goes through VariantOf() and shows that the kind selects the
 * renderer and the precision. The tests share no state, and a new case is usually one more row.
 */
#include "engine/dao/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova::dao {
namespace {

// Rounded to the type's significant digits, plain from 1E-04 up to below
// 10 to the digits, exponent form (two digits at least) outside.
TEST(ValueTextTest, RealsRoundedPlainInTheirRangeElseInExponentForm) {
  // The edge rows come in pairs: 123456789012345 has 15 digits and stays plain, while 1e15 needs
  // 16 and turns to exponent form. 0.1 + 0.2 is slightly above 0.3 in binary and shows that
  // rounding hides it.
  struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {12.5, 15, "12.5"},
      {-3, 15, "-3"},
      {1e20, 15, "1E+20"},
      {1.5e20, 15, "1.5E+20"},
      {-2.5e-7, 15, "-2.5E-07"},
      {1e100, 15, "1E+100"},
      {0.0001, 15, "0.0001"},
      {0.00001, 15, "1E-05"},
      {1.0 / 3, 15, "0.333333333333333"},
      {0.1 + 0.2, 15, "0.3"},
      {123456789012345.0, 15, "123456789012345"},
      {1e15, 15, "1E+15"},
      {-0.0, 15, "0"},
      {std::numeric_limits<double>::infinity(), 15, "1.#INF"},
      {-std::numeric_limits<double>::infinity(), 15, "-1.#INF"},
      // Singles, widened to double as the reader gives them.
      {static_cast<double>(0.1f), 7, "0.1"},
      {static_cast<double>(3.14159265f), 7, "3.141593"},
      {1234567, 7, "1234567"},
      {12345678, 7, "1.234568E+07"},
  };
  for (const auto& c : cases) {
    // The streamed value tells which row failed, as the rows share one assertion.
    EXPECT_EQ(RealText(c.value, c.digits), c.text) << c.value;
  }
}

TEST(ValueTextTest, CurrencyAndDecimalWithoutSpareZeros) {
  // Amounts are in ten-thousandths, so 35000 is 3.5. The lowest int64_t is here because its
  // magnitude doesn't fit in int64_t.
  struct {
    int64_t amount;
    const char* text;
  } currencies[] = {
      {35000, "3.5"},
      {30000, "3"},
      {-12340001, "-1234.0001"},
      {1, "0.0001"},
      {-5000, "-0.5"},
      {0, "0"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
  };
  for (const auto& c : currencies)
    EXPECT_EQ(CurrencyText(c.amount), c.text) << c.amount;

  // Sign byte, then four little-endian words, most significant first.
  auto numeric = [](uint8_t sign, uint32_t w2, uint32_t w3, uint32_t w1 = 0,
                    uint32_t w0 = 0) {
    // One sign byte and sixteen coefficient bytes, the size NumericText() accepts.
    std::string s(17, '\0');
    s[0] = static_cast<char>(sign);
    // Puts the words back into stored order. The parameters start with the two low words because
    // most rows need no others: numeric(0x00, 1, 0) sets w2 to 1, which is 2^32.
    const uint32_t words[] = {w0, w1, w2, w3};
    for (int w = 0; w < 4; ++w) {
      for (int b = 0; b < 4; ++b)
        s[1 + 4 * w + b] = static_cast<char>((words[w] >> (8 * b)) & 0xFF);
    }
    return s;
  };
  // 10^18 gives two chunks of nine zeros before the final 1, so it fails if inner zeros are
  // dropped. A negative zero must lose its sign, and the five bytes of "short" must come back as
  // hex.
  struct {
    std::string stored;
    int scale;
    const char* text;
  } decimals[] = {
      {numeric(0x00, 0, 350), 2, "3.5"},
      {numeric(0x80, 0, 350), 2, "-3.5"},
      {numeric(0x00, 0, 5), 4, "0.0005"},
      {numeric(0x80, 0, 0), 2, "0"},
      {numeric(0x00, 1, 0), 0, "4294967296"},
      {numeric(0x00, 1, 0), 3, "4294967.296"},
      // Chunk edges of the division by 10^9, and the widest coefficients.
      {numeric(0x00, 0, 1000000000), 0, "1000000000"},
      {numeric(0x00, 0, 999999999), 0, "999999999"},
      {numeric(0x00, 0xDE0B6B3, 0xA7640000), 0, "1000000000000000000"},
      {numeric(0x00, 0, 1, 0, 1), 0, "79228162514264337593543950337"},
      {numeric(0x00, 0, 0, 1), 5, "184467440737095.51616"},
      {numeric(0x80, ~0u, ~0u, ~0u, ~0u), 28,
       "-34028236692.0938463463374607431768211455"},
      {numeric(0x00, ~0u, ~0u, ~0u, ~0u), 0,
       "340282366920938463463374607431768211455"},
      {"short", 2, "73686F7274"},
  };
  for (const auto& c : decimals)
    EXPECT_EQ(NumericText(c.stored, c.scale), c.text) << c.text;
}

TEST(ValueTextTest, DatesInTheJapaneseShortDateAndLongTime) {
  // One second as a fraction of a day. Sums with it are inexact in binary, so the expected times
  // also rely on rounding to the nearest second.
  constexpr double kSecond = 1.0 / 86400;
  // Days count from 1899-12-30. Days 60 and 61 are neighbours across the end of February 1900,
  // which had no 29th, while 36585 is the leap day of 2000. Day -657434 is the first with a civil
  // date, so one day earlier shows as a number. 86399.6 seconds round up to 86400, which is
  // midnight of the next day and leaves no time in the text.
  struct {
    double stored;
    const char* text;
  } cases[] = {
      {45296, "2024/01/05"},
      {45296 + (13 * 3600 + 45 * 60) * kSecond, "2024/01/05 13:45:00"},
      {45296 + (9 * 3600 + 5 * 60 + 7) * kSecond, "2024/01/05 9:05:07"},
      {(13 * 3600 + 45 * 60) * kSecond, "13:45:00"},
      {0, "0:00:00"},
      {1, "1899/12/31"},
      {60, "1900/02/28"},
      {61, "1900/03/01"},
      {36585, "2000/02/29"},
      // Before day 0 the time of day counts forwards from the whole day.
      {-1.1, "1899/12/29 2:24:00"},
      {-94.430034722222, "1899/09/27 10:19:15"},
      {-0.25, "6:00:00"},
      // Rounded to the second, carrying into the next day.
      {45296 + 86399.6 * kSecond, "2024/01/06"},
      {-657434, "0100/01/01"},
      {2958465 + 86399 * kSecond, "9999/12/31 23:59:59"},
      // Outside the years 100 to 9999: the stored number.
      {-657435, "-657435"},
      {1e10, "10000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.stored), c.text) << c.stored;
}

TEST(ValueTextTest, GuidsAndBytes) {
  std::string guid;
  // The bytes are AB, 01, 02 up to 0F, so the expected text shows where each one lands: the first
  // three groups reversed, the last two in stored order. AB also checks a byte above 0x7F and
  // upper case.
  for (int i = 0; i < 16; ++i)
    guid.push_back(static_cast<char>(i == 0 ? 0xAB : i));
  EXPECT_EQ(GuidText(guid), "{030201AB-0504-0706-0809-0A0B0C0D0E0F}");
  // The length is given because the first byte is zero and would otherwise end the string at once.
  EXPECT_EQ(HexText(std::string("\x00\xAB\x0f", 3)), "00AB0F");
  EXPECT_EQ(HexText(""), "");
}

TEST(ValueTextTest, VariantByKind) {
  using Kind = jet::Value::Kind;
  // Sets every field the renderers read, so a row leaves those its kind doesn't use at zero or
  // empty.
  auto value = [](Kind kind, int64_t integer, double real, std::string text) {
    jet::Value v;
    v.kind = kind;
    v.integer = integer;
    v.real = real;
    v.text = std::move(text);
    return v;
  };
  jet::Column column;
  // Matters only to the decimal row. Its last byte is the top byte of the lowest word, so the
  // coefficient is 2^24 = 16777216, shown as 167772.16.
  column.scale = 2;
  // Null and an empty text are separate rows because they must stay distinct. 12345678 appears as
  // both single and double to show that the kind sets the precision: 7 digits force exponent form,
  // 15 don't.
  struct {
    jet::Value value;
    Variant expected;
  } cases[] = {
      {jet::Value::Null(), Variant::Null()},
      {jet::Value::Text(""), Variant::Text("")},
      {jet::Value::Text("氏名"), Variant::Text("氏名")},
      {value(Kind::kBoolean, 1, 0, ""), Variant::Text("True")},
      {value(Kind::kBoolean, 0, 0, ""), Variant::Text("False")},
      {value(Kind::kInteger, -3, 0, ""), Variant::Text("-3")},
      {value(Kind::kSingle, 0, 1234567.0, ""), Variant::Text("1234567")},
      {value(Kind::kDouble, 0, 1234567.0, ""), Variant::Text("1234567")},
      {value(Kind::kSingle, 0, 12345678.0, ""), Variant::Text("1.234568E+07")},
      {value(Kind::kDouble, 0, 12345678.0, ""), Variant::Text("12345678")},
      {value(Kind::kCurrency, 35000, 0, ""), Variant::Text("3.5")},
      {value(Kind::kDateTime, 0, 45296, ""), Variant::Text("2024/01/05")},
      {value(Kind::kBinary, 0, 0, "\x01\xFE"), Variant::Text("01FE")},
      {value(Kind::kNumeric, 0, 0, std::string(16, '\0') + "\x01"),
       Variant::Text("167772.16")},
  };
  // Compares whole variants, so a Null in place of an empty text fails.
  for (const auto& c : cases) EXPECT_EQ(VariantOf(c.value, column), c.expected);
}

}  // namespace
}  // namespace kestrova::dao
