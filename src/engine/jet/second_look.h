// The second look at a file that seemed damaged while another program may
// have been writing it.
//
// Access saves in place: new rows go into free pages of a file it has not
// compacted, so the file keeps its size while its usage maps and several
// data pages change, one write after another. A reader that reads during
// such a save can put together pages of two states, and what it builds of
// them (a page of the wrong type, an unknown usage map, a pointer past the
// end, a row that does not parse) looks damaged although neither state
// is. So a damaged-looking file is looked at again: the whole file is
// read once more straight from the file, bypassing the page cache, at
// once and then after each pause of the policy. A byte that differs from
// what was read, or from what an earlier look found, is a change (3197),
// and the run starts again; only a fault found in bytes that stayed the
// same over every look is damage (3049).
//
// RecordedFile keeps what is needed for that: the FileSource of an open
// file, wrapped so that each block of kBlockSize bytes it reads leaves a
// digest of its bytes as they were first read. A block the reader reads
// again later is not recorded again: if it came back different, the
// fresh look finds it different from the first reading.

#ifndef KESTROVA_ENGINE_JET_SECOND_LOOK_H_
#define KESTROVA_ENGINE_JET_SECOND_LOOK_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet {

// When a damaged-looking file is looked at again. The first look is made
// at once; each pause here is waited before one more. The default looks
// for about a second: a damaged file is reported soon, and a save in
// progress has written another page by then (a slow share writes a page
// in about 100 ms). Only a file that another program may be writing is
// looked at again (FileSource::MayChange).
struct SecondLookPolicy {
  std::vector<std::chrono::milliseconds> pauses = {
      std::chrono::milliseconds(250), std::chrono::milliseconds(750)};
  // How a pause is waited; empty: the thread sleeps. Tests pass their own.
  std::function<void(std::chrono::milliseconds)> wait;
};

class RecordedFile : public FileSource {
 public:
  // The unit of the record: the smallest page of any version (Jet3's), so
  // that every page read covers whole blocks.
  static constexpr size_t kBlockSize = 2048;

  explicit RecordedFile(std::unique_ptr<FileSource> file);

  uint64_t size() const override { return file_->size(); }
  Result<uint64_t> SizeNow() override { return file_->SizeNow(); }
  bool MayChange() const override { return file_->MayChange(); }
  // Reads from the file and records a digest of each block read for the
  // first time.
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override;

  // Whether the file is still of its size at open, every byte recorded
  // is as it was first read and, from the second call on, every byte of
  // the file is as the first call found it: reads the whole file again.
  // A writer at work changes some page in the time between two looks,
  // even where it writes pages the reader has not reached yet. Fails as
  // the file's reads fail.
  Result<bool> Unchanged();

 private:
  // A read that does not cover whole blocks, recorded as it was made.
  struct OddRead {
    uint64_t offset;
    size_t length;
    uint64_t digest;
  };

  std::unique_ptr<FileSource> file_;
  // By block: 0 when not read yet, else the digest of its first reading
  // (never 0).
  std::vector<uint64_t> blocks_;
  // By block, the digests of the whole file as the first look found it.
  std::vector<uint64_t> looked_;
  std::vector<OddRead> odd_reads_;
};

// The digest a RecordedFile keeps of `bytes` (never 0).
uint64_t BlockDigest(std::span<const uint8_t> bytes);

// The verdict on `error`: as it is, unless it is damage (3049) found in a
// file of `files` that another program may be writing, and a look at the
// bytes (at once, then after each of `policy`'s pauses) finds that one of
// the files is no longer what was read of it: then 3197. A look whose
// read fails gives that failure, told of by `names` of the file.
struct LookedAtFile {
  RecordedFile* file;
  ReadFailureNames names;
};
Error SecondLook(const Error& error, std::span<const LookedAtFile> files,
                 const SecondLookPolicy& policy);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_SECOND_LOOK_H_
