// One typed value of a Jet column, as the row decoder produces it.

#ifndef KESTROVA_ENGINE_JET_VALUE_H_
#define KESTROVA_ENGINE_JET_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::jet {

// Column types as Jet stores them in a table definition.
enum class ColumnType : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,
  kLong = 0x04,
  kCurrency = 0x05,
  kSingle = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,
  kBigBinary = 0x11,  // ACE: fixed binary longer than 255 bytes
  kComplex = 0x12,
  kBigInt = 0x13,  // ACE 2016: 64-bit integer
};

// The stored sizes of the two fixed types that reach callers as bytes.
inline constexpr size_t kGuidSize = 16;
// A stored decimal: a sign byte (kNumericNegative set for a negative
// number), then the coefficient as four 32-bit little-endian words, the
// most significant first.
inline constexpr size_t kNumericSize = 17;
inline constexpr uint8_t kNumericNegative = 0x80;
inline constexpr size_t kNumericWords = 4;

struct Value {
  enum class Kind {
    kNull,
    kBoolean,   // integer: 0 or 1
    kInteger,   // integer: byte, integer, long, big int, complex id
    kSingle,    // real
    kDouble,    // real
    kCurrency,  // integer: the amount times 10000
    kDateTime,  // real: days since 1899-12-30, Jet's signed form
    kText,      // text: UTF-8 (text and memo columns)
    kBinary,    // text: the raw bytes (binary and OLE columns, and
                // columns of types this reader does not know)
    kGuid,      // text: the 16 stored bytes
    kNumeric,   // text: the 17 stored bytes (precision/scale in the column)
  };

  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;

  bool is_null() const { return kind == Kind::kNull; }
  bool operator==(const Value&) const = default;

  // Makes this a value of `new_kind` holding nothing yet, keeping the
  // memory of its text for the text next decoded into it.
  void Reset(Kind new_kind) {
    kind = new_kind;
    integer = 0;
    real = 0;
    text.clear();
  }

  static Value Null() { return Value{}; }
  static Value Text(std::string s) {
    Value v;
    v.kind = Kind::kText;
    v.text = std::move(s);
    return v;
  }
  // `kind` is one of the kinds that hold `integer`.
  static Value Integer(Kind kind, int64_t integer) {
    Value v;
    v.kind = kind;
    v.integer = integer;
    return v;
  }
  // `kind` is one of the kinds that hold `real`.
  static Value Real(Kind kind, double real) {
    Value v;
    v.kind = kind;
    v.real = real;
    return v;
  }
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_VALUE_H_
