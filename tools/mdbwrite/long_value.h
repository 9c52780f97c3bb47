// Memo (and OLE) values: the 12-byte field a row holds, and the long value
// (LVAL) pages that hold the larger values.
//
//   OFFSET  SIZE  FIELD
//   0       4     length of the value in the low 30 bits; the top bits
//                 say where it is: 0x80 (in the top byte) inline, right
//                 after this field; 0x40 in one row of an LVAL page;
//                 0x00 in a chain of LVAL rows
//   4       4     data pointer to the LVAL row (0 when inline)
//   8       4     0
//
// A chained value's rows each start with the data pointer of the next row
// (0 in the last) followed by the next part of the value.
//
// Where a value goes depends on its size only: up to kInlineLimit bytes
// inline; up to a whole LVAL row in one row, sharing an LVAL page with the
// column's other values; beyond that in a chain of rows, one per page.

#ifndef KESTROVA_TOOLS_MDBWRITE_LONG_VALUE_H_
#define KESTROVA_TOOLS_MDBWRITE_LONG_VALUE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tools/mdbwrite/data_page.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/page_file.h"

namespace kestrova::fixture {

inline constexpr size_t kInlineLimit = 64;
inline constexpr size_t kLongValueFieldSize = 12;

// The long values of one column.
class LongValueColumn {
 public:
  LongValueColumn(const FormatLayout& layout, PageFile& file)
      : layout_(layout), file_(file) {}

  // Stores `data` and returns the field for the row.
  Result<std::string> Store(std::string_view data);
  // Writes the page still being filled.
  Status Flush();
  // Every LVAL page of the column, ascending.
  const std::vector<uint32_t>& pages() const { return pages_; }

 private:
  const FormatLayout& layout_;
  PageFile& file_;
  std::unique_ptr<DataPage> current_;
  uint32_t current_page_ = 0;
  std::vector<uint32_t> pages_;
};

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_LONG_VALUE_H_
