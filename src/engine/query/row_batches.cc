#include "engine/query/row_batches.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>

namespace kestrova::query {

// The copies sorted by the batch that delivers them, in one spill file:
// each batch's copies in copy order, written in chunks as a batch's
// buffer fills, so that a batch reads its chunks and nothing else.
class RowBatches::SortedSpill {
 public:
  static constexpr size_t kChunkBytes = size_t{256} << 10;

  SortedSpill(SpillOpener opener, size_t batches)
      : opener_(std::move(opener)), buffers_(batches), extents_(batches) {}

  Status Add(size_t batch, std::string_view copy) {
    std::string& buffer = buffers_[batch];
    if (buffer.capacity() < kChunkBytes) buffer.reserve(kChunkBytes);
    buffer.append(copy);
    if (buffer.size() >= kChunkBytes) return WriteOut(batch);
    return Status::Ok();
  }
  Status Finish() {
    for (size_t b = 0; b < buffers_.size(); ++b) {
      KESTROVA_RETURN_IF_ERROR(WriteOut(b));
      buffers_[b] = std::string();
    }
    return Status::Ok();
  }
  SpillFile* file() const { return file_.get(); }
  const std::vector<Extent>& extents(size_t batch) const {
    return extents_[batch];
  }

 private:
  Status WriteOut(size_t batch) {
    std::string& buffer = buffers_[batch];
    if (buffer.empty()) return Status::Ok();
    if (file_ == nullptr) {
      Result<std::unique_ptr<SpillFile>> opened =
          opener_ ? opener_() : OpenSpillFile();
      if (!opened.ok()) return opened.error();
      file_ = std::move(*opened);
    }
    KESTROVA_RETURN_IF_ERROR(file_->Append(buffer));
    extents_[batch].push_back(Extent{end_, end_ + buffer.size()});
    end_ += buffer.size();
    buffer.clear();
    return Status::Ok();
  }

  SpillOpener opener_;
  std::unique_ptr<SpillFile> file_;
  uint64_t end_ = 0;
  std::vector<std::string> buffers_;
  std::vector<std::vector<Extent>> extents_;
};

RowBatches::RowBatches(jet::Table* table, std::unique_ptr<RowCopies> copies,
                       size_t max_rows, size_t budget, SpillOpener opener,
                       std::function<void()> before_pass)
    : table_(table),
      copies_(std::move(copies)),
      max_rows_(std::max<size_t>(max_rows, 1)),
      budget_(budget),
      opener_(std::move(opener)),
      before_pass_(std::move(before_pass)),
      spilled_(copies_->spilled()) {}

RowBatches::~RowBatches() = default;

Status RowBatches::Reset(std::vector<uint32_t> rows) {
  for (uint32_t row : rows) {
    if (row >= copies_->size())
      return InternalError("渡す行の写しがありません。");
  }
  rows_ = std::move(rows);
  copy_of_.clear();
  loaded_.Release();
  start_ = 0;
  sorted_.reset();
  const double row_bytes = kBytesPerRow + copies_->mean_bytes();
  batch_rows_ = std::min(
      max_rows_, std::max<size_t>(1, static_cast<size_t>(budget_ / row_bytes)));
  if (spilled_) in_batch_.assign((copies_->size() + 63) / 64, 0);
  return Status::Ok();
}

Status RowBatches::Reach(size_t position) {
  if (position >= rows_.size())
    return InternalError("渡す行の先を読もうとしました。");
  if (holds(position)) return Status::Ok();
  return Load(position);
}

Status RowBatches::Load(size_t position) {
  // The copies of the last batch go first.
  loaded_.Release();
  copy_of_ = std::vector<uint32_t>();
  const size_t batches = (rows_.size() + batch_rows_ - 1) / batch_rows_;
  if (sorted_ == nullptr && batches > 1 && batches <= kMaxSortedBatches)
    KESTROVA_RETURN_IF_ERROR(SortIntoBatches(batches));
  const size_t batch = position / batch_rows_;
  const size_t start = batch * batch_rows_;
  const size_t count = std::min(rows_.size() - start, batch_rows_);
  KESTROVA_RETURN_IF_ERROR(MarkRows(start, count));
  Status copied = CopyMarkedRows(batch, count);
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

Status RowBatches::SortIntoBatches(size_t batches) {
  // By copy: the batch that delivers it, or none (DISTINCT folds rows).
  constexpr uint8_t kNone = 0xFF;
  static_assert(kMaxSortedBatches < kNone);
  std::vector<uint8_t> batch_of(copies_->size(), kNone);
  for (size_t p = 0; p < rows_.size(); ++p)
    batch_of[rows_[p]] = static_cast<uint8_t>(p / batch_rows_);
  if (before_pass_) before_pass_();
  auto sorted = std::make_unique<SortedSpill>(opener_, batches);
  CopyReader reader(copies_->spill_file(), {Extent{0, copies_->spill_end()}});
  for (size_t c = 0; c < copies_->size(); ++c) {
    KESTROVA_ASSIGN_OR_RETURN(std::string_view copy, reader.Next());
    if (batch_of[c] != kNone)
      KESTROVA_RETURN_IF_ERROR(sorted->Add(batch_of[c], copy));
  }
  KESTROVA_RETURN_IF_ERROR(sorted->Finish());
  // Every copy the batches need is in the sorted file: the first goes.
  copies_->Release();
  sorted_ = std::move(sorted);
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

Status RowBatches::CopyMarkedRows(size_t batch, size_t count) {
  copy_of_.assign(count, 0);
  if (before_pass_) before_pass_();
  // The sorted file's stretches of the batch hold its copies and no
  // other, in copy order; all the copies hold them among the others.
  CopyReader reader = sorted_ != nullptr
                          ? CopyReader(sorted_->file(), sorted_->extents(batch))
                          : CopyReader(copies_->spill_file(),
                                       {Extent{0, copies_->spill_end()}});
  size_t copy = 0;  // the number of the copy the reader gives next
  for (size_t found = 0; found < count; ++found) {
    const size_t wanted = NextMarked(copy);
    if (sorted_ == nullptr) {
      for (; copy < wanted; ++copy) {
        Result<std::string_view> passed = reader.Next();
        if (!passed.ok()) return passed.error();
      }
    }
    copy = wanted + 1;
    KESTROVA_ASSIGN_OR_RETURN(std::string_view bytes, reader.Next());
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
  const std::string_view copy = spilled_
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
  sorted_.reset();
  copies_->Release();
}

}  // namespace kestrova::query
