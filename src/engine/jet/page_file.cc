/*
 * Finds a page in a small least-recently-used cache, else in the current window, else loads a
 * window and points the page into it. Read() drives this: ReachKeptWindow() serves a file kept
 * whole and ReadWindow() any other, and both go through ReadBytes() and then Unmask(), so windows
 * hold unmasked bytes. AdoptFirstWindow() has an effect only while no window is set.
 * ChangeOrDamage() compares file sizes to tell a changed file from a damaged one.
 */
#include "engine/jet/page_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "engine/jet/corruption.h"
#include "engine/jet/rc4.h"
#include "text/ascii.h"

namespace kestrova::jet {
namespace {

// Keeps the base class's SizeNow() and MayChange(), so an image in memory never counts as changed.
class MemoryFileSource : public FileSource {
 public:
  explicit MemoryFileSource(std::string bytes) : bytes_(std::move(bytes)) {}

  uint64_t size() const override { return bytes_.size(); }

  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    // Subtracting instead of adding avoids overflow: with 10 bytes, offset 8 and length 3, 3 > 2
    // fails.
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

bool IsDeviceName(std::string_view path) {
  // The colon counts as a separator too, so "C:NUL" yields "NUL".
  const size_t cut = path.find_last_of("\\/:");
  std::string_view name =
      cut == std::string_view::npos ? path : path.substr(cut + 1);
  // Cuts at the first dot, not the last, and then trims spaces: "nul .tar.gz" becomes "nul".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualIgnoringAsciiCase(name, device)) return true;
  }
  for (std::string_view numbered : {"COM", "LPT"}) {
    if (name.size() < 4 || !EqualIgnoringAsciiCase(name.substr(0, 3), numbered))
      continue;
    // "COM10" passes as an ordinary name, since its number is two characters and no superscript;
    // so does "COM0".
    const std::string_view number = name.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    // Superscript one, two and three (U+00B9, U+00B2, U+00B3).
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3")
      return true;
  }
  return false;
}

Status RefuseUnopenablePath(const std::string& path) {
  // A std::string can carry a NUL, but a system call taking a C string would stop there and open a
  // shorter name.
  if (path.find('\0') != std::string::npos) {
    return MakeError(ErrorNumber::kInvalidPath, {},
                     "ファイル名に NUL 文字が含まれています。");
  }
  if (!IsDeviceName(path)) return Status::Ok();
  return MakeError(
      ErrorNumber::kInvalidPath, path,
      "'CON'、'NUL'、'COM1' などの装置の名前は、ファイル名に使えません。");
}

std::unique_ptr<FileSource> MemoryFile(std::string bytes) {
  return std::make_unique<MemoryFileSource>(std::move(bytes));
}

// The initializers run in the order the members are declared: file_ must come before page_count_
// and kept_whole_, which ask it for the size. `page_size` must not be 0, as it divides here. With
// 4096-byte pages a window is 64 pages; a page larger than a window still gets one.
PageFile::PageFile(std::unique_ptr<FileSource> file, size_t page_size,
                   uint32_t encoding_key, uint64_t read_cache_bytes)
    : file_(std::move(file)),
      page_size_(page_size),
      page_count_(static_cast<uint32_t>(
          std::min<uint64_t>(file_->size() / page_size, UINT32_MAX))),
      encoding_key_(encoding_key),
      cache_(kCacheSize),
      window_pages_(
          static_cast<uint32_t>(std::max<size_t>(1, kWindowBytes / page_size))),
      kept_whole_(file_->size() <= read_cache_bytes) {
  // Rounds up: 130 pages in windows of 64 need 193 / 64 = 3 entries, null until their window is
  // read.
  if (kept_whole_)
    kept_.resize((size_t{page_count_} + window_pages_ - 1) / window_pages_);
}

Status PageFile::ReadBytes(uint32_t first, size_t size, uint8_t* out) {
  Status read = file_->ReadAt(uint64_t{first} * page_size_, size, out);
  if (!read.ok()) {
    // A file cut short since it was opened has changed, not failed.
    if (read.error().number() == static_cast<int>(ErrorNumber::kDiskOrNetwork))
      if (Result<uint64_t> now = file_->SizeNow();
          now.ok() && *now < file_->size())
        return PastTheEnd(read.error().reason());
    return MakeReadError(read.error(), names_);
  }
  return Status::Ok();
}

// Each page starts a fresh key stream. Key 0x01020304 and page 5 give 0x01020301, passed as bytes
// 01 03 02 01. Run it once per read: RC4 applied twice restores the masked bytes.
void PageFile::Unmask(uint32_t first, uint32_t count, uint8_t* bytes) const {
  if (encoding_key_ == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = first + i;
    if (number == 0) continue;
    const uint32_t key = encoding_key_ ^ number;
    const std::array<uint8_t, 4> key_bytes = {
        static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
        static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    ApplyRc4(key_bytes,
             std::span<uint8_t>(bytes + size_t{i} * page_size_, page_size_));
  }
}

Status PageFile::ReadWindow(uint32_t first, uint32_t count) {
  // Cleared first, so that after a failed read Read() finds no page in the half-filled buffer.
  window_count_ = 0;
  const size_t size = size_t{count} * page_size_;
  // A window no page is held from any more (the list holds the only
  // reference) is read over; the list keeps only the windows that pages
  // are still held from, so it is never longer than the pages held.
  window_.reset();
  for (const std::shared_ptr<PageWindow>& window : windows_) {
    // window_ was reset above because its own reference would make the last window look held. An
    // adopted first window can be smaller than a full one, hence the capacity test.
    if (window.use_count() == 1 && window->capacity >= size) {
      window_ = window;
      break;
    }
  }
  if (!window_) {
    std::erase_if(windows_, [](const std::shared_ptr<PageWindow>& window) {
      return window.use_count() == 1;
    });
    window_ = std::make_shared<PageWindow>();
    // Full size even for a short read at the end of the file, so the buffer can serve later reads.
    window_->capacity = std::max(size_t{window_pages_} * page_size_, size);
    window_->bytes =
        std::make_unique_for_overwrite<uint8_t[]>(window_->capacity);
    windows_.push_back(window_);
  }
  KESTROVA_RETURN_IF_ERROR(ReadBytes(first, size, window_->bytes.get()));
  Unmask(first, count, window_->bytes.get());
  window_first_ = first;
  window_count_ = count;
  return Status::Ok();
}

// `number` must be below page_count_, which Read() checks, or the subtraction could wrap. Page 130
// of 150, at 64 pages a window, gives index 2, first 128 and count 22.
Status PageFile::ReachKeptWindow(uint32_t number) {
  const size_t index = number / window_pages_;
  const uint32_t first = static_cast<uint32_t>(index * window_pages_);
  const uint32_t count = std::min(window_pages_, page_count_ - first);
  std::shared_ptr<PageWindow>& kept = kept_[index];
  if (!kept) {
    auto window = std::make_shared<PageWindow>();
    window->capacity = size_t{count} * page_size_;
    window->bytes = std::make_unique_for_overwrite<uint8_t[]>(window->capacity);
    KESTROVA_RETURN_IF_ERROR(
        ReadBytes(first, window->capacity, window->bytes.get()));
    Unmask(first, count, window->bytes.get());
    // Stored only once read and unmasked, so a failed read leaves the entry null and the next call
    // tries again.
    kept = std::move(window);
    read_since_confirmed_ = true;
  }
  window_ = kept;
  window_first_ = first;
  window_count_ = count;
  return Status::Ok();
}

void PageFile::AdoptFirstWindow(std::vector<uint8_t> bytes) {
  // Only whole pages count: 10000 bytes at 4096 a page give 2, and the rest is dropped.
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(
      std::min<size_t>(bytes.size(), kWindowBytes) / page_size_, page_count_));
  if (count == 0 || window_ != nullptr) return;
  auto window = std::make_shared<PageWindow>();
  window->capacity = size_t{count} * page_size_;
  window->bytes = std::make_unique_for_overwrite<uint8_t[]>(window->capacity);
  std::memcpy(window->bytes.get(), bytes.data(), window->capacity);
  Unmask(0, count, window->bytes.get());
  // ReachKeptWindow() assumes a kept entry holds the full count of pages, so a shorter buffer
  // would be read past its end.
  if (kept_whole_) {
    // The first kept window is whole unless the file is shorter.
    if (count != std::min(window_pages_, page_count_)) return;
    kept_[0] = window;
    read_since_confirmed_ = true;
  } else {
    windows_.push_back(window);
  }
  window_ = std::move(window);
  window_first_ = 0;
  window_count_ = count;
}

Status PageFile::ConfirmCachedState() {
  if (!kept_whole_ || !read_since_confirmed_) return Status::Ok();
  const Error changed =
      MakeError(ErrorNumber::kDataChanged, {},
                "データベース ファイルが読んでいる間に書き換えられました。");
  if (ChangedSinceOpen()) return changed;
  std::unique_ptr<uint8_t[]> again;
  size_t again_size = 0;
  // Windows confirmed earlier are compared again as well, since the newer ones must match the same
  // state of the file. One scratch buffer serves them all.
  for (size_t index = 0; index < kept_.size(); ++index) {
    const std::shared_ptr<PageWindow>& kept = kept_[index];
    if (!kept) continue;
    const uint32_t first = static_cast<uint32_t>(index * window_pages_);
    const uint32_t count = static_cast<uint32_t>(kept->capacity / page_size_);
    if (again_size < kept->capacity) {
      again = std::make_unique_for_overwrite<uint8_t[]>(kept->capacity);
      again_size = kept->capacity;
    }
    KESTROVA_RETURN_IF_ERROR(ReadBytes(first, kept->capacity, again.get()));
    Unmask(first, count, again.get());
    if (std::memcmp(again.get(), kept->bytes.get(), kept->capacity) != 0)
      return changed;
  }
  // Reached only when every window matched; after a failure the flag stays set and the next call
  // compares again.
  read_since_confirmed_ = false;
  return Status::Ok();
}

// A size that cannot be had counts as unchanged, which leaves the caller's original error in
// place. A rewrite to the same size is not seen here.
bool PageFile::ChangedSinceOpen() {
  Result<uint64_t> now = file_->SizeNow();
  return now.ok() && *now != file_->size();
}

Error PageFile::ChangeOrDamage(const Error& error) {
  if (error.number() != static_cast<int>(ErrorNumber::kDatabaseDamaged) ||
      !ChangedSinceOpen()) {
    return error;
  }
  return MakeError(
      ErrorNumber::kDataChanged, {},
      "データベース ファイルの大きさが開いたときから変わっています。");
}

Error PageFile::PastTheEnd(std::string_view reason) {
  return ChangeOrDamage(Corruption(reason));
}

Result<PageRef> PageFile::Read(uint32_t number) {
  ++clock_;
  for (Slot& slot : cache_) {
    if (slot.page && slot.page->number == number) {
      slot.last_use = clock_;
      return PageRef(slot.page);
    }
  }
  if (number >= page_count_) {
    return PastTheEnd("ページ " + std::to_string(number) +
                      " はファイルの終わり (" + std::to_string(page_count_) +
                      " ページ) を越えています。");
  }
  // Unused slots have last_use 0 while the clock starts at 1, so they are filled before any page
  // is evicted.
  Slot& victim = *std::min_element(
      cache_.begin(), cache_.end(),
      [](const Slot& a, const Slot& b) { return a.last_use < b.last_use; });
  // A page that only the cache holds is made over for the new number, as
  // a scan reads one page after another: no allocation per page read.
  std::shared_ptr<Page> page;
  // A page that a caller still holds must not be altered; the slot then just drops its reference.
  if (victim.page.use_count() == 1) page = std::move(victim.page);
  victim.page.reset();
  // Lets go of the old window before the load below, so that ReadWindow() may find it free and
  // reuse it.
  if (page) page->window.reset();
  // The lower bound is tested first because the subtraction is unsigned. For first 64 and count
  // 64, page 127 is inside and page 128 is not.
  if (!window_ || number < window_first_ ||
      number - window_first_ >= window_count_) {
    if (kept_whole_) {
      KESTROVA_RETURN_IF_ERROR(ReachKeptWindow(number));
    } else {
      // This window starts at the page asked for, not at an aligned one, and is clipped at the
      // end: page 100 of 110 reads 10 pages.
      KESTROVA_RETURN_IF_ERROR(
          ReadWindow(number, std::min(window_pages_, page_count_ - number)));
    }
  }
  if (!page) page = std::make_shared<Page>();
  page->number = number;
  page->data =
      window_->bytes.get() + size_t{number - window_first_} * page_size_;
  page->size = page_size_;
  // This reference keeps `data` valid after window_ moves on.
  page->window = window_;
  victim.page = page;
  victim.last_use = clock_;
  return PageRef(std::move(page));
}

}  // namespace kestrova::jet
