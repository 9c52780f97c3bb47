#include "tools/mdbdump/dump_format.h"

#include <cmath>
#include <cstdio>

namespace kestrova::dump {
namespace {

constexpr double kSecondsPerDay = 86400;
// Jet's date range: 100-01-01 and 9999-12-31, as days from 1899-12-30.
constexpr double kFirstDay = -657434;
constexpr double kLastDay = 2958465;
constexpr size_t kGuidSize = 16;

std::string Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

// The civil date of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  *month =
      static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string FormatGuid(std::string_view bytes) {
  if (bytes.size() != kGuidSize) return Hex(bytes);
  auto reversed = [&](size_t from, size_t length) {
    std::string part(bytes.substr(from, length));
    return Hex(std::string(part.rbegin(), part.rend()));
  };
  std::string text = "{";
  for (const std::string& part :
       {reversed(0, 4), reversed(4, 2), reversed(6, 2), Hex(bytes.substr(8, 2)),
        Hex(bytes.substr(10, 6))}) {
    if (text.size() > 1) text += '-';
    text += part;
  }
  text += '}';
  return text;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FormatCurrency(int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  const uint64_t magnitude = negative
                                 ? 0 - static_cast<uint64_t>(ten_thousandths)
                                 : static_cast<uint64_t>(ten_thousandths);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, "%04u",
                static_cast<unsigned>(magnitude % 10000));
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  text += '.';
  text += fraction;
  return text;
}

std::string FormatDateTime(double days) {
  if (!(days >= kFirstDay && days < kLastDay + 1)) return Printf("%.16g", days);
  const double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(days - whole) * kSecondsPerDay);
  if (seconds >= static_cast<int64_t>(kSecondsPerDay)) {
    seconds -= static_cast<int64_t>(kSecondsPerDay);
    day += 1;
  }
  // 1899-12-30 is day -25569 from 1970-01-01.
  int64_t year;
  int month;
  int day_of_month;
  CivilFromDays(day - 25569, &year, &month, &day_of_month);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(year), month, day_of_month,
                static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return buffer;
}

std::string FormatValue(const jet::Value& value) {
  using Kind = jet::Value::Kind;
  switch (value.kind) {
    case Kind::kNull:
      return "\\N";
    case Kind::kBoolean:
      return value.integer != 0 ? "1" : "0";
    case Kind::kInteger:
      return std::to_string(value.integer);
    case Kind::kSingle:
      return Printf("%.8g", value.real);
    case Kind::kDouble:
      return Printf("%.16g", value.real);
    case Kind::kCurrency:
      return FormatCurrency(value.integer);
    case Kind::kDateTime:
      return FormatDateTime(value.real);
    case Kind::kText:
      return EscapeText(value.text);
    case Kind::kGuid:
      return FormatGuid(value.text);
    case Kind::kBinary:
    case Kind::kNumeric:
      return Hex(value.text);
  }
  return {};
}

std::string FormatRow(const std::vector<jet::Value>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += '\t';
    line += FormatValue(values[i]);
  }
  line += '\n';
  return line;
}

std::string FormatRow(const std::vector<FieldValue>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += '\t';
    line += values[i].IsNull() ? "\\N" : EscapeText(values[i].text());
  }
  line += '\n';
  return line;
}

}  // namespace kestrova::dump
