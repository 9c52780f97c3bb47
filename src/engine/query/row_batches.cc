#include "engine/query/row_batches.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "engine/query/length_prefix.h"
#include "engine/query/row_check.h"

namespace kestrova::query {

namespace {

Error BrokenCopy() {
  return InternalError("一括読み取りした行の写しが壊れています。");
}

}  // namespace

RowBatches::RowBatches(jet::Table* table, size_t max_rows, size_t budget,
                       std::function<void()> before_scan)
    : table_(table),
      max_rows_(std::max<size_t>(max_rows, 1)),
      budget_(budget),
      before_scan_(std::move(before_scan)) {}

void RowBatches::Reset(std::vector<uint32_t> rows,
                       std::vector<uint16_t> fingerprints, size_t table_rows,
                       RowSizes sizes, std::optional<uint64_t> row_sum) {
  rows_ = std::move(rows);
  fingerprints_ = std::move(fingerprints);
  sizes_ = std::move(sizes);
  row_sum_ = row_sum;
  read_sum_ = 0;
  summed_ = 0;
  last_row_bytes_ = 0;
  copy_of_.clear();
  copies_.Release();
  projection_.reset();
  start_ = 0;
  in_batch_.assign((table_rows + 63) / 64, 0);
}

std::optional<std::vector<size_t>> RowBatches::ProjectionFor(
    const std::vector<size_t>& columns) const {
  if (!table_->gives_stored_values() || columns.empty()) return std::nullopt;
  const std::vector<jet::Column>& table_columns = table_->columns();
  for (size_t column : columns) {
    // A yes/no value is its null bit, with no stored bytes.
    if (column >= table_columns.size() ||
        table_columns[column].type == jet::ColumnType::kBoolean) {
      return std::nullopt;
    }
  }
  std::vector<size_t> projection = columns;
  std::sort(projection.begin(), projection.end());
  projection.erase(std::unique(projection.begin(), projection.end()),
                   projection.end());
  return projection;
}

double RowBatches::ExpectedRowBytes() const {
  double bytes = kBytesPerRow;
  if (projection_) {
    for (size_t column : *projection_) {
      bytes += 1 + (column < sizes_.stored.size() ? sizes_.stored[column] : 0);
    }
  } else {
    bytes += 2 + sizes_.image;
  }
  return std::max(bytes, last_row_bytes_);
}

Status RowBatches::Reach(size_t position, const std::vector<size_t>& columns) {
  if (holds(position)) {
    if (!projection_) return Status::Ok();
    bool held = true;
    for (size_t column : columns) {
      held = held && std::binary_search(projection_->begin(),
                                        projection_->end(), column);
    }
    if (held) return Status::Ok();
  }
  return Load(position, ProjectionFor(columns));
}

Status RowBatches::Load(size_t start,
                        std::optional<std::vector<size_t>> projection) {
  if (start >= rows_.size())
    return InternalError("渡す行の先を一括読み取りしようとしました。");
  // The copies of the last batch go first.
  copies_.Release();
  copy_of_ = std::vector<uint32_t>();
  projection_ = std::move(projection);
  const double row_bytes = ExpectedRowBytes();
  const size_t count =
      std::min({rows_.size() - start, max_rows_,
                std::max<size_t>(1, static_cast<size_t>(budget_ / row_bytes))});
  KESTROVA_RETURN_IF_ERROR(MarkRows(start, count));
  // Rows before summed_ were added to the sum by an earlier load.
  uint64_t sum = 0;
  Result<size_t> copied =
      CopyMarkedRows(start, count, summed_ > start ? summed_ - start : 0, &sum);
  // The marks go, whatever became of the scan.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t row = rows_[start + i];
    in_batch_[row / 64] &= ~(uint64_t{1} << (row % 64));
  }
  position_of_ = std::vector<uint32_t>();
  if (!copied.ok()) {
    copy_of_ = std::vector<uint32_t>();
    copies_.Release();
    return copied.error();
  }
  start_ = start;
  last_row_bytes_ =
      kBytesPerRow + static_cast<double>(*copied) / static_cast<double>(count);
  return AddToReadSum(start, count, sum);
}

Status RowBatches::AddToReadSum(size_t start, size_t count, uint64_t sum) {
  if (!row_sum_) return Status::Ok();
  if (start > summed_) {
    // The caller passed rows without asking for a value: those are not
    // read back, and the sum cannot be complete.
    row_sum_.reset();
    return Status::Ok();
  }
  read_sum_ += sum;
  summed_ = std::max(summed_, start + count);
  if (summed_ < rows_.size()) return Status::Ok();
  const bool same = read_sum_ == *row_sum_;
  row_sum_.reset();  // checked once
  if (!same) return MakeError(ErrorNumber::kDataChanged, table_->name());
  return Status::Ok();
}

