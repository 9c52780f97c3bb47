// The engine's view of one open table: its columns and its rows.
//
// A Table is what the query layer reads. Scan() walks the live rows in
// stored order (data pages in the order of the table's usage map, row
// slots in slot order; deleted rows skipped, overflow rows followed to
// where they are stored), each identified by its RowLocator. A cursor can
// also copy its current row out of its page as an opaque image
// (RowCursor::CopyRow, RowImage), which Table::DecodeValues() reads
// later, a few columns at a time. Where gives_stored_values(), a cursor
// also gives the bytes each value is stored as (RowCursor::StoredValues),
// so that equal values are told apart before they are decoded, and
// Table::DecodeStoredValue() decodes them later: that is how the query
// layer keeps the rows of a sorted query, copied as its key scan meets
// them, and delivers them in sorted order without reading the table again
// (query/row_copies.h, query/row_order.h).

#ifndef KESTROVA_ENGINE_JET_TABLE_H_
#define KESTROVA_ENGINE_JET_TABLE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/value.h"

namespace kestrova::jet {

struct Column {
  std::string name;  // UTF-8
  ColumnType type = ColumnType::kText;
  int size = 0;  // declared length in bytes (text: bytes of storage)
  // Numeric columns only.
  int precision = 0;
  int scale = 0;
};

// Where a row's slot is: the data page and the slot in its row table.
struct RowLocator {
  uint32_t page = 0;
  uint16_t slot = 0;
  bool operator==(const RowLocator&) const = default;
};

class RowCursor {
 public:
  virtual ~RowCursor() = default;
  // Moves onto the next live row. False at the end of the table.
  virtual Result<bool> Next() = 0;
  // Moves past the next `skipped` live rows onto the one after them, as
  // skipped + 1 calls of Next() would; false at the end of the table. A
  // cursor that decodes nothing passes them without stopping on each.
  virtual Result<bool> NextAfter(size_t skipped) {
    for (; skipped > 0; --skipped) {
      KESTROVA_ASSIGN_OR_RETURN(bool more, Next());
      if (!more) return false;
    }
    return Next();
  }
  // The current row (valid after Next() gave true).
  virtual RowLocator locator() const = 0;
  // One value per column of Table::columns(), in the same order.
  virtual const std::vector<Value>& values() const = 0;
  // Appends an image of the current row to `images`: a copy of what
  // Table::DecodeValues() needs, so that its page need not be read again.
  virtual Status CopyRow(std::string* images) = 0;
  // A view of the image CopyRow() would append, valid until Next().
  virtual Result<std::string_view> RowImage() {
    image_.clear();
    KESTROVA_RETURN_IF_ERROR(CopyRow(&image_));
    return std::string_view(image_);
  }
  // For a table that gives_stored_values(): the bytes each value of the
  // columns at `positions` is stored as in the current row (nothing for
  // Null; for memo and OLE the reference to the long value; not for Yes/No
  // columns, whose value is their null bit), valid until Next(). Equal
  // bytes are equal values, so values can be told apart before they are
  // decoded (Table::DecodeStoredValue).
  virtual Status StoredValues(
      const std::vector<size_t>& positions,
      std::vector<std::optional<std::string_view>>* stored) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "格納された値がありません。");
  }

 private:
  std::string image_;
};

class Table {
 public:
  virtual ~Table() = default;
  virtual const std::string& name() const = 0;
  // The columns in the order Access lists them (SELECT * order).
  virtual const std::vector<Column>& columns() const = 0;
  // The sort order of the file the rows are kept in (that of the other
  // file for a linked table), as a Windows locale id; 0: the database's.
  virtual int sort_order() const { return 0; }
  // A cursor before the first live row.
  virtual Result<std::unique_ptr<RowCursor>> Scan() = 0;
  // A cursor that need decode only the columns at `positions` (indexes
  // into columns()); the values of the others are unspecified.
  virtual Result<std::unique_ptr<RowCursor>> ScanColumns(
      const std::vector<size_t>& positions) {
    return Scan();
  }
  // Whether cursors give the stored bytes of values (StoredValues) and
  // DecodeStoredValue() decodes them.
  virtual bool gives_stored_values() const { return false; }
  virtual Status DecodeStoredValue(size_t position, std::string_view stored,
                                   Value* value) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "格納された値がありません。");
  }
  // Compares `stamp`, a fold of the locator and image of every live row
  // of a whole scan in scan order, with the stamp of the first whole scan
  // of this table through the same open file (the first is kept): 3197,
  // naming the table, when they differ, since the rows are then not the
  // ones an earlier query of the run saw. A table that cannot change
  // takes every stamp.
  virtual Status CheckScanStamp(uint64_t stamp) { return Status::Ok(); }
  // Whether what the table's reads gave so far is one state of the file,
  // where the reads come from a copy kept in memory rather than the file
  // (PageFile::ConfirmCachedState): 3197 when it is not. A query calls it
  // when it has read what it delivers. A table that cannot change, or
  // that reads the file anew on every pass, has nothing to confirm.
  virtual Status ConfirmState() { return Status::Ok(); }
  // The values of the columns at `positions` in a row image that a cursor
  // of this table made, into `values` (one entry per column; the others
  // are left as they are).
  virtual Status DecodeValues(std::string_view image,
                              const std::vector<size_t>& positions,
                              std::vector<Value>* values) = 0;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_TABLE_H_
