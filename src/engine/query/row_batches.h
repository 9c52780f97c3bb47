// The rows of a sorted query, delivered from the key scan's copies of
// them (row_copies.h).
//
// The delivery order holds each row's copy number, the copies lying in
// table order. Copies held in memory are reached where they are. Copies
// spilled to a file are loaded in batches, each a run of consecutive
// positions of the delivery order, sized by bytes: as many rows as the
// budget holds at the mean bytes of a copy, and at most the row limit.
// When there are several, one pass over the spilled copies first sorts
// each into a second spill file by the batch that delivers it (each
// batch's copies in copy order, in chunks), so that a batch then reads
// its own copies and nothing else: the copies are read twice in all,
// whatever the number of batches. (Past kMaxSortedBatches batches, each
// batch passes over all the copies instead, taking its own as it meets
// them.)
//
// Nothing here reads the table: the copies are what the key scan read, so
// the rows delivered are the rows it keyed, in one state with them.

#ifndef KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_
#define KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/byte_store.h"
#include "engine/query/row_copies.h"
#include "engine/query/spill_file.h"

namespace kestrova::query {

class RowBatches {
 public:
  // The bytes a batch holds per row beside its copy: where the copy is,
  // and while it loads, the row's position.
  static constexpr size_t kBytesPerRow = 8;

  static constexpr size_t kMaxSortedBatches = 254;

  // `table` must outlive the batches; it decodes the copies. A batch
  // holds at most `max_rows` rows and is sized to take about `budget`
  // bytes; the batches' spill file is opened by `opener`. `before_pass`,
  // when set, is called before each read of spilled copies: the pass that
  // sorts them into batches, and each batch's (a test changes the table
  // there, which the copies must not see).
  RowBatches(jet::Table* table, std::unique_ptr<RowCopies> copies,
             size_t max_rows, size_t budget, SpillOpener opener,
             std::function<void()> before_pass);
  ~RowBatches();

  // The rows to deliver, by copy number.
  Status Reset(std::vector<uint32_t> rows);

  size_t size() const { return rows_.size(); }
  // Loads a batch from `position` unless it is held.
  Status Reach(size_t position);
  // Whether `position`'s copy is at hand.
  bool holds(size_t position) const {
    return !spilled_ ||
           (position >= start_ && position - start_ < copy_of_.size());
  }
  // Where the copy of the row at `position` lies, to prefetch it; only
  // while holds(position).
  const char* copy_data(size_t position) const {
    return spilled_ ? loaded_.At(copy_of_[position - start_])
                    : copies_->InMemory(rows_[position]);
  }
  // Decodes the columns at `columns` of the row at `position` into
  // `values` (one per table column), after Reach(position).
  Status Decode(size_t position, const std::vector<size_t>& columns,
                std::vector<jet::Value>* values) const;
  // Lets go of everything.
  void Release();

 private:
  static constexpr size_t kLoadBlockSize = size_t{1} << 20;

  class SortedSpill;

  // Loads the batch of `position`.
  Status Load(size_t position);
  // Sorts the spilled copies into the batches that deliver them (above).
  Status SortIntoBatches(size_t batches);
  // The steps of Load(): marks the `count` rows from `start` on among the
  // copies, with each one's position in the batch in copy order; then
  // takes the `count` marked copies out of the sorted spill file's
  // stretches of `batch`, or out of all the copies.
  Status MarkRows(size_t start, size_t count);
  Status CopyMarkedRows(size_t batch, size_t count);
  // The first marked copy from `copy` on; only while one is left there.
  size_t NextMarked(size_t copy) const;

  jet::Table* table_;
  std::unique_ptr<RowCopies> copies_;
  size_t max_rows_;
  size_t budget_;
  SpillOpener opener_;
  std::function<void()> before_pass_;
  bool spilled_;
  std::vector<uint32_t> rows_;
  size_t batch_rows_ = 1;                // rows of a batch but the last
  std::unique_ptr<SortedSpill> sorted_;  // once the copies are sorted

  // The loaded batch, of spilled copies: positions [start_, + its size).
  size_t start_ = 0;
  std::vector<uint32_t> copy_of_;  // by position in the batch (ByteStore ref)
  ByteStore loaded_{kLoadBlockSize};

  // While a batch loads: its rows marked among the copies, and in copy
  // order each one's position in the batch.
  std::vector<uint64_t> in_batch_;
  std::vector<uint32_t> position_of_;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_BATCHES_H_
