// A stored row decoded into one Value per column.
//
//   OFFSET (Jet3 / Jet4)  SIZE    FIELD
//   0                     1 / 2   column count n of the row (a row written
//                                 before columns were added holds fewer
//                                 than the table; the missing ones are Null)
//   1 / 2                 ...     fixed-length data; each fixed column at
//                                 its fixed offset from here
//   ...                   ...     variable-length data
//
// and from the end of the row backwards:
//
//   SIZE                  FIELD
//   (n + 7) / 8           null mask: bit k (least significant first) for
//                         column number k; 0 Null, 1 present; for a yes/no
//                         column the bit is the value
//   1 / 2                 variable column count v of the row
//   (length - 1) / 256    Jet3 only: jump table
//   1 / 2 each            offsets from the row start of variable columns
//                         0 .. v-1, column 0 nearest the count
//   1 / 2                 end of the variable data (entry v)
//
// A table with no variable column slots stores neither the count nor the
// offsets. Jet3 offsets are one byte; the jump table adds 256 to each
// offset for every jump entry not above the entry's index (each jump
// entry names the first index that lies past the next 256-byte boundary;
// an unused one holds 0xFF).

#ifndef KESTROVA_ENGINE_JET_ROW_H_
#define KESTROVA_ENGINE_JET_ROW_H_

#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/format.h"
#include "engine/jet/page_file.h"
#include "engine/jet/table_def.h"
#include "engine/jet/value.h"

namespace kestrova::jet {

class RowDecoder {
 public:
  // `pages` (for long values) and `def` must outlive the decoder.
  RowDecoder(PageFile& pages, const Format& format, int code_page,
             const TableDef& def);

  // Decodes `row` into `values`, one per column of the definition. A row
  // whose structure does not fit in its bytes is a 3049.
  Status Decode(ByteView row, std::vector<Value>* values) const;

  // As Decode(), but only the columns at `positions` (indexes into the
  // definition's columns); `values` still gets one value per column, the
  // others left as they were.
  Status DecodeColumns(ByteView row, const std::vector<size_t>& positions,
                       std::vector<Value>* values) const;

  // The bytes each value of the columns at `positions` is stored as in
  // `row` (for memo and OLE: the reference to the long value), or nothing
  // for Null. Not for yes/no columns, whose value is their null bit.
  Status StoredValues(
      ByteView row, const std::vector<size_t>& positions,
      std::vector<std::optional<std::string_view>>* stored) const;

  // The value of the column at `position` stored as `bytes`, which
  // StoredValues() gave (and which are not Null).
  Status DecodeStored(size_t position, ByteView bytes, Value* value) const;

  struct Layout;  // where the parts of one row are

 private:
  // A column's place in a row, from its definition, made once per table
  // so that locating a value reads nothing but the row.
  struct Place {
    uint16_t number = 0;  // null mask bit
    bool boolean = false;
    bool fixed = false;
    size_t start = 0;  // fixed: the value's offset from the row start
    size_t size = 0;   // fixed: its size
    uint16_t var_index = 0;
  };

  // Where the value of the column at `position` lies: `present` false for
  // Null (for yes/no: the null bit, with no bytes).
  Status Locate(const Layout& layout, ByteView row, size_t position,
                bool* present, ByteView* bytes) const;
  Status DecodeWith(const Layout& layout, ByteView row, size_t position,
                    Value* value) const;

  [[gnu::cold]] Error OutsideRow(size_t position) const;

  PageFile* pages_;
  const Format* format_;
  int code_page_;
  const TableDef* def_;
  std::vector<Place> places_;  // by position in the definition
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_ROW_H_
