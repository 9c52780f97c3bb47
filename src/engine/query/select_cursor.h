// The rows of a SELECT over one table, one at a time, in the order of the
// statement.
//
// The rows come from one of three small sources behind one interface
// (row_source.h). Without ORDER BY or DISTINCT they stream straight from
// Table::Scan() in stored order (streamed_rows.h). Otherwise Open() scans the
// table once (key_scan.h), decoding only the columns it orders or compares by,
// and keeps per row the id of each key value among the distinct values of its
// column (key_dictionary.h) and a copy of what the row holds of the selected
// columns (row_copies.h). The sort key of each distinct value is made once
// and the distinct values ranked by it, so the rows sort by integer ranks
// and their number in table order, packed into one 64-bit word whenever
// they fit (row_order.h).
//
// A key column with more distinct values than its dictionary's budget
// holds is interned in runs of rows, each run's sorted keys spilled to a
// temporary file and the runs merged to rank them (key_dictionary.h):
// memory then follows the rows' ids, not the values' texts and keys.
//
// A key column whose values repeat (a group, a family name) keeps its
// distinct values, decoded once, and each delivered row the id of its
// value, so the cursor gives that column without decoding it again. Under
// DISTINCT, where every selected column is a key column, a column keeps
// them whenever it has no more distinct values than a batch holds rows;
// when every selected column does, the rows are delivered from the kept
// values alone (kept_rows.h).
//
// Otherwise the rows are delivered from the key scan's copies
// (copied_rows.h), which stay in memory up to a budget and past it are
// spilled and read back in batches (row_batches.h): the table is read
// once, and what a row delivers is what the key scan read of it. The cursor
// decodes a row when the caller first asks for one of its values: that column
// and every other one asked of earlier rows, as each row tends to be asked the
// same. A batch takes the bytes that kMinBatchRows copies would, or enough of
// them that the copies would need at most kMaxBatchPasses passes, up to
// kMaxBatchBytes, past which a larger table takes more passes.
//
// Ordering and sameness, as Jet orders and folds them:
//   - texts compare by the Collator of the database's sort order (see
//     text/collation.h); numbers, currency and yes/no by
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

#ifndef KESTROVA_ENGINE_QUERY_SELECT_CURSOR_H_
#define KESTROVA_ENGINE_QUERY_SELECT_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/key_dictionary.h"
#include "engine/query/query_options.h"
#include "engine/query/row_batches.h"
#include "engine/query/row_order.h"
#include "engine/query/row_source.h"
#include "engine/query/sql_parser.h"
#include "text/collation.h"

namespace kestrova::query {

struct KeyScan;

class SelectCursor {
 public:
  // Runs `statement` over `table` (the table the statement names) and
  // stands on the first row, or at the end when there is none. Fails with
  // 3061 for a column the table does not have (letter case ignored), 3093
  // as above, or any error of the table's reads of the key scan; the key
  // scan's stamp of the rows goes to jet::Table::CheckScanStamp, so that
  // it fails with 3197 when an earlier query through the same open file
  // saw other rows. Spilled row copies are read back when a value is first
  // asked of a row: ReadValue() then fails with the spill file's error.
  // `collator` is used only while Open() runs.
  static Result<std::unique_ptr<SelectCursor>> Open(
      const SelectStatement& statement, std::unique_ptr<jet::Table> table,
      const Collator& collator, const QueryOptions& options = {});

  static constexpr size_t kMinBatchRows = 65536;
  static constexpr size_t kMaxBatchPasses = 8;
  static constexpr size_t kMaxBatchBytes = size_t{128} << 20;

  SelectCursor(const SelectCursor&) = delete;
  SelectCursor& operator=(const SelectCursor&) = delete;
  ~SelectCursor();

  // True past the last row, and after Close().
  bool eof() const { return rows_ == nullptr || rows_->at_end(); }
  // Moves to the next row (reading it when the rows stream from the
  // scan), or past the last.
  Status MoveNext();
  // Releases the table and everything kept for the order.
  void Close();

  // The selected columns (all of the table's for SELECT *), in order.
  size_t column_count() const { return columns_.size(); }
  const jet::Column& column(size_t position) const {
    return *columns_[position];
  }
  // The value of a selected column in the current row; only when !eof().
  // Valid until the cursor moves. In sorted order it may load the batch of
  // the row, which reads the spilled copies up to the batch's last row.
  // Fails when a copy cannot be read back (above) or a value decoded (a
  // damaged row, or a long value that cannot be read).
  Result<const jet::Value*> ReadValue(size_t position);

 private:
  SelectCursor() = default;
  // Scans the keys, orders the rows and readies their delivery: from the
  // kept values alone, or from the row copies.
  Status Materialize(const SelectStatement& statement,
                     const std::vector<size_t>& order_columns,
                     const Collator& collator, const QueryOptions& options);
  // Ranks each key column's distinct values, keeping those of the columns
  // that keep them (above); gives the keys that keep them (indexes into
  // `key_columns`).
  Result<std::vector<size_t>> KeepValuesAndRank(
      const SelectStatement& statement, const std::vector<size_t>& key_columns,
      size_t batch_rows, const QueryOptions& options, KeyScan* scan);
  // Whether every kept column's ids fit in two bytes.
  bool KeptIdsAreNarrow() const;
  // Gives the ids of the keys at `kept_keys`, by row in table order, and
  // turns the scan's ids into ranks.
  Result<IdArray> KeptIdsAndRanks(const std::vector<size_t>& kept_keys,
                                  KeyScan* scan) const;
  // Whether every selected column keeps its values under DISTINCT.
  bool DeliversFromKeptValues(const SelectStatement& statement) const;
  // The kept ids of the rows `ordered`, in delivery order.
  IdArray ArrangeKeptIds(const std::vector<uint32_t>& ordered,
                         size_t kept_width, const IdArray& table_ids) const;
  // The batches that deliver the rows `ordered` from the scan's copies.
  Result<std::unique_ptr<RowBatches>> StartReadingBack(
      std::vector<uint32_t> ordered, bool only_new_values,
      const QueryOptions& options, KeyScan* scan) const;
  // Once the rows come from copies and the last has been passed: the
  // table's ConfirmState().
  Status ConfirmIfAtEnd();

  std::unique_ptr<jet::Table> table_;
  std::vector<const jet::Column*> columns_;  // the selected columns
  std::vector<size_t> selected_;             // their positions in the table
  std::unique_ptr<RowSource> rows_;
  bool confirm_at_end_ = false;
  // While Open() runs: the key columns that keep their distinct values,
  // by table column the index into kept_values_ (or -1).
  std::vector<int> kept_index_of_column_;
  std::vector<std::vector<jet::Value>> kept_values_;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_SELECT_CURSOR_H_
