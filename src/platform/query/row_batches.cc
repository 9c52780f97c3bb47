#include "platform/query/row_batches.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/query/radix_sort.h"

namespace kestrova::query {

uint16_t RowFingerprint(jet::RowLocator locator, std::string_view image) {
  // Eight bytes at a time, each word mixed in by a multiply; the locator
  // and the length go first.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t hash = ((uint64_t{locator.page} << 16) | locator.slot) * kMultiplier;
  hash ^= image.size();
  size_t at = 0;
  for (; at + 8 <= image.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, image.data() + at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, image.data() + at, image.size() - at);
  hash = (hash ^ tail) * kMultiplier;
  hash ^= hash >> 29;
  return static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^
                               (hash >> 48));
}

RowBatches::RowBatches(jet::Table* table, size_t batch_rows,
                       std::function<void()> before_scan)
    : table_(table),
      batch_rows_(std::max<size_t>(batch_rows, 1)),
      before_scan_(std::move(before_scan)) {}

void RowBatches::Reset(std::vector<uint32_t> rows,
                       std::vector<uint16_t> fingerprints) {
  rows_ = std::move(rows);
  fingerprints_ = std::move(fingerprints);
  image_of_.clear();
  start_ = 0;
}

Status RowBatches::Reach(size_t position) {
  return holds(position) ? Status::Ok() : Load(position);
}

Status RowBatches::Load(size_t start) {
  const size_t count = std::min(rows_.size() - start, batch_rows_);
  // The images of the last batch go first, so that the sort below does not
  // add its buffers to theirs.
  images_.Release();
  image_of_ = std::vector<std::string_view>();
  // The batch's rows in table order, each with its position in the batch.
  std::vector<uint64_t> by_row(count);
  for (size_t i = 0; i < count; ++i)
    by_row[i] = (uint64_t{rows_[start + i]} << 32) | i;
  RadixSort(&by_row);
  for (size_t i = 1; i < count; ++i) {
    if ((by_row[i] >> 32) <= (by_row[i - 1] >> 32)) {
      return InternalError(
          "並べ替えた行の一括読み取りがテーブルの順になっていません。");
    }
  }
  // Their fingerprints in the same order, gathered here in one tight loop
  // rather than one at a time in the scan.
  expected_.resize(count);
  for (size_t i = 0; i < count; ++i)
    expected_[i] = fingerprints_[start + (by_row[i] & 0xFFFFFFFF)];
  image_of_.assign(count, {});
  if (before_scan_) before_scan_();
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::RowCursor> scan,
                            table_->ScanColumns({}));
  const Error changed = MakeError(ErrorNumber::kDataChanged, table_->name());
  size_t found = 0;
  for (uint32_t row = 0; found < count; ++row) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, scan->Next());
    if (!more) return changed;
    if (row != (by_row[found] >> 32)) continue;
    const size_t position = by_row[found] & 0xFFFFFFFF;
    image_.clear();
    KESTROVA_RETURN_IF_ERROR(scan->CopyRow(&image_));
    if (RowFingerprint(scan->locator(), image_) != expected_[found]) {
      return changed;
    }
    image_of_[position] = images_.Keep(image_);
    ++found;
  }
  start_ = start;
  return Status::Ok();
}

void RowBatches::Release() {
  rows_ = std::vector<uint32_t>();
  fingerprints_ = std::vector<uint16_t>();
  expected_ = std::vector<uint16_t>();
  image_of_ = std::vector<std::string_view>();
  images_.Release();
}

}  // namespace kestrova::query
