// PageFile: the pages of an open Jet file, read by number through a small
// cache.
//
// The file itself is reached through FileSource, the one seam to the
// operating system: page_file_posix.cc and page_file_windows.cc open a
// file for shared reading (another program may hold it open, even for
// writing, as Access does) and turn the system's errors into Jet's
// numbers; tests and the fuzz target pass a file image held in memory.
//
// The file is read a window of kWindowBytes at a time, whatever the page
// size (a scan reads the pages in order, and on a share each read is a
// round trip), and a page read is a view into its window, held by a
// shared pointer: a caller may keep the pages it works on while the cache
// and the windows move on, and a window whose pages nobody holds any more
// takes the next window read. Pages after page 0 of an encoded database
// are unmasked as their window is read (RC4, keyed by the database key
// XOR the page number, as four little-endian bytes).
//
// A file of at most kReadCacheBytes is kept whole: each window, aligned
// to a multiple of kWindowBytes, is read once and kept, so that every pass
// of a run after the first reads memory. Those passes then cannot see a
// change that another program makes meanwhile, and the first pass may
// itself have read two states of the file; ConfirmCachedState() reads
// the kept windows again, straight from the file, and compares: equal
// bytes at both reads of every window mean the kept bytes were the
// file's bytes there at one moment (any moment between the end of the
// first reads and the start of the second).

#ifndef KESTROVA_ENGINE_JET_PAGE_FILE_H_
#define KESTROVA_ENGINE_JET_PAGE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/byte_view.h"
#include "engine/jet/read_failure.h"

namespace kestrova::jet {

class FileSource {
 public:
  virtual ~FileSource() = default;
  // The size when the file was opened.
  virtual uint64_t size() const = 0;
  // The size the system gives now: another program may have written the
  // file since it was opened.
  virtual Result<uint64_t> SizeNow() { return size(); }
  // Whether another program may write the file while it is read: true
  // for a file opened from disk, false for an image held in memory. A
  // file that may change is looked at again before it is called damaged
  // (second_look.h).
  virtual bool MayChange() const { return false; }
  // Reads exactly `length` bytes at `offset` into `out`; 3043 when the
  // system fails or the file ends early.
  virtual Status ReadAt(uint64_t offset, size_t length, uint8_t* out) = 0;
};

// Opens the file at `path` (UTF-8) for shared reading. Fails with 3024
// (no such file), 3044 (bad path, a folder, or a device name), 3045 (held
// exclusively by another program), 3051 (access denied), 3043 (any other
// failure).
Result<std::unique_ptr<FileSource>> OpenSharedFile(const std::string& path);

// Whether the file name at the end of `path` is one Windows keeps for a
// device in every folder: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (and
// COM and LPT with a superscript 1, 2 or 3), in any letter case, with or
// without an extension or spaces before it. Such a name is refused (3044)
// on every system, before anything is opened: on Windows it would open
// the device, not a file.
bool IsDeviceName(std::string_view path);

// 3044 when `path` holds a NUL character (no system can open it) or when
// its file name is a device name (naming `path`), else success; both
// systems' OpenSharedFile start with it.
Status RefuseUnopenablePath(const std::string& path);

// A file image held in memory.
std::unique_ptr<FileSource> MemoryFile(std::string bytes);

// Bytes read from the file: the pages of one read.
struct PageWindow {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
};

struct Page {
  uint32_t number = 0;
  const uint8_t* data = nullptr;  // page_size() bytes inside `window`
  size_t size = 0;
  std::shared_ptr<const PageWindow> window;
  ByteView view() const { return ByteView(data, size); }
};
using PageRef = std::shared_ptr<const Page>;

class PageFile {
 public:
  static constexpr size_t kWindowBytes = size_t{256} << 10;
  static constexpr uint64_t kReadCacheBytes = uint64_t{16} << 20;

  // `encoding_key` 0: the pages are stored as they are. A file of at most
  // `read_cache_bytes` is kept whole (above).
  PageFile(std::unique_ptr<FileSource> file, size_t page_size,
           uint32_t encoding_key, uint64_t read_cache_bytes = kReadCacheBytes);

  size_t page_size() const { return page_size_; }
  // Whole pages in the file (a partial page at the end is not counted).
  uint32_t page_count() const { return page_count_; }

  // Page `number`; past the end of the file, PastTheEnd().
  Result<PageRef> Read(uint32_t number);

  // Takes `bytes`, read from offset 0 of the file (the reader reads the
  // first window before it knows the page size, to find it in the
  // header), as the window of the pages it holds whole, so that they are
  // not read again. At most kWindowBytes; the first call only.
  void AdoptFirstWindow(std::vector<uint8_t> bytes);

  // When the file is kept whole (above) and windows were read since the
  // last confirmation: reads every kept window again from the file and
  // compares it with the kept bytes. 3197 when any differs or the file is
  // now of another size, the error of a read that fails, else success.
  // A file that is not kept whole was read from the file by each query,
  // whose stamps compare what they saw: success.
  Status ConfirmCachedState();
  // Whether the file is kept whole in memory.
  bool kept_whole() const { return kept_whole_; }

  // What a structure that leads past the end of the file seen at open
  // means: 3197 when the file is now of another size (another program
  // wrote it while it was read), else 3049 with `reason`.
  Error PastTheEnd(std::string_view reason);
  // Whether the file is now of another size than at open.
  bool ChangedSinceOpen();
  // `error` as it is, or, for a damaged file (3049) that is now of another
  // size than at open, a file that changed while it was read (3197): what
  // looked damaged was a mix of two states of it.
  Error ChangeOrDamage(const Error& error);

  // Who a read failure (3043, 57) names: the database's path, or the
  // linked table and the stored and resolved paths of its file (error.h,
  // MakeReadError). Nothing named: the failure names nothing.
  void NameReadFailures(ReadFailureNames names) { names_ = std::move(names); }

 private:
  static constexpr size_t kCacheSize = 16;

  struct Slot {
    std::shared_ptr<Page> page;
    uint64_t last_use = 0;
  };

  // Reads pages `first` .. `first + count` into a window nobody holds.
  Status ReadWindow(uint32_t first, uint32_t count);
  // Reads `size` bytes at page `first` into `out`, as ReadWindow reads.
  Status ReadBytes(uint32_t first, size_t size, uint8_t* out);
  // Unmasks `count` pages from `first` on, at `bytes`.
  void Unmask(uint32_t first, uint32_t count, uint8_t* bytes) const;
  // Makes window_ the kept window of page `number`, reading it if it was
  // not read yet.
  Status ReachKeptWindow(uint32_t number);

  std::unique_ptr<FileSource> file_;
  ReadFailureNames names_;
  size_t page_size_;
  uint32_t page_count_;
  uint32_t encoding_key_;
  std::vector<Slot> cache_;
  uint64_t clock_ = 0;
  // The windows read so far that may still be held; window_ is the last,
  // pages window_first_ .. + window_count_.
  std::vector<std::shared_ptr<PageWindow>> windows_;
  std::shared_ptr<PageWindow> window_;
  uint32_t window_first_ = 0;
  uint32_t window_count_ = 0;
  // The pages in a window's kWindowBytes.
  uint32_t window_pages_;
  // The file kept whole: by window (page / window_pages_), each window
  // once read, and whether any was read since the last confirmation.
  bool kept_whole_;
  std::vector<std::shared_ptr<PageWindow>> kept_;
  bool read_since_confirmed_ = false;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_PAGE_FILE_H_
