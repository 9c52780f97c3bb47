// One data row, as it is stored in a data page.
//
// Jet3 (counts and offsets one byte)    Jet4 (counts and offsets two bytes)
//   column count                          column count
//   fixed columns, in offset order        fixed columns, in offset order
//   variable columns' data                variable columns' data
//   end of data offset (eod)              end of data offset (eod)
//   var offsets, last column first        var offsets, last column first
//   jump table, last entry first          -
//   variable column count                 variable column count
//   null mask                             null mask
//
// Offsets count from the row's start. A Null variable column takes no
// bytes (its offset equals the next one); a Null fixed column keeps its
// bytes (zero). The null mask has one bit per column, least significant
// bit first, 1 for a value and 0 for Null, in (columns + 7) / 8 bytes.
// A table without variable columns stores neither offsets nor counts for
// them.
//
// Jet3's one-byte offsets hold the low byte only; the jump table says
// where they pass each multiple of 256: entry k is the index of the first
// offset (eod counted as the last) that is at least 256 * (k + 1). It has
// (row length - 1) / 256 entries, so the last one may point past eod: it
// is then 0xFF and readers skip it.

#ifndef KESTROVA_TOOLS_MDBWRITE_ROW_H_
#define KESTROVA_TOOLS_MDBWRITE_ROW_H_

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/table_layout.h"

namespace kestrova::fixture {

// A column's stored bytes in a row, or nullopt for Null. Fixed columns
// have exactly their fixed size; memo columns hold their 12-byte field
// (and any inline data).
using StoredValue = std::optional<std::string>;

// The bytes of one row with `values` (one per column of `table`). Fails
// (3000) when the row would not fit in a data page.
Result<std::string> EncodeRow(const FormatLayout& layout,
                              const TableLayout& table,
                              const std::vector<StoredValue>& values);

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_ROW_H_
