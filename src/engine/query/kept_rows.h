// Rows delivered from the distinct values the key scan kept (row_source.h).
//
// A key column whose values repeat keeps its distinct values, decoded once
// (select_cursor.h); each delivered row holds, for each such column, the
// id of its value, two bytes each while every kept column has few enough
// values (IdArray).

#ifndef KESTROVA_ENGINE_QUERY_KEPT_ROWS_H_
#define KESTROVA_ENGINE_QUERY_KEPT_ROWS_H_

#include <cstddef>
#include <vector>

#include "base/error.h"
#include "engine/jet/value.h"
#include "engine/query/key_dictionary.h"
#include "engine/query/row_source.h"

namespace kestrova::query {

class KeptRows : public RowSource {
 public:
  // `index_of_column`: by table column, the index into `values` of the
  // column's kept values, or -1; `ids` holds, for delivered row i, the id
  // of kept column k's value at i * values.size() + k, for `rows` rows.
  KeptRows(std::vector<int> index_of_column,
           std::vector<std::vector<jet::Value>> values, IdArray ids,
           size_t rows);

  // Whether table column `column` keeps its values.
  bool keeps(size_t column) const {
    return column < index_of_column_.size() && index_of_column_[column] >= 0;
  }

  bool at_end() const override { return position_ >= rows_; }
  Status Next() override;
  Result<const jet::Value*> Value(size_t column) override;

 private:
  std::vector<int> index_of_column_;
  std::vector<std::vector<jet::Value>> values_;
  IdArray ids_;
  size_t rows_;
  size_t position_ = 0;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEPT_ROWS_H_
