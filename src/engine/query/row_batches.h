// The rows of a sorted query, delivered from the key scan's copies of
// them (row_copies.h).
//
// The delivery order holds each row's copy number, the copies lying in
// table order. Copies held in memory are reached where they are. Copies
// spilled to a file are loaded in batches: a batch is a run of consecutive
// positions of the delivery order, and for each one the spill file is read
// once more, in order, up to the batch's last copy, the batch's copies
// taken out as the reading meets them and the others passed. A batch is
// sized by bytes: as many rows as the budget holds at the mean bytes of a
// copy, and at most the row limit.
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

namespace kestrova::query {

class RowBatches {
 public:
  // The bytes a batch holds per row beside its copy: where the copy is,
  // and while it loads, the row's position.
  static constexpr size_t kBytesPerRow = 8;

  // `table` must outlive the batches; it decodes the copies. A batch
  // holds at most `max_rows` rows and is sized to take about `budget`
  // bytes. `before_pass`, when set, is called before each pass over the
  // spill file (a test changes the table there, which the copies must not
  // see).
  RowBatches(jet::Table* table, std::unique_ptr<RowCopies> copies,
             size_t max_rows, size_t budget, std::function<void()> before_pass);

  // The rows to deliver, by copy number.
  Status Reset(std::vector<uint32_t> rows);

  size_t size() const { return rows_.size(); }
  // Loads a batch from `position` unless it is held.
  Status Reach(size_t position);
  // Whether `position`'s copy is at hand.
  bool holds(size_t position) const {
    return !copies_->spilled() ||
           (position >= start_ && position - start_ < copy_of_.size());
  }
  // Where the copy of the row at `position` lies, to prefetch it; only
  // while holds(position).
  const char* copy_data(size_t position) const {
    return copies_->spilled() ? loaded_.At(copy_of_[position - start_])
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

  Status Load(size_t start);
  // The steps of Load(): marks the `count` rows from `start` on among the
  // copies, with each one's position in the batch in copy order; then
  // takes the `count` marked copies out of the spill file in one pass.
  Status MarkRows(size_t start, size_t count);
  Status CopyMarkedRows(size_t count);
  // The first marked copy from `copy` on; only while one is left there.
  size_t NextMarked(size_t copy) const;

  jet::Table* table_;
  std::unique_ptr<RowCopies> copies_;
  size_t max_rows_;
  size_t budget_;
  std::function<void()> before_pass_;
  std::vector<uint32_t> rows_;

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