Status RowBatches::MarkRows(size_t start, size_t count) {
  // The batch's rows marked among the table's; then each one's position in
  // the batch by its rank among them (the marks before it), which is its
  // place in table order: no sort needed.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t row = rows_[start + i];
    const uint64_t bit = uint64_t{1} << (row % 64);
    if (row / 64 >= in_batch_.size() || (in_batch_[row / 64] & bit) != 0) {
      return InternalError(
          "一括読み取りする行がテーブルにないか、重なっています。");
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

Result<size_t> RowBatches::CopyMarkedRows(size_t start, size_t count,
                                          size_t first_new, uint64_t* sum) {
  copy_of_.assign(count, 0);
  if (before_scan_) before_scan_();
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::RowCursor> scan,
                            table_->ScanColumns({}));
  size_t copied = 0;
  size_t row = 0;  // the number of the row after the one the scan is on
  for (size_t found = 0; found < count; ++found) {
    // The scan passes the rows up to the next marked one without stopping.
    const size_t wanted = NextMarked(row);
    KESTROVA_ASSIGN_OR_RETURN(bool more, scan->NextAfter(wanted - row));
    if (!more) return MakeError(ErrorNumber::kDataChanged, table_->name());
    row = wanted + 1;
    KESTROVA_ASSIGN_OR_RETURN(std::string_view image, ImageOf(*scan));
    const uint32_t position = position_of_[found];
    const uint64_t hash = RowHash(scan->locator(), image);
    if (FingerprintOf(hash) != fingerprints_[start + position])
      return MakeError(ErrorNumber::kDataChanged, table_->name());
    if (position >= first_new) *sum = AddToRowSum(*sum, hash);
    KESTROVA_RETURN_IF_ERROR(MakeCopy(*scan, image));
    std::optional<uint32_t> ref = copies_.KeepRef(record_);
    if (!ref) return InternalError("一括読み取りの写しが多すぎます。");
    copy_of_[position] = *ref;
    copied += record_.size();
  }
  return copied;
}

size_t RowBatches::NextMarked(size_t row) const {
  size_t word = row / 64;
  uint64_t bits = in_batch_[word] & (~uint64_t{0} << (row % 64));
  while (bits == 0) bits = in_batch_[++word];
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

Result<std::string_view> RowBatches::ImageOf(jet::RowCursor& scan) {
  // A whole image is copied out (as the batch keeps it); of stored values
  // the image is only looked at.
  if (projection_) return scan.RowImage();
  image_.clear();
  KESTROVA_RETURN_IF_ERROR(scan.CopyRow(&image_));
  return std::string_view(image_);
}

Status RowBatches::MakeCopy(jet::RowCursor& scan, std::string_view image) {
  // A whole image goes behind its length; stored values each behind
  // theirs plus one, or 0 for Null.
  record_.clear();
  if (!projection_) {
    AppendLength(image.size(), &record_);
    record_.append(image);
    return Status::Ok();
  }
  KESTROVA_RETURN_IF_ERROR(scan.StoredValues(*projection_, &stored_));
  for (const std::optional<std::string_view>& value : stored_) {
    if (!value) {
      AppendLength(0, &record_);
    } else {
      AppendLength(value->size() + 1, &record_);
      record_.append(*value);
    }
  }
  return Status::Ok();
}

Status RowBatches::Decode(size_t position, const std::vector<size_t>& columns,
                          std::vector<jet::Value>* values) const {
  if (!holds(position))
    return InternalError("一括読み取りしていない行を求められました。");
  // The copy lies at the start of this view, which ends where its block's
  // copies end.
  const std::string_view copy = copies_.From(copy_of_[position - start_]);
  size_t at = 0;
  size_t length = 0;
  if (!projection_) {
    if (!ReadLength(copy, &at, &length) || length > copy.size() - at)
      return BrokenCopy();
    return table_->DecodeValues(copy.substr(at, length), columns, values);
  }
  for (size_t column : columns) {
    if (!std::binary_search(projection_->begin(), projection_->end(), column))
      return InternalError("一括読み取りしていない列を求められました。");
  }
  if (values->size() < table_->columns().size())
    values->resize(table_->columns().size());
  for (size_t column : *projection_) {
    if (!ReadLength(copy, &at, &length)) return BrokenCopy();
    std::optional<std::string_view> stored;
    if (length != 0) {
      if (length - 1 > copy.size() - at) return BrokenCopy();
      stored = copy.substr(at, length - 1);
      at += length - 1;
    }
    if (std::find(columns.begin(), columns.end(), column) == columns.end())
      continue;
    if (!stored) {
      (*values)[column].Reset(jet::Value::Kind::kNull);
    } else {
      KESTROVA_RETURN_IF_ERROR(
          table_->DecodeStoredValue(column, *stored, &(*values)[column]));
    }
  }
  return Status::Ok();
}

void RowBatches::Release() {
  rows_ = std::vector<uint32_t>();
  fingerprints_ = std::vector<uint16_t>();
  row_sum_.reset();
  in_batch_ = std::vector<uint64_t>();
  position_of_ = std::vector<uint32_t>();
  copy_of_ = std::vector<uint32_t>();
  copies_.Release();
  projection_.reset();
}

}  // namespace kestrova::query
