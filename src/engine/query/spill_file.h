// A temporary file for what a query cannot keep in memory: the sorted
// runs of a key column with many distinct values (key_dictionary.h).
//
// SpillFile is the seam to the system: spill_file_posix.cc and
// spill_file_windows.cc make an anonymous file in the system's temporary
// folder that nobody else can open and that goes away when it is closed,
// whatever ends the query (on POSIX it is unlinked as soon as it is made;
// on Windows it is opened to be deleted on close). Tests pass one held in
// memory, or one that fails.
//
// SpillWriter appends to it in large writes; SpillReader reads a stretch
// of it back in order through a buffer of bounded size.

#ifndef KESTROVA_ENGINE_QUERY_SPILL_FILE_H_
#define KESTROVA_ENGINE_QUERY_SPILL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova::query {

class SpillFile {
 public:
  virtual ~SpillFile() = default;
  // Appends `bytes` at the end: 3026 when the disk is full, 3035 for any
  // other failure (both naming the temporary folder).
  virtual Status Append(std::string_view bytes) = 0;
  // Reads exactly `length` bytes at `offset`, all appended before: 3035
  // when the system fails, 3000 past what was appended.
  virtual Status ReadAt(uint64_t offset, size_t length, char* out) = 0;
};

// Makes a spill file in the system's temporary folder ($TMPDIR or /tmp;
// on Windows GetTempPathW's). Fails with 3035 naming the folder.
Result<std::unique_ptr<SpillFile>> OpenSpillFile();

// How a query opens its spill file (OpenSpillFile unless a test says).
using SpillOpener = std::function<Result<std::unique_ptr<SpillFile>>()>;

// The spill file of one query, opened when first written.
class SpillWriter {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  explicit SpillWriter(SpillOpener opener) : opener_(std::move(opener)) {}

  // Where the next byte written will lie.
  uint64_t end() const { return written_ + buffer_.size(); }
  Status Write(std::string_view bytes);
  // Writes out what is buffered.
  Status Flush();
  // After Flush(): the file (null when nothing was written).
  SpillFile* file() const { return file_.get(); }

 private:
  SpillOpener opener_;
  std::unique_ptr<SpillFile> file_;
  std::string buffer_;
  uint64_t written_ = 0;
};

// Bytes [begin, end) of a spill file, read in order.
class SpillReader {
 public:
  SpillReader(SpillFile* file, uint64_t begin, uint64_t end,
              size_t buffer_size);

  bool at_end() const { return at_ == buffer_.size() && next_ == end_; }
  // Reads `length` bytes into `out` (replacing it); 3000 past the end.
  Status Read(size_t length, std::string* out);
  // Reads one byte.
  Result<uint8_t> ReadByte();

 private:
  Status Refill();

  SpillFile* file_;
  uint64_t next_;  // of the file, after what the buffer holds
  uint64_t end_;
  size_t buffer_size_;
  std::string buffer_;
  size_t at_ = 0;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_SPILL_FILE_H_
