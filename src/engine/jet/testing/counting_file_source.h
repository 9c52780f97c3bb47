// A FileSource that passes every call to another and counts the reads:
// how many ReadAt calls reached the file and how many bytes they asked
// for. The counts live in a ReadCounts the caller keeps, so that every
// file opened through one FileOpener (a retried run opens the file again)
// adds to the same totals.

#ifndef KESTROVA_ENGINE_JET_TESTING_COUNTING_FILE_SOURCE_H_
#define KESTROVA_ENGINE_JET_TESTING_COUNTING_FILE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/jet/jet_file.h"
#include "engine/jet/page_file.h"

namespace kestrova::jet::test {

struct ReadCounts {
  uint64_t calls = 0;
  uint64_t bytes = 0;
  uint64_t opens = 0;
};

class CountingFileSource : public FileSource {
 public:
  CountingFileSource(std::unique_ptr<FileSource> inner, ReadCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}

  uint64_t size() const override { return inner_->size(); }
  Result<uint64_t> SizeNow() override { return inner_->SizeNow(); }
  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    ++counts_.calls;
    counts_.bytes += length;
    return inner_->ReadAt(offset, length, out);
  }

 private:
  std::unique_ptr<FileSource> inner_;
  ReadCounts& counts_;
};

// `open` (OpenSharedFile when empty) with every file it opens counted
// into `counts`, which must outlive the files.
inline FileOpener CountingOpener(ReadCounts& counts, FileOpener open = {}) {
  if (!open) open = FileOpener(OpenSharedFile);
  return [&counts, open = std::move(open)](
             const std::string& path) -> Result<std::unique_ptr<FileSource>> {
    Result<std::unique_ptr<FileSource>> opened = open(path);
    if (!opened.ok()) return opened;
    ++counts.opens;
    return std::unique_ptr<FileSource>(
        std::make_unique<CountingFileSource>(std::move(*opened), counts));
  };
}

}  // namespace kestrova::jet::test

#endif  // KESTROVA_ENGINE_JET_TESTING_COUNTING_FILE_SOURCE_H_
