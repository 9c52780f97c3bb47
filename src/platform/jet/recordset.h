// The rows of a SELECT over one table, one at a time, in the order of the
// statement.
//
// Without ORDER BY or DISTINCT the rows stream straight from Table::Scan()
// in stored order. Otherwise Open() scans the table once and keeps, per
// row, only the sort keys of the columns it orders or compares by and the
// row's locator; the rows themselves are read again with Table::ReadRow()
// as the cursor reaches them, so memory grows with the number of rows and
// the width of the key columns, never with the width of the rows.
//
// Ordering and sameness, as Jet orders and folds them:
//   - texts compare by the Collator of the database's sort order (see
//     platform/text/collation/collation.h); numbers, currency and yes/no by
//     value (yes is -1, so it sorts before no); dates by the moment they
//     stand for (a date before 1899-12-30 with a time of day counts that
//     time forwards, as Jet stores it); binary and GUID values by bytes;
//   - Null sorts before every value in an ascending term and after every
//     value in a descending one;
//   - rows that compare equal on every term keep table order;
//   - DISTINCT folds rows whose selected columns all compare equal (all
//     Nulls being one value) into the first such row in table order, whose
//     spelling it keeps. Without ORDER BY the distinct rows come in
//     ascending order of the selected columns, as Jet's sort-based
//     DISTINCT delivers them; with ORDER BY, the ORDER BY terms come
//     first and the selected columns break ties. An ORDER BY column must
//     then be one of the selected columns (3093).

#ifndef KESTROVA_PLATFORM_JET_RECORDSET_H_
#define KESTROVA_PLATFORM_JET_RECORDSET_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/jet/sql_parser.h"
#include "platform/jet/table.h"
#include "platform/text/collation/collation.h"

namespace kestrova::jet {

class Recordset {
 public:
  // Runs `statement` over `table` (the table the statement names) and
  // stands on the first row, or at the end when there is none. Fails with
  // 3061 for a column the table does not have (letter case ignored), 3093
  // as above, or any error of the table's reads. `collator` is used only
  // while Open() runs.
  static Result<std::unique_ptr<Recordset>> Open(
      const SelectStatement& statement, std::unique_ptr<Table> table,
      const Collator& collator);

  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  ~Recordset();

  // True past the last row, and after Close().
  bool eof() const { return current_ == nullptr; }
  // Moves to the next row (reading it), or past the last.
  Status MoveNext();
  // Releases the table and everything kept for the order.
  void Close();

  // The selected columns (all of the table's for SELECT *), in order.
  size_t column_count() const { return columns_.size(); }
  const Column& column(size_t position) const { return *columns_[position]; }
  // The value of a selected column in the current row; only when !eof().
  const Value& value(size_t position) const {
    return (*current_)[selected_[position]];
  }

 private:
  Recordset() = default;
  Status Materialize(const SelectStatement& statement,
                     const std::vector<size_t>& order_columns,
                     const Collator& collator);
  Status ReadSortedRow();

  std::unique_ptr<Table> table_;
  std::vector<const Column*> columns_;  // the selected columns
  std::vector<size_t> selected_;        // their positions in the table

  // Streaming from the scan.
  std::unique_ptr<RowCursor> cursor_;
  // Delivering in sorted order.
  bool sorted_ = false;
  std::vector<RowLocator> locators_;
  size_t next_ = 0;
  std::vector<Value> row_;

  const std::vector<Value>* current_ = nullptr;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_PLATFORM_JET_RECORDSET_H_
