// The text form of table rows that mdbdump prints: one line per row,
// fields joined by TAB, each line ending in LF.
//
//   TYPE             FORM
//   Null             \N
//   text, memo       UTF-8 as stored, with \ written \\, TAB \t, CR \r and
//                    LF \n; nothing else escaped or trimmed
//   yes/no           1 or 0
//   byte ... long    decimal
//   single           printf("%.8g")
//   double           printf("%.16g")
//   currency         the exact decimal with four places: 3.5000
//   date/time        YYYY-MM-DD HH:MM:SS, rounded to the second; the whole
//                    part of the stored value counts days from 1899-12-30
//                    and its fraction the time of day, forwards even below
//                    zero (-1.1 is 1899-12-29 02:24:00)
//   binary, OLE      the bytes in upper-case hex
//   GUID             {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case, the
//                    first three groups little endian as stored
//   numeric          the 17 stored bytes in upper-case hex
//
// The rows of a query come through the DAO surface, where every value is
// already a text or Null: a text is written escaped as above, Null as \N.

#ifndef KESTROVA_TOOLS_MDBDUMP_DUMP_FORMAT_H_
#define KESTROVA_TOOLS_MDBDUMP_DUMP_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dao/variant.h"
#include "engine/jet/value.h"

namespace kestrova::dump {

std::string EscapeText(std::string_view text);
std::string FormatCurrency(int64_t ten_thousandths);
// Dates outside the years 100 to 9999 (and NaN), which Jet cannot hold,
// are printed as the stored number (%.16g).
std::string FormatDateTime(double days);
std::string FormatValue(const jet::Value& value);
// One line: the formatted values joined by TAB, then LF.
std::string FormatRow(const std::vector<jet::Value>& values);
// The same for the field values of a recordset row.
std::string FormatRow(const std::vector<dao::Variant>& values);

}  // namespace kestrova::dump

#endif  // KESTROVA_TOOLS_MDBDUMP_DUMP_FORMAT_H_
