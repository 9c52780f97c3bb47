#include "engine/query/streamed_rows.h"

#include <utility>

namespace kestrova::query {

Result<std::unique_ptr<StreamedRows>> StreamedRows::Start(
    std::unique_ptr<jet::RowCursor> scan, size_t column_count) {
  std::unique_ptr<StreamedRows> rows(
      new StreamedRows(std::move(scan), column_count));
  KESTROVA_RETURN_IF_ERROR(rows->Next());
  return rows;
}

Status StreamedRows::Next() {
  current_ = nullptr;
  if (scan_ == nullptr) return Status::Ok();
  KESTROVA_ASSIGN_OR_RETURN(bool more, scan_->Next());
  if (!more) {
    scan_.reset();
    return Status::Ok();
  }
  current_ = &scan_->values();
  if (current_->size() < column_count_) {
    // A cursor owes a value per column; should one give fewer, the rest
    // read as Null rather than past the end.
    padded_ = *current_;
    padded_.resize(column_count_);
    current_ = &padded_;
  }
  return Status::Ok();
}

Result<const jet::Value*> StreamedRows::Value(size_t column) {
  if (current_ == nullptr || column >= current_->size())
    return InternalError("走査している行にない値を求められました。");
  return &(*current_)[column];
}

}  // namespace kestrova::query
