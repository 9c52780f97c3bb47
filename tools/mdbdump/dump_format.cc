/*
 * Turns engine values into the lines that a table or query dump prints. The two FormatRow
 * overloads build a line: engine values go through FormatValue, which picks the form by kind,
 * while recordset values are Null or text and need only EscapeText. Escaping keeps a line
 * splittable, since a TAB or LF inside a text would otherwise pass for a separator. No state is
 * shared between calls.
 */
#include "tools/mdbdump/dump_format.h"

#include <cmath>
#include <cstdio>

#include "engine/dao/value_text.h"
#include "engine/jet/date_time.h"

namespace kestrova::dump {
namespace {

std::string Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Doubling the backslash keeps a text distinct from Null: the two characters \N come out as
      // \\N.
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
  // Negated as unsigned because the lowest int64_t has no positive counterpart; here it becomes
  // 2^63 and prints as -922337203685477.5808.
  const uint64_t magnitude = negative
                                 ? 0 - static_cast<uint64_t>(ten_thousandths)
                                 : static_cast<uint64_t>(ten_thousandths);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, "%04u",
                static_cast<unsigned>(magnitude % 10000));
  // The sign is written apart from the whole part, which loses it when zero: -1 has whole part 0
  // and must give -0.0001.
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  text += '.';
  text += fraction;
  return text;
}

std::string FormatDateTime(double days) {
  // Must come before the split, which needs a value with a calendar date; 1e300 or NaN leaves here
  // as a number.
  if (!jet::HasCivilDate(days)) return Printf("%.16g", days);
  const auto [day, seconds] = jet::SplitDateTime(days);
  const jet::CivilDate date = jet::CivilFromDays(day - jet::kDay0To1970);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(date.year), date.month, date.day,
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
      return dao::GuidText(value.text);
    case Kind::kBinary:
    case Kind::kNumeric:
      return dao::HexText(value.text);
  }
  // Reached only if kind holds a value outside the enumerators above.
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

std::string FormatRow(const std::vector<dao::Variant>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += '\t';
    line += values[i].IsNull() ? "\\N" : EscapeText(values[i].text());
  }
  line += '\n';
  return line;
}

}  // namespace kestrova::dump
