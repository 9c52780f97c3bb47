/*
 * Serves fixed-size pages by number from a byte source, and offers a source held in memory. A read
 * looks in the page cache first, then in a window of raw pages read ahead, and only then goes to
 * the source. The window keeps bytes as the file has them; decoding is done on the page's own
 * copy. Reads change the cache, window and clock without a lock.
 */
#include "platform/jet/page_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/jet/corruption.h"
#include "platform/jet/rc4.h"

namespace kestrova::jet {
namespace {

class MemoryFileSource : public FileSource {
 public:
  explicit MemoryFileSource(std::string bytes) : bytes_(std::move(bytes)) {}

  uint64_t size() const override { return bytes_.size(); }

  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    // Compares with the bytes left, since offset + length could wrap. With 10 bytes, offset 8 and
    // length 3 fail (3 > 2), while offset 10 and length 0 pass.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
      return MakeError(ErrorNumber::kDiskOrNetwork, {},
                       "ファイルの終わりを越えて読もうとしました。");
    }
    if (length > 0) std::memcpy(out, bytes_.data() + offset, length);
    return Status::Ok();
  }

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<FileSource> MemoryFile(std::string bytes) {
  return std::make_unique<MemoryFileSource>(std::move(bytes));
}

// The division drops a partial last page: 10000 bytes in pages of 4096 count as 2.
PageFile::PageFile(std::unique_ptr<FileSource> file, size_t page_size,
                   uint32_t encoding_key)
    : file_(std::move(file)),
      page_size_(page_size),
      page_count_(static_cast<uint32_t>(
          std::min<uint64_t>(file_->size() / page_size, UINT32_MAX))),
      encoding_key_(encoding_key),
      cache_(kCacheSize) {}

Result<PageRef> PageFile::Read(uint32_t number) {
  ++clock_;
  for (Slot& slot : cache_) {
    if (slot.page && slot.page->number == number) {
      slot.last_use = clock_;
      return PageRef(slot.page);
    }
  }
  if (number >= page_count_) {
    return Corruption("ページ " + std::to_string(number) +
                      " はファイルの終わり (" + std::to_string(page_count_) +
                      " ページ) を越えています。");
  }
  Slot& victim = *std::min_element(
      cache_.begin(), cache_.end(),
      [](const Slot& a, const Slot& b) { return a.last_use < b.last_use; });
  // Reuse the victim's buffer unless someone still holds that page.
  std::shared_ptr<Page> page = victim.page.use_count() == 1
                                   ? std::move(victim.page)
                                   : std::make_shared<Page>();
  // Empties the slot before the read below, so a failure leaves no stale page in it; another
  // holder keeps its own reference.
  victim.page.reset();
  page->number = number;
  page->bytes.resize(page_size_);
  if (number < window_first_ || number - window_first_ >= window_count_) {
    // The buffer is about to be overwritten, so a failed read must not leave the window claiming
    // its old pages.
    window_count_ = 0;
    const uint32_t count = std::min(kReadAheadPages, page_count_ - number);
    window_.resize(size_t{count} * page_size_);
    KESTROVA_RETURN_IF_ERROR(file_->ReadAt(uint64_t{number} * page_size_,
                                           window_.size(), window_.data()));
    window_first_ = number;
    window_count_ = count;
  }
  std::memcpy(page->bytes.data(),
              window_.data() + size_t{number - window_first_} * page_size_,
              page_size_);
  // Page 0 is never decoded, and key 0 means no encoding. Each page has its own key, low byte
  // first: 0x11223344 with page 5 gives 0x11223341, bytes 41 33 22 11.
  if (encoding_key_ != 0 && number != 0) {
    const uint32_t key = encoding_key_ ^ number;
    const std::array<uint8_t, 4> key_bytes = {
        static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
        static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    ApplyRc4(key_bytes, page->bytes);
  }
  victim.page = page;
  victim.last_use = clock_;
  return PageRef(std::move(page));
}

}  // namespace kestrova::jet
