// The row images of a sorted query, read back in batches.
//
// The delivery order holds row numbers in table order. A batch is a run of
// consecutive positions of it: for each batch the table is scanned once
// more, without decoding, and the batch's rows are copied out as row
// images (RowCursor::CopyRow) as the scan meets them; the scan stops at
// the batch's last row in table order.
//
// The rows are read in a later scan than the one that keyed them, and
// another program (Access holds the file with shared access) may change
// the table in between. So the key scan leaves a fingerprint of each row
// it keyed, of its locator and its bytes, and every row read back must
// match it: a row that moved, changed, or is no longer there ends the
// query with 3197, rather than pairing one row's keys with another row's
// values.

#ifndef KESTROVA_PLATFORM_QUERY_ROW_BATCHES_H_
#define KESTROVA_PLATFORM_QUERY_ROW_BATCHES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/jet/table.h"
#include "platform/query/byte_store.h"

namespace kestrova::query {

// The fingerprint of a row, from its locator and its image: two bytes, so
// that a changed row goes unnoticed once in 65,536 times, and a row added,
// deleted or moved, which shifts every row after it, practically never.
uint16_t RowFingerprint(jet::RowLocator locator, std::string_view image);

class RowBatches {
 public:
  // `table` must outlive the batches. `before_scan`, when set, is called
  // before each scan that reads a batch (a test changes the table there).
  RowBatches(jet::Table* table, size_t batch_rows,
             std::function<void()> before_scan);

  // The rows to deliver, by row number in table order, with the
  // fingerprint the key scan took of each.
  void Reset(std::vector<uint32_t> rows, std::vector<uint16_t> fingerprints);

  size_t size() const { return rows_.size(); }
  // Loads the batch of `position` unless it is loaded.
  Status Reach(size_t position);
  // Whether the loaded batch holds `position`.
  bool holds(size_t position) const {
    return position >= start_ && position - start_ < image_of_.size();
  }
  // The image of the row at `position`, after Reach(position).
  std::string_view image(size_t position) const {
    return image_of_[position - start_];
  }
  // Lets go of everything.
  void Release();

 private:
  static constexpr size_t kImageBlockSize = size_t{1} << 20;

  Status Load(size_t start);

  jet::Table* table_;
  size_t batch_rows_;
  std::function<void()> before_scan_;
  std::vector<uint32_t> rows_;
  std::vector<uint16_t> fingerprints_;
  std::vector<uint16_t> expected_;  // the batch's, in table order
  size_t start_ = 0;  // the loaded batch: positions [start_, + its size)
  std::vector<std::string_view> image_of_;  // by position in the batch
  ByteStore images_{kImageBlockSize};
  std::string image_;  // the image being copied
};

}  // namespace kestrova::query

#endif  // KESTROVA_PLATFORM_QUERY_ROW_BATCHES_H_
