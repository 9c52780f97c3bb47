#include "engine/query/copied_rows.h"

#include <algorithm>
#include <utility>

namespace kestrova::query {

CopiedRows::CopiedRows(std::unique_ptr<RowBatches> batches,
                       std::unique_ptr<KeptRows> kept, size_t column_count)
    : batches_(std::move(batches)),
      kept_(std::move(kept)),
      row_(column_count, jet::Value::Null()),
      decoded_(column_count, false) {
  StandOnRow();
}

void CopiedRows::StandOnRow() {
  if (at_end()) {
    batches_->Release();
    row_ = std::vector<jet::Value>();
    return;
  }
  // The copies lie in table order, the rows come in sorted order: ask for
  // the copy a few rows ahead now, so that it is in the cache when
  // reached.
  constexpr size_t kPrefetchRows = 8;
  const size_t ahead = position_ + kPrefetchRows;
  if (ahead < batches_->size() && batches_->holds(ahead))
    __builtin_prefetch(batches_->copy_data(ahead));
  // Values of the previous row are overwritten as they are decoded.
  std::fill(decoded_.begin(), decoded_.end(), false);
}

Status CopiedRows::Next() {
  if (at_end()) return Status::Ok();
  ++position_;
  KESTROVA_RETURN_IF_ERROR(kept_->Next());
  StandOnRow();
  return Status::Ok();
}

Result<const jet::Value*> CopiedRows::Value(size_t column) {
  if (kept_->keeps(column)) return kept_->Value(column);
  if (at_end() || column >= decoded_.size())
    return InternalError("写した行にない値を求められました。");
  if (!decoded_[column]) {
    if (std::find(asked_.begin(), asked_.end(), column) == asked_.end())
      asked_.push_back(column);
    to_decode_.clear();
    for (size_t c : asked_) {
      if (!decoded_[c]) to_decode_.push_back(c);
    }
    // A batch of spilled copies loads when a row of it is first asked for
    // a value.
    KESTROVA_RETURN_IF_ERROR(batches_->Reach(position_));
    KESTROVA_RETURN_IF_ERROR(batches_->Decode(position_, to_decode_, &row_));
    for (size_t c : to_decode_) decoded_[c] = true;
  }
  return &row_[column];
}

}  // namespace kestrova::query
