/*
 * Pins the exact text of each value form, mostly through tables of stored value and expected
 * output. The cases sit at the edges: rounding that carries into the next day, days below zero,
 * the first and last dates, the extremes of int64_t, and bytes that must pass unescaped. Rows are
 * then checked for their separators and closing LF.
 */
#include "tools/mdbdump/dump_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kestrova::dump {
namespace {

using jet::Value;

// Sets the fields directly, so a case can pair a kind with whichever of integer, real or text
// FormatValue reads for it.
Value Of(Value::Kind kind, int64_t integer = 0, double real = 0,
         std::string text = {}) {
  Value value;
  value.kind = kind;
  value.integer = integer;
  value.real = real;
  value.text = std::move(text);
  return value;
}

// The fraction times 86400 gives the seconds: 0.430034722222 is 37155, or 10:19:15. For
// -1.9999999999 the day is -1 and the seconds round to 86400, which carries to day 0. Days 60 and
// 61 are neighbours in the calendar, as 1900 had no 29 February.
TEST(DumpFormatTest, DateTimes) {
  const struct {
    double days;
    const char* text;
  } kCases[] = {
      {0, "1899-12-30 00:00:00"},
      {1, "1899-12-31 00:00:00"},
      {2.5, "1900-01-01 12:00:00"},
      {29800.99999999, "1981-08-03 00:00:00"},    // rounds up into the next day
      {36526.0000057870, "2000-01-01 00:00:00"},  // half a second: rounds down
      {-1.1, "1899-12-29 02:24:00"},              // fraction counted forwards
      {-94.430034722222, "1899-09-27 10:19:15"},
      {-0.25, "1899-12-30 06:00:00"},
      {-1.9999999999, "1899-12-30 00:00:00"},  // the carry moves forwards too
      {-657434, "0100-01-01 00:00:00"},
      {2958465.999988426, "9999-12-31 23:59:59"},
      {59, "1900-02-27 00:00:00"},
      {60, "1900-02-28 00:00:00"},
      {61, "1900-03-01 00:00:00"},
      {-36522, "1800-01-01 00:00:00"},
      {73110, "2100-03-01 00:00:00"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(FormatDateTime(c.days), c.text) << c.days;
}

// -657435 is one day before the earliest date in the test above. NaN is only searched for "nan",
// because C libraries may add a sign or more text.
TEST(DumpFormatTest, DatesJetCannotHoldPrintAsNumbers) {
  EXPECT_EQ(FormatDateTime(1e300), "1e+300");
  EXPECT_EQ(FormatDateTime(-657435), "-657435");
  EXPECT_EQ(
      FormatDateTime(std::numeric_limits<double>::quiet_NaN()).find("nan") !=
          std::string::npos,
      true);
}

TEST(DumpFormatTest, Currency) {
  const struct {
    int64_t stored;
    const char* text;
  } kCases[] = {
      {35000, "3.5000"},
      {0, "0.0000"},
      {1, "0.0001"},
      {-1, "-0.0001"},
      {-123456789, "-12345.6789"},
      {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(FormatCurrency(c.stored), c.text) << c.stored;
}

TEST(DumpFormatTest, TextEscapesOnlyBackslashTabAndLineBreaks) {
  EXPECT_EQ(EscapeText("Z:\\temp\\a b"), "Z:\\\\temp\\\\a b");
  EXPECT_EQ(EscapeText("a\tb\rc\nd"), "a\\tb\\rc\\nd");
  // The length is given because the text ends in a NUL byte, at which a plain C string would stop.
  EXPECT_EQ(EscapeText(std::string("\x01\x1f\"'\x00", 5)),
            std::string("\x01\x1f\"'\x00", 5));
  EXPECT_EQ(EscapeText(" \xC2\xA3 "), " \xC2\xA3 ");  // nothing trimmed
}

// The single cases show why eight digits are used: 0.1 as a float is about 0.1000000015, which a
// ninth digit would reveal.
TEST(DumpFormatTest, Values) {
  const struct {
    Value value;
    const char* text;
  } kCases[] = {
      {Value::Null(), "\\N"},
      {Value::Text(""), ""},
      {Of(Value::Kind::kBoolean, 1), "1"},
      {Of(Value::Kind::kBoolean, 0), "0"},
      {Of(Value::Kind::kInteger, -32768), "-32768"},
      {Of(Value::Kind::kSingle, 0, static_cast<float>(0.1)), "0.1"},
      {Of(Value::Kind::kSingle, 0, static_cast<float>(1.0 / 3)), "0.33333334"},
      {Of(Value::Kind::kDouble, 0, 444.555), "444.555"},
      {Of(Value::Kind::kDouble, 0, 1.0 / 3), "0.3333333333333333"},
      {Of(Value::Kind::kDouble, 0, 1e20), "1e+20"},
      {Of(Value::Kind::kBinary, 0, 0, std::string("\x00\x7f\xab\xff", 4)),
       "007FABFF"},
      {Of(Value::Kind::kGuid, 0, 0,
          std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd"
                      "\xee\xff",
                      16)),
       "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FormatValue(c.value), c.text);
}

TEST(DumpFormatTest, RowJoinsFieldsWithTabsAndEndsWithLf) {
  EXPECT_EQ(FormatRow({Value::Text("a\tb"), Value::Null(), Value::Text("")}),
            "a\\tb\t\\N\t\n");
  // The type is spelled out because a bare {} would fit both FormatRow overloads.
  EXPECT_EQ(FormatRow(std::vector<Value>{}), "\n");
}

}  // namespace
}  // namespace kestrova::dump
