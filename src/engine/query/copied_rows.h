// Rows delivered from the key scan's copies of them (row_source.h), in
// sorted order: a column that keeps its values comes from a KeptRows that
// moves in step, every other one is decoded from the row's copy
// (row_batches.h).
//
// A row is decoded when the caller first asks for one of its values: that
// column and every other one asked of earlier rows, as each row tends to
// be asked the same.

#ifndef KESTROVA_ENGINE_QUERY_COPIED_ROWS_H_
#define KESTROVA_ENGINE_QUERY_COPIED_ROWS_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/jet/value.h"
#include "engine/query/kept_rows.h"
#include "engine/query/row_batches.h"
#include "engine/query/row_source.h"

namespace kestrova::query {

class CopiedRows : public RowSource {
 public:
  // `batches` and `kept` deliver the same rows; the table has
  // `column_count` columns.
  CopiedRows(std::unique_ptr<RowBatches> batches,
             std::unique_ptr<KeptRows> kept, size_t column_count);

  bool at_end() const override { return position_ >= batches_->size(); }
  Status Next() override;
  Result<const jet::Value*> Value(size_t column) override;

 private:
  // Readies the row at position_.
  void StandOnRow();

  std::unique_ptr<RowBatches> batches_;
  std::unique_ptr<KeptRows> kept_;
  size_t position_ = 0;
  std::vector<jet::Value> row_;  // the current row's values decoded so far
  std::vector<bool> decoded_;    // by table column
  std::vector<size_t> asked_;    // the columns asked so far
  std::vector<size_t> to_decode_;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_COPIED_ROWS_H_
