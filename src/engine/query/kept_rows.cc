/*
 * Steps through rows whose values are shared: each row has one id per kept column, which picks a
 * value from that column's list.
 */
#include "engine/query/kept_rows.h"

#include <utility>

namespace kestrova::query {

KeptRows::KeptRows(std::vector<int> index_of_column,
                   std::vector<std::vector<jet::Value>> values, IdArray ids,
                   size_t rows)
    : index_of_column_(std::move(index_of_column)),
      values_(std::move(values)),
      ids_(std::move(ids)),
      rows_(rows) {}

Status KeptRows::Next() {
  if (position_ < rows_) ++position_;
  // Pointers that Value() gave out earlier end here.
  if (position_ == rows_) {
    // (Assigning {} would keep the memory.)
    ids_ = IdArray();
    values_ = std::vector<std::vector<jet::Value>>();
  }
  return Status::Ok();
}

Result<const jet::Value*> KeptRows::Value(size_t column) {
  if (at_end() || !keeps(column))
    return InternalError("保っていない値を求められました。");
  const auto kept = static_cast<size_t>(index_of_column_[column]);
  // Ids lie row by row: with 3 kept columns, row 2 finds kept column 1 at 2 * 3 + 1 = 7.
  const uint32_t id = ids_.Get(position_ * values_.size() + kept);
  if (id >= values_[kept].size())
    return InternalError("保った値にない番号です。");
  return &values_[kept][id];
}

}  // namespace kestrova::query
