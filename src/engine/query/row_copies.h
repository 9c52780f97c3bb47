// The rows of a sorted query as its key scan read them.
//
// The key scan copies each row it may deliver as it meets it, in table
// order: the stored bytes of the columns the query selects
// (RowCursor::StoredValues), or the whole row image where a selected
// column has none (a yes/no value is its null bit) or the table gives
// none. The rows are delivered from these copies in sorted order, and the
// table is not read again: what a row delivers is what the key scan read
// of it, and the key scan's stamp ties that to what the run's other
// queries read (row_check.h).
//
// The copies stay in memory up to a budget. Past it they all go, in table
// order, to a temporary file (spill_file.h), and the delivery reads them
// back from there in batches (row_batches.h).
//
// A copy is its length, then (whole image) the image, or (stored values)
// for each projected column, in ascending order, the length of its bytes
// plus one (0 for Null) and the bytes; lengths as length_prefix.h writes
// them.

#ifndef KESTROVA_ENGINE_QUERY_ROW_COPIES_H_
#define KESTROVA_ENGINE_QUERY_ROW_COPIES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/byte_store.h"
#include "engine/query/spill_file.h"

namespace kestrova::query {

// The default budget of copies kept in memory.
inline constexpr size_t kDefaultCopyMemoryBytes = size_t{4} << 20;

class RowCopies {
 public:
  // `projection`: the table columns whose stored bytes are copied, sorted
  // and each once; nothing: whole images. Copies beyond `memory_budget`
  // bytes go to a spill file opened by `opener` (OpenSpillFile when empty).
  RowCopies(std::optional<std::vector<size_t>> projection, size_t memory_budget,
            SpillOpener opener);

  // The columns a copy holds, as given (nothing: whole images).
  const std::optional<std::vector<size_t>>& projection() const {
    return projection_;
  }
  // Copies the row `scan` stands on, whose image (RowCursor::RowImage) is
  // `image`, as copy number size(). Fails with the error of its stored
  // values or of the spill file.
  Status Take(jet::RowCursor& scan, std::string_view image);
  // After the last Take(): writes out what is still buffered.
  Status Finish();

  size_t size() const { return count_; }
  // The mean bytes of a copy, its length included.
  double mean_bytes() const;
  bool spilled() const { return spill_ != nullptr; }

  // Not spilled: copy `i`, its length first.
  const char* InMemory(size_t i) const { return store_.At(refs_[i]); }
  std::string_view InMemoryFrom(size_t i) const {
    return store_.From(refs_[i]);
  }

  // Spilled: where the copies lie in the spill file, after Finish().
  SpillFile* spill_file() const {
    return spill_ != nullptr ? spill_->file() : nullptr;
  }
  uint64_t spill_end() const { return spill_ != nullptr ? spill_->end() : 0; }

  // Lets go of every copy, and of the spill file (which goes away).
  void Release();

 private:
  // Writes every copy held in memory to the spill file, in order, and
  // lets them go.
  Status Spill();

  std::optional<std::vector<size_t>> projection_;
  size_t memory_budget_;
  SpillOpener opener_;
  size_t count_ = 0;
  uint64_t bytes_ = 0;  // of every copy
  ByteStore store_;
  std::vector<uint32_t> refs_;
  std::unique_ptr<SpillWriter> spill_;
  std::string record_;
  std::string payload_;
  std::vector<std::optional<std::string_view>> stored_;
};

// A stretch of a spill file, where copies lie one after another.
struct Extent {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// The copies in `extents` of `file`, in order, read a stretch at a time.
class CopyReader {
 public:
  CopyReader(SpillFile* file, std::vector<Extent> extents)
      : file_(file), extents_(std::move(extents)) {}
  // The next copy, its length first, valid until the next call; 3000
  // past the last or for a copy that does not parse.
  Result<std::string_view> Next();

 private:
  static constexpr size_t kStretchBytes = size_t{1} << 20;
  SpillFile* file_;
  std::vector<Extent> extents_;
  size_t extent_ = 0;  // the one being read
  uint64_t next_ = 0;  // of it, after what buffer_ holds (from its begin)
  std::string buffer_;
  size_t at_ = 0;
};

// Decodes the columns at `columns` (table positions) of `copy` (a copy as
// RowCopies makes it, its length first; bytes may follow it) into
// `values`, one per table column. 3000 for a copy that does not parse or
// a column it does not hold; else the error of the decode.
Status DecodeCopy(jet::Table& table,
                  const std::optional<std::vector<size_t>>& projection,
                  std::string_view copy, const std::vector<size_t>& columns,
                  std::vector<jet::Value>* values);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_ROW_COPIES_H_
