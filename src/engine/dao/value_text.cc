/*
 * Renders stored column values as the texts the program sees. VariantOf() picks the renderer by
 * the value's kind, and the other functions turn one stored form each into text. Currency and
 * decimal values share ScaledDecimal(), which works on digit strings, so they don't pass through
 * floating point. A GUID or decimal of unexpected size falls back to hex, and a date without a
 * civil date to its number, so such values still give a text.
 */
#include "engine/dao/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/jet/date_time.h"

namespace kestrova::dao {
namespace {

// A single is widened to double before it gets here: 0.1f would show as 0.100000001490116 at 15
// digits, but is "0.1" at 7.
constexpr int kSingleDigits = 7;
constexpr int kDoubleDigits = 15;

constexpr int kCurrencyFractionDigits = 4;

const char kHexDigits[] = "0123456789ABCDEF";

// Drops trailing zeros of a fraction, and the point when nothing is left.
void TrimFraction(std::string* text) {
  // Without a point the zeros belong to the integer: "100" must not become "1".
  if (text->find('.') == std::string::npos) return;
  while (!text->empty() && text->back() == '0') text->pop_back();
  if (!text->empty() && text->back() == '.') text->pop_back();
}

// `digits` (a decimal integer without sign) divided by 10^scale.
std::string ScaledDecimal(bool negative, std::string digits, int scale) {
  if (scale > 0) {
    // Pads to scale + 1 digits so that one stands before the point: "5" at scale 4 becomes
    // "00005", then "0.0005".
    if (digits.size() <= static_cast<size_t>(scale)) {
      digits.insert(0, static_cast<size_t>(scale) - digits.size() + 1, '0');
    }
    digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
    TrimFraction(&digits);
  }
  // Tested after trimming, when a zero of any scale has become plain "0", so "-0" can't appear.
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return digits;
}

}  // namespace

std::string RealText(double value, int significant_digits) {
  if (std::isnan(value)) return std::signbit(value) ? "-1.#IND" : "1.#QNAN";
  if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
  // Catches -0 too, which to_chars would write as "-0".
  if (value == 0) return "0";
  // Ample for 15 digits: "-1.23456789012345e-308" takes 22 characters.
  char buffer[64];
  std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    std::chars_format::general, significant_digits);
  std::string text(buffer, r.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

std::string CurrencyText(int64_t ten_thousandths) {
  bool negative = ten_thousandths < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart: it gives
  // 9223372036854775808, where signed negation would overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ten_thousandths)
                                : static_cast<uint64_t>(ten_thousandths);
  return ScaledDecimal(negative, std::to_string(magnitude),
                       kCurrencyFractionDigits);
}

std::string DateText(double stored) {
  if (!jet::HasCivilDate(stored)) return RealText(stored, kDoubleDigits);
  // The seconds count forwards from the whole day even when that is negative: -1.1 is day -1 and
  // 8640 seconds, 2:24:00.
  const auto [day, seconds] = jet::SplitDateTime(stored);
  char time[16];
  std::snprintf(
      time, sizeof time, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  // Comes before the midnight test below, so 0 gives "0:00:00" and not a date.
  if (day == 0) return time;
  jet::CivilDate date = jet::CivilFromDays(day - jet::kDay0To1970);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld/%02d/%02d",
                static_cast<long long>(date.year), date.month, date.day);
  std::string result = text;
  if (seconds != 0) {
    result += ' ';
    result += time;
  }
  return result;
}

std::string HexText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char b : bytes) {
    // A plain char may be signed, and a byte such as 0xAB would then give a negative index into
    // kHexDigits.
    unsigned char u = static_cast<unsigned char>(b);
    text.push_back(kHexDigits[u >> 4]);
    text.push_back(kHexDigits[u & 0x0F]);
  }
  return text;
}

