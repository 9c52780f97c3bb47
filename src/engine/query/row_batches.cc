#include "engine/query/row_batches.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kestrova::query {

RowBatches::RowBatches(jet::Table* table, std::unique_ptr<RowCopies> copies,
                       size_t max_rows, size_t budget,
                       std::function<void()> before_pass)
    : table_(table),
      copies_(std::move(copies)),
      max_rows_(std::max<size_t>(max_rows, 1)),
      budget_(budget),
      before_pass_(std::move(before_pass)) {}

Status RowBatches::Reset(std::vector<uint32_t> rows) {
  for (uint32_t row : rows) {
    if (row >= copies_->size())
      return InternalError("渡す行の写しがありません。");
  }
  rows_ = std::move(rows);
  copy_of_.clear();
  loaded_.Release();
  start_ = 0;
  if (copies_->spilled()) in_batch_.assign((copies_->size() + 63) / 64, 0);
  return Status::Ok();
}

Status RowBatches::Reach(size_t position) {
  if (position >= rows_.size())
    return InternalError("渡す行の先を読もうとしました。");
  if (holds(position)) return Status::Ok();
  return Load(position);
}

Status RowBatches::Load(size_t start) {
  // The copies of the last batch go first.
  loaded_.Release();
  copy_of_ = std::vector<uint32_t>();
  const double row_bytes = kBytesPerRow + copies_->mean_bytes();
  const size_t count =
      std::min({rows_.size() - start, max_rows_,
                std::max<size_t>(1, static_cast<size_t>(budget_ / row_bytes))});
  KESTROVA_RETURN_IF_ERROR(MarkRows(start, count));
  Status copied = CopyMarkedRows(count);
  // The marks go, whatever became of the pass.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t row = rows_[start + i];
    in_batch_[row / 64] &= ~(uint64_t{1} << (row % 64));
  }
  position_of_ = std::vector<uint32_t>();
  if (!copied.ok()) {
    copy_of_ = std::vector<uint32_t>();
    loaded_.Release();
    return copied;
  }
  start_ = start;
  return Status::Ok();
}

Status RowBatches::MarkRows(size_t start, size_t count) {
  // The batch's rows marked among the copies; then each one's position in
  // the batch by its rank among them (the marks before it), which is its
  // place in copy order: no sort needed.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t row = rows_[start + i];
    const uint64_t bit = uint64_t{1} << (row % 64);
    if (row / 64 >= in_batch_.size() || (in_batch_[row / 64] & bit) != 0) {
      return InternalError(
          "一括読み取りする行に写しがないか、重なっています。");
    }
    in_batch_[row / 64] |= bit;
  }
  std::vector<uint32_t> marks_before(in_batch_.size());
  uint32_t marks = 0;
  for (size_t w = 0; w < in_batch_.size(); ++w) {
    marks_before[w] = marks;
    marks += static_cast<uint32_t>(std::popcount(in_batch_[w]));
  }
  position_of_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t row = rows_[start + i];
    const uint64_t below = (uint64_t{1} << (row % 64)) - 1;
    position_of_[marks_before[row / 64] +
                 std::popcount(in_batch_[row / 64] & below)] =
        static_cast<uint32_t>(i);
  }
  return Status::Ok();
}

Status RowBatches::CopyMarkedRows(size_t count) {
  copy_of_.assign(count, 0);
  if (before_pass_) before_pass_();
  RowCopies::Reader reader(*copies_);
  size_t copy = 0;  // the number of the copy the reader gives next
  for (size_t found = 0; found < count; ++found) {
    const size_t wanted = NextMarked(copy);
    for (; copy < wanted; ++copy) {
      Result<std::string_view> passed = reader.Next();
      if (!passed.ok()) return passed.error();
    }
    KESTROVA_ASSIGN_OR_RETURN(std::string_view bytes, reader.Next());
    ++copy;
    std::optional<uint32_t> ref = loaded_.KeepRef(bytes);
    if (!ref) return InternalError("一括読み取りの写しが多すぎます。");
    copy_of_[position_of_[found]] = *ref;
  }
  return Status::Ok();
}

size_t RowBatches::NextMarked(size_t copy) const {
  size_t word = copy / 64;
  uint64_t bits = in_batch_[word] & (~uint64_t{0} << (copy % 64));
  while (bits == 0) bits = in_batch_[++word];
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

Status RowBatches::Decode(size_t position, const std::vector<size_t>& columns,
                          std::vector<jet::Value>* values) const {
  if (position >= rows_.size() || !holds(position))
    return InternalError("一括読み取りしていない行を求められました。");
  // The copy lies at the start of this view, which ends where its block's
  // copies end.
  const std::string_view copy = copies_->spilled()
                                    ? loaded_.From(copy_of_[position - start_])
                                    : copies_->InMemoryFrom(rows_[position]);
  return DecodeCopy(*table_, copies_->projection(), copy, columns, values);
}

void RowBatches::Release() {
  rows_ = std::vector<uint32_t>();
  in_batch_ = std::vector<uint64_t>();
  position_of_ = std::vector<uint32_t>();
  copy_of_ = std::vector<uint32_t>();
  loaded_.Release();
  copies_->Release();
}

}  // namespace kestrova::query
