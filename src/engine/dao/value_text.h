// How a value of any column type reaches the program: as its text under
// the Japanese locale, or Null. The text of each type:
//
//   Text, Memo     the text itself
//   Byte, Integer, Long, BigInt, complex id
//                  decimal: "-3", "42"
//   Single         rounded to 7 significant digits (Double: 15), trailing
//                  zeros of the fraction dropped. Plain notation while the
//                  rounded magnitude is from 1E-04 up to below 1E+07
//                  (Double: 1E+15), else exponent form: the digits, "E",
//                  the sign and at least two exponent digits: "12.5",
//                  "0.0001", "1E-05", "1.5E+20", "1.234568E+07"; -0 is
//                  "0"; infinities "1.#INF" and "-1.#INF", NaN "1.#QNAN"
//                  ("-1.#IND" with the sign bit set)
//   Currency       plain decimal, no thousands separator, only the
//                  fraction digits needed: "3.5", "-1234.0001", "7"
//   Decimal        the same, at the column's scale without trailing
//                  zeros: "3.5"
//   Date/Time      the Japanese short date and long time, "yyyy/MM/dd
//                  H:mm:ss": "2024/01/05 13:45:00", "2024/01/05 9:05:00";
//                  the date alone at midnight ("2024/01/05"), the time
//                  alone on day 0, 1899-12-30 ("13:45:00", "0:00:00"),
//                  rounded to the second. A value before day 0 counts its
//                  time of day forwards from its whole day, as Jet stores
//                  it. A value outside the years 100 to 9999, which only a
//                  damaged file holds, shows as its stored number.
//   Yes/No         "True" or "False"
//   GUID           "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
//   Binary, OLE    the stored bytes as upper-case hex, two digits a byte,
//                  no separators ("" for no bytes), so that any bytes give
//                  a valid text.

#ifndef KESTROVA_ENGINE_DAO_VALUE_TEXT_H_
#define KESTROVA_ENGINE_DAO_VALUE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dao/variant.h"
#include "engine/jet/table.h"
#include "engine/jet/value.h"

namespace kestrova::dao {

Variant VariantOf(const jet::Value& value, const jet::Column& column);

// The pieces, for tests and for other readers of values.
std::string RealText(double value, int significant_digits);
std::string CurrencyText(int64_t ten_thousandths);
std::string DateText(double stored);
std::string GuidText(std::string_view stored);
std::string HexText(std::string_view bytes);
// A stored decimal (its layout beside jet::kNumericSize).
std::string NumericText(std::string_view stored, int scale);

}  // namespace kestrova::dao

#endif  // KESTROVA_ENGINE_DAO_VALUE_TEXT_H_