std::string GuidText(std::string_view stored) {
  if (stored.size() != jet::kGuidSize) return HexText(stored);
  // Data1, Data2 and Data3 are little-endian; Data4 is eight bytes as is.
  auto byte = [&stored](size_t i) { return stored.substr(i, 1); };
  std::string text = "{";
  // Bytes are picked from last to first to undo the little-endian order: AB 01 02 03 reads
  // "030201AB".
  for (size_t i : {3, 2, 1, 0}) text += HexText(byte(i));
  text += '-';
  for (size_t i : {5, 4}) text += HexText(byte(i));
  text += '-';
  for (size_t i : {7, 6}) text += HexText(byte(i));
  text += '-';
  text += HexText(stored.substr(8, 2));
  text += '-';
  text += HexText(stored.substr(10, 6));
  text += '}';
  return text;
}

std::string NumericText(std::string_view stored, int scale) {
  if (stored.size() != jet::kNumericSize || scale < 0 || scale > 28)
    return HexText(stored);
  // The coefficient is a 128-bit unsigned number in four 32-bit words,
  // most significant first. It is turned into decimal by long division by
  // 10^9 on those words, so that no integer wider than 64 bits is needed.
  uint32_t words[jet::kNumericWords];
  for (size_t word = 0; word < jet::kNumericWords; ++word) {
    uint32_t w = 0;
    for (int b = 3; b >= 0; --b) {
      // The cast to unsigned keeps a byte of 0x80 or more from sign-extending over the bytes
      // already gathered in w.
      w = (w << 8) | static_cast<unsigned char>(
                         stored[1 + word * 4 + static_cast<size_t>(b)]);
    }
    words[word] = w;
  }
  constexpr uint32_t kChunk = 1000000000;  // nine decimal digits
  std::string digits;
  bool zero;
  // Each pass divides the whole coefficient by 10^9 and puts the remainder's digits in front. For
  // 4294967296 the first pass leaves 4 and writes "294967296", the second writes "4". The body
  // runs at least once, so a zero coefficient gives "0".
  do {
    uint64_t remainder = 0;
    zero = true;
    for (uint32_t& w : words) {
      // The remainder is below 10^9, so current fits in 64 bits and its quotient in 32.
      const uint64_t current = (remainder << 32) | w;
      w = static_cast<uint32_t>(current / kChunk);
      remainder = current % kChunk;
      zero = zero && w == 0;
    }
    // Nine digits of this chunk, the leading zeros of the last one dropped.
    for (int i = 0; i < 9 && (!zero || remainder != 0 || i == 0); ++i) {
      digits.insert(digits.begin(), static_cast<char>('0' + remainder % 10));
      remainder /= 10;
    }
  } while (!zero);
  bool negative = static_cast<unsigned char>(stored[0]) & jet::kNumericNegative;
  return ScaledDecimal(negative, std::move(digits), scale);
}

// Integer, boolean and currency kinds are read from value.integer, the real and date kinds from
// value.real, and the rest from value.text, which holds raw bytes for binary, GUID and decimal.
// Only a decimal uses the column, for its scale.
Variant VariantOf(const jet::Value& value, const jet::Column& column) {
  using Kind = jet::Value::Kind;
  switch (value.kind) {
    case Kind::kNull:
      return Variant::Null();
    case Kind::kText:
      return Variant::Text(value.text);
    case Kind::kBoolean:
      return Variant::Text(value.integer != 0 ? "True" : "False");
    case Kind::kInteger:
      return Variant::Text(std::to_string(value.integer));
    case Kind::kSingle:
      return Variant::Text(RealText(value.real, kSingleDigits));
    case Kind::kDouble:
      return Variant::Text(RealText(value.real, kDoubleDigits));
    case Kind::kCurrency:
      return Variant::Text(CurrencyText(value.integer));
    case Kind::kDateTime:
      return Variant::Text(DateText(value.real));
    case Kind::kBinary:
      return Variant::Text(HexText(value.text));
    case Kind::kGuid:
      return Variant::Text(GuidText(value.text));
    case Kind::kNumeric:
      return Variant::Text(NumericText(value.text, column.scale));
  }
  // Reached only by a kind that no case above lists.
  return Variant::Null();
}

}  // namespace kestrova::dao
