#include "engine/query/key_coding.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kestrova::query {
namespace {

using jet::kNumericNegative;
using jet::kNumericSize;
using jet::kNumericWords;
using jet::Value;

void AppendBigEndian(uint64_t v, std::string* out) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// Two's complement with the sign bit flipped orders as unsigned.
void AppendInteger(int64_t v, std::string* out) {
  AppendBigEndian(static_cast<uint64_t>(v) ^ (uint64_t{1} << 63), out);
}

// IEEE 754 bits, with all bits flipped for negatives and only the sign bit
// for the rest, order as unsigned. -0 counts as 0.
void AppendReal(double v, std::string* out) {
  if (v == 0) v = 0;
  uint64_t bits = std::bit_cast<uint64_t>(v);
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits ^ (uint64_t{1} << 63);
  AppendBigEndian(bits, out);
}

// Jet stores a date as days since 1899-12-30 with the time of day as the
// fraction, counted forwards from the day even below zero: -1.25 is
// 1899-12-29 06:00, later than -1.0. Unfold that into a plain time line.
double DateOnTimeLine(double stored) {
  if (stored >= 0 || !std::isfinite(stored)) return stored;
  double day = std::trunc(stored);
  return day + (day - stored);
}

void AppendNumeric(const std::string& stored, std::string* out) {
  if (stored.size() != kNumericSize) {
    out->append(stored);
    return;
  }
  std::string magnitude;
  bool zero = true;
  for (size_t word = 0; word < kNumericWords; ++word) {
    for (int byte = 3; byte >= 0; --byte) {
      char b = stored[1 + word * 4 + byte];
      zero = zero && b == 0;
      magnitude.push_back(b);
    }
  }
  bool negative = !zero && (static_cast<uint8_t>(stored[0]) & kNumericNegative);
  out->push_back(negative ? 0 : 1);
  if (negative) {
    for (char& b : magnitude) b = static_cast<char>(~b);
  }
  out->append(magnitude);
}

}  // namespace

void AppendKeyBytes(const Value& value, std::string* out) {
  switch (value.kind) {
    case Value::Kind::kNull:
    case Value::Kind::kText:
      break;
    case Value::Kind::kBoolean:
      AppendInteger(value.integer != 0 ? -1 : 0, out);
      break;
    case Value::Kind::kInteger:
    case Value::Kind::kCurrency:
      AppendInteger(value.integer, out);
      break;
    case Value::Kind::kSingle:
    case Value::Kind::kDouble:
      AppendReal(value.real, out);
      break;
    case Value::Kind::kDateTime:
      AppendReal(DateOnTimeLine(value.real), out);
      break;
    case Value::Kind::kNumeric:
      AppendNumeric(value.text, out);
      break;
    case Value::Kind::kBinary:
    case Value::Kind::kGuid:
      out->append(value.text);
      break;
  }
}

}  // namespace kestrova::query
