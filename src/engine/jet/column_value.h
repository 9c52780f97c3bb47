// The stored bytes of one column value turned into a jet::Value.
//
// Fixed-length types, as stored (little endian):
//
//   TYPE       SIZE  STORED AS
//   boolean    0     its bit in the row's null mask (row.h), no data
//   byte       1     unsigned integer
//   integer    2     signed integer
//   long       4     signed integer
//   currency   8     signed integer, the amount times 10000
//   single     4     IEEE 754 single
//   double     8     IEEE 754 double
//   date/time  8     IEEE 754 double: days since 1899-12-30; for a
//                    negative value the whole part counts the days and the
//                    fraction the time of day, forwards
//   GUID       16    the 16 bytes
//   numeric    17    sign byte and a 128-bit integer (kept as stored)
//   complex    4     signed integer, the key of the values
//   big int    8     signed integer
//
// Text is decoded by text.h; binary values are the stored bytes. Memo and
// OLE values arrive here already read from their long value (long_value.h).

#ifndef KESTROVA_ENGINE_JET_COLUMN_VALUE_H_
#define KESTROVA_ENGINE_JET_COLUMN_VALUE_H_

#include <cstddef>
#include <optional>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"
#include "engine/jet/value.h"

namespace kestrova::jet {

// The stored size of a fixed-length value of `type`, or nothing for a
// type whose size is the column's declared length (text, binary, and
// types this reader does not know).
std::optional<size_t> FixedSizeOf(ColumnType type);

// The value of a column of `type` stored as `bytes` (for memo and OLE:
// the whole long value), into `value`. The memory of its text is kept, so
// that values decoded into the same Value row after row allocate nothing
// once it is long enough. A fixed-size value whose bytes are too short is
// a 3049 (and `value` is then left as it was).
Status DecodeColumnValue(ColumnType type, TextEncoding encoding, int code_page,
                         ByteView bytes, Value* value);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_COLUMN_VALUE_H_
