/*
 * Keeps each scanned row as a length-prefixed record, in memory until the records pass the byte
 * budget and in a spill file from then on. Take() builds the records during the scan and Finish()
 * flushes the writer after the last one. CopyReader then hands records back in file order, and
 * DecodeCopy() turns one into column values. The projection decides the layout of a record, so
 * decoding needs the same one that Take() used.
 */
#include "engine/query/row_copies.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/query/length_prefix.h"

namespace kestrova::query {
namespace {

constexpr size_t kStoreBlockSize = size_t{1} << 20;

Error BrokenCopy() {
  return InternalError("キー走査で写した行が壊れています。");
}

}  // namespace

RowCopies::RowCopies(std::optional<std::vector<size_t>> projection,
                     size_t memory_budget, SpillOpener opener)
    : projection_(std::move(projection)),
      memory_budget_(memory_budget),
      opener_(std::move(opener)),
      store_(kStoreBlockSize) {}

Status RowCopies::Take(jet::RowCursor& scan, std::string_view image) {
  if (count_ >= UINT32_MAX) return InternalError("写す行が多すぎます。");
  payload_.clear();
  if (!projection_) {
    payload_.append(image);
  } else {
    KESTROVA_RETURN_IF_ERROR(scan.StoredValues(*projection_, &stored_));
    for (const std::optional<std::string_view>& value : stored_) {
      if (!value) {
        AppendLength(0, &payload_);
      } else {
        // The stored length is one more than the value's, which leaves 0 for null: a null, an
        // empty value and a three-byte value give 0, 1 and 4.
        AppendLength(value->size() + 1, &payload_);
        payload_.append(*value);
      }
    }
  }
  record_.clear();
  AppendLength(payload_.size(), &record_);
  record_.append(payload_);
  ++count_;
  bytes_ += record_.size();
  // After the spill each record goes straight behind the earlier ones, so the file stays in copy
  // order.
  if (spill_ != nullptr) return spill_->Write(record_);
  std::optional<uint32_t> ref = store_.KeepRef(record_);
  if (!ref) return InternalError("写した行が多すぎます。");
  refs_.push_back(*ref);
  // The record that crosses the budget is already in the store, so Spill() moves it along with the
  // rest.
  if (bytes_ > memory_budget_) return Spill();
  return Status::Ok();
}

Status RowCopies::Spill() {
  spill_ = std::make_unique<SpillWriter>(opener_);
  for (uint32_t ref : refs_) {
    // This view may run on past the record, so the length prefix is read again to find its end.
    std::string_view from = store_.From(ref);
    size_t at = 0;
    size_t length = 0;
    if (!ReadLength(from, &at, &length) || length > from.size() - at)
      return BrokenCopy();
    KESTROVA_RETURN_IF_ERROR(spill_->Write(from.substr(0, at + length)));
  }
  // Assigning a new vector gives the memory back, which clear() would not.
  refs_ = std::vector<uint32_t>();
  store_.Release();
  return Status::Ok();
}

Status RowCopies::Finish() {
  if (spill_ == nullptr) return Status::Ok();
  return spill_->Flush();
}

double RowCopies::mean_bytes() const {
  return count_ == 0
             ? 0
             : static_cast<double>(bytes_) / static_cast<double>(count_);
}

void RowCopies::Release() {
  refs_ = std::vector<uint32_t>();
  store_.Release();
  spill_.reset();
  record_ = std::string();
  payload_ = std::string();
}

// The view returned points into buffer_, which the next call may shift or reallocate, so it has to
// be used before then.
Result<std::string_view> CopyReader::Next() {
  while (true) {
    const std::string_view held = std::string_view(buffer_).substr(at_);
    size_t at = 0;
    size_t length = 0;
    const bool whole_length = ReadLength(held, &at, &length);
    if (whole_length && length <= held.size() - at) {
      at_ += at + length;
      return held.substr(0, at + length);
    }
    // The copy runs past what is held: what is left moves to the front
    // and the next stretch follows it. A copy does not span two extents.
    while (extent_ < extents_.size() &&
           extents_[extent_].begin + next_ == extents_[extent_].end) {
      if (!held.empty()) return BrokenCopy();
      ++extent_;
      next_ = 0;
    }
    // There is no end marker: a call after the last copy fails here, so the caller must know how
    // many to ask for.
    if (extent_ == extents_.size() || file_ == nullptr) return BrokenCopy();
    const Extent& extent = extents_[extent_];
    // With a 2-byte prefix, a length of 1000 and 300 bytes held, 702 are missing. If the prefix
    // itself is cut short, the length is unknown and an ordinary stretch is read.
    const size_t missing =
        whole_length ? at + length - held.size() : kStretchBytes;
    buffer_.erase(0, at_);
    at_ = 0;
    // The loop above has passed every used-up extent, so at least one byte is left and each round
    // makes progress.
    const uint64_t left = extent.end - extent.begin - next_;
    const size_t stretch = static_cast<size_t>(
        std::min<uint64_t>(left, std::max(kStretchBytes, missing)));
    const size_t kept = buffer_.size();
    buffer_.resize(kept + stretch);
    KESTROVA_RETURN_IF_ERROR(
        file_->ReadAt(extent.begin + next_, stretch, buffer_.data() + kept));
    next_ += stretch;
  }
}

Status DecodeCopy(jet::Table& table,
                  const std::optional<std::vector<size_t>>& projection,
                  std::string_view copy, const std::vector<size_t>& columns,
                  std::vector<jet::Value>* values) {
  size_t at = 0;
  size_t length = 0;
  if (!ReadLength(copy, &at, &length) || length > copy.size() - at)
    return BrokenCopy();
  copy = copy.substr(at, length);
  if (!projection) return table.DecodeValues(copy, columns, values);
  for (size_t column : columns) {
    // The binary search relies on the projection being in ascending order.
    if (!std::binary_search(projection->begin(), projection->end(), column))
      return InternalError("写していない列を求められました。");
  }
  if (values->size() < table.columns().size())
    values->resize(table.columns().size());
  at = 0;
  // A record holds no offsets, so values of columns not asked for are still stepped over to reach
  // those behind them.
  for (size_t column : *projection) {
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
          table.DecodeStoredValue(column, *stored, &(*values)[column]));
    }
  }
  return Status::Ok();
}

}  // namespace kestrova::query
