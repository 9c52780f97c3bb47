// The rows of a sorted query, read back in batches.
//
// The delivery order holds row numbers in table order. A batch is a run of
// consecutive positions of it: for each batch the table is scanned once
// more, without decoding, and the batch's rows are copied out as the scan
// meets them, the rows between them passed by their row table entries
// alone (RowCursor::NextAfter); the scan stops at the batch's last row in
// table order.
//
// What a batch copies of a row is what the caller decodes of it. Told the
// columns to decode (all of them text, number or other columns that have
// stored bytes, of a table that gives them: RowCursor::StoredValues), it
// keeps only their stored bytes; otherwise the whole row image
// (RowCursor::CopyRow). A batch is sized by bytes: as many rows as the
// budget holds at the bytes a row is expected to take (measured by the key
// scan, or by the last batch when that was more), and at most the row
// limit. A column asked of a row of a batch that does not hold it loads
// the batch again, from that row on, with it.
//
// The rows are read in a later scan than the one that keyed them, and
// another program may change the table in between. So every row read
// back must match the fingerprint the key scan took of it (row_check.h):
// a row that moved, changed, or is no longer there ends the query with
// 3197, rather than pairing one row's keys with another row's values. A
// fingerprint is two bytes, so when the rows to deliver are all the rows
// the key scan fingerprinted, the batches also add up the whole hash of
// each row they read back, and when the last batch has been read, every
// row having been read back once, compare the sum with the key scan's:
// a change the fingerprints missed is then caught, with 3197, before the
// caller has the last row.

#ifndef KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_
#define KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/byte_store.h"

namespace kestrova::query {

// What the key scan measured of the rows: the mean bytes of a whole image
// and, by table column, of a stored value (0 where not measured).
struct RowSizes {
  double image = 0;
  std::vector<double> stored;
};

class RowBatches {
 public:
  // The bytes a batch holds per row beside what it copies of the row:
  // where the copy is, and while it loads, the row's position.
  static constexpr size_t kBytesPerRow = 8;

  // `table` must outlive the batches. A batch holds at most `max_rows`
  // rows and is sized to take about `budget` bytes. `before_scan`, when
  // set, is called before each scan that reads a batch (a test changes the
  // table there).
  RowBatches(jet::Table* table, size_t max_rows, size_t budget,
             std::function<void()> before_scan);

  // The rows to deliver, by row number in table order among `table_rows`,
  // with the fingerprint the key scan took of each, and the sum it took of
  // them (row_check.h), when they are all the rows it fingerprinted.
  void Reset(std::vector<uint32_t> rows, std::vector<uint16_t> fingerprints,
             size_t table_rows, RowSizes sizes,
             std::optional<uint64_t> row_sum);

  size_t size() const { return rows_.size(); }
  // Loads a batch from `position` unless the loaded one holds it and the
  // columns at `columns` (table positions) of its rows.
  Status Reach(size_t position, const std::vector<size_t>& columns);
  // Whether the loaded batch holds `position`.
  bool holds(size_t position) const {
    return position >= start_ && position - start_ < copy_of_.size();
  }
  // Where the copy of the row at `position` lies, to prefetch it.
  const char* copy_data(size_t position) const {
    return copies_.At(copy_of_[position - start_]);
  }
  // Decodes the columns at `columns` of the row at `position` into
  // `values` (one per table column), after Reach(position, columns) or
  // a Reach() with more columns.
  Status Decode(size_t position, const std::vector<size_t>& columns,
                std::vector<jet::Value>* values) const;
  // Lets go of everything.
  void Release();

 private:
  static constexpr size_t kCopyBlockSize = size_t{1} << 20;

  // The columns a batch keeps the stored bytes of for `columns`, or
  // nothing when it keeps whole images.
  std::optional<std::vector<size_t>> ProjectionFor(
      const std::vector<size_t>& columns) const;
  // The bytes a row is expected to take in a batch.
  double ExpectedRowBytes() const;
  Status Load(size_t start, std::optional<std::vector<size_t>> projection);
  // The steps of Load(): marks the `count` rows from `start` on among the
  // table's, with each one's position in the batch in table order; copies
  // them out in one scan, checking each against its fingerprint, and gives
  // the bytes copied, adding to `sum` the rows from position `first_new`
  // on; then adds them to the sum of the rows read back, and compares it
  // with the key scan's once every row has been.
  Status MarkRows(size_t start, size_t count);
  Result<size_t> CopyMarkedRows(size_t start, size_t count, size_t first_new,
                                uint64_t* sum);
  Status AddToReadSum(size_t start, size_t count, uint64_t sum);
  // The first marked row from `row` on; only while one is left there.
  size_t NextMarked(size_t row) const;
  // The image of the row `scan` stands on: a copy in image_ when the batch
  // keeps whole images, else a view.
  Result<std::string_view> ImageOf(jet::RowCursor& scan);
  // The batch's copy of that row, in record_.
  Status MakeCopy(jet::RowCursor& scan, std::string_view image);

  jet::Table* table_;
  size_t max_rows_;
  size_t budget_;
  std::function<void()> before_scan_;
  std::vector<uint32_t> rows_;
  std::vector<uint16_t> fingerprints_;
  RowSizes sizes_;
  double last_row_bytes_ = 0;  // of the last batch loaded
  // The key scan's sum of the rows, when it is to be checked; the sum of
  // the rows read back, positions [0, summed_) each once.
  std::optional<uint64_t> row_sum_;
  uint64_t read_sum_ = 0;
  size_t summed_ = 0;

  // The loaded batch: positions [start_, + its size).
  size_t start_ = 0;
  std::optional<std::vector<size_t>> projection_;  // sorted; none: whole
  std::vector<uint32_t> copy_of_;  // by position in the batch (ByteStore ref)
  ByteStore copies_{kCopyBlockSize};

  // While a batch loads: its rows marked among the table's, and in table
  // order each one's position in the batch.
  std::vector<uint64_t> in_batch_;
  std::vector<uint32_t> position_of_;
  std::string image_;   // the whole image being copied
  std::string record_;  // the copy being made
  std::vector<std::optional<std::string_view>> stored_;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_
