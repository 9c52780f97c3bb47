// The rows a cursor delivers, one at a time: the one interface of the three
// ways a SELECT's rows come (select_cursor.h), each a small source of its
// own, as leveldb builds its readers from small iterators:
//   - StreamedRows (streamed_rows.h): straight from a scan of the table, in
//     stored order;
//   - KeptRows (kept_rows.h): from the distinct values the key scan kept
//     of columns whose values repeat, by each delivered row's ids;
//   - CopiedRows (copied_rows.h): from the key scan's copies of the rows
//     (row_copies.h), with a KeptRows for the columns that keep values.

#ifndef KESTROVA_ENGINE_QUERY_ROW_SOURCE_H_
#define KESTROVA_ENGINE_QUERY_ROW_SOURCE_H_

#include <cstddef>

#include "base/error.h"
#include "engine/jet/value.h"

namespace kestrova::query {

class RowSource {
 public:
  virtual ~RowSource() = default;

  // True past the last row. A source stands on its first row, or past the
  // end, once made.
  virtual bool at_end() const = 0;
  // Moves to the next row, or past the last; then lets go of what it
  // holds.
  virtual Status Next() = 0;
  // The value of table column `column` in the current row; only while
  // !at_end(). Valid until Next().
  virtual Result<const jet::Value*> Value(size_t column) = 0;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_SOURCE_H_
