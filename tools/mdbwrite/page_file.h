// The output file, written page by page.
//
// Page numbers are handed out in order; a page may be written any time
// after it is allocated (a table's definition, for example, is written
// last, once its row count and usage maps are known), and Close() checks
// that every allocated page was written, so the file has no holes.

#ifndef KESTROVA_TOOLS_MDBWRITE_PAGE_FILE_H_
#define KESTROVA_TOOLS_MDBWRITE_PAGE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace kestrova::fixture {

class PageFile {
 public:
  // Creates (or truncates) the file at `path`, which may hold at most
  // `max_pages` pages.
  static Result<std::unique_ptr<PageFile>> Create(const std::string& path,
                                                  int page_size,
                                                  uint32_t max_pages);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  int page_size() const { return page_size_; }
  uint32_t page_count() const { return static_cast<uint32_t>(written_.size()); }

  uint32_t Allocate();
  // Writes a whole page (exactly page_size bytes) at its place; fails for
  // a page past the file's limit (every allocated page is written, so a
  // file that outgrows its limit fails at its first page past it).
  Status Write(uint32_t page, const std::string& bytes);
  // Fails if an allocated page was never written; closes the file.
  Status Close();

 private:
  PageFile(int fd, std::string path, int page_size, uint32_t max_pages)
      : fd_(fd),
        path_(std::move(path)),
        page_size_(page_size),
        max_pages_(max_pages) {}

  int fd_;
  std::string path_;
  int page_size_;
  uint32_t max_pages_;
  std::vector<bool> written_;
};

}  // namespace kestrova::fixture

#endif  // KESTROVA_TOOLS_MDBWRITE_PAGE_FILE_H_
