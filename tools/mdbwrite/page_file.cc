/*
 * Keeps an output file whose pages are numbered in memory and then written in any order, each at
 * its number times the page size. Create opens the file, Allocate hands out numbers, Write stores
 * whole pages and marks them in written_, and Close refuses to finish while a mark is missing.
 * OpenForWriting and WriteAt hide the platform's system calls, and FileError turns errno into the
 * writer's errors.
 */
#include "tools/mdbwrite/page_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <cassert>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include "text/utf8.h"
#else
#include <unistd.h>
#endif

namespace kestrova::fixture {
namespace {

Error FileError(int err, const std::string& path) {
  const std::string detail = path + ": " + strerror(err);
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return MakeError(ErrorNumber::kPathFileAccess, detail);
    case EACCES:
    case EPERM:
    case EROFS:
      return MakeError(ErrorNumber::kPermissionDenied, detail);
    case ENOSPC:
      return MakeError(ErrorNumber::kDiskFull, detail);
    default:
      return MakeError(ErrorNumber::kDeviceIo, detail);
  }
}

#ifdef _WIN32
// The Windows tests write their fixtures with the same writer: the path is
// UTF-8, the C runtime's wide functions take it as UTF-16.
int OpenForWriting(const std::string& path) {
  const std::u16string wide = Utf8ToUtf16(path);
  int fd = -1;
  // fd is -1 when the open fails, which is what Create tests. Without _O_BINARY the runtime would
  // expand each LF byte to CR LF and shift everything behind it.
  _wsopen_s(&fd, reinterpret_cast<const wchar_t*>(wide.c_str()),
            _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
            _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return fd;
}

long long WriteAt(int fd, const char* data, size_t size, long long at) {
  if (_lseeki64(fd, at, SEEK_SET) < 0) return -1;
  return _write(fd, data, static_cast<unsigned>(size));
}
#else
int OpenForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long long WriteAt(int fd, const char* data, size_t size, long long at) {
  return pwrite(fd, data, size, static_cast<off_t>(at));
}
#endif

}  // namespace

Result<std::unique_ptr<PageFile>> PageFile::Create(const std::string& path,
                                                   int page_size,
                                                   uint32_t max_pages) {
  const int fd = OpenForWriting(path);
  if (fd < 0) return FileError(errno, path);
  return std::unique_ptr<PageFile>(
      new PageFile(fd, path, page_size, max_pages));
}

// Covers a file given up before Close, or one that Close left open at its page check.
PageFile::~PageFile() {
  if (fd_ >= 0) close(fd_);
}

uint32_t PageFile::Allocate() {
  written_.push_back(false);
  return static_cast<uint32_t>(written_.size() - 1);
}

Status PageFile::Write(uint32_t page, const std::string& bytes) {
  assert(page < written_.size());
  assert(bytes.size() == static_cast<size_t>(page_size_));
  if (page >= max_pages_) {
    return MakeError(
        ErrorNumber::kInternalFault,
        "the database outgrows its limit of " +
            std::to_string(static_cast<long long>(max_pages_) * page_size_) +
            " bytes (" + std::to_string(max_pages_) + " pages of " +
            std::to_string(page_size_) + ")");
  }
  // Widened before multiplying: page 1048576 of 4096 bytes starts at 4294967296, which 32 bits
  // would wrap to 0.
  const long long at = static_cast<long long>(page) * page_size_;
  size_t done = 0;
  // A write may take fewer bytes than asked: if 1000 of 4096 go out, the next call sends the other
  // 3096 from at + 1000.
  while (done < bytes.size()) {
    const long long n = WriteAt(fd_, bytes.data() + done, bytes.size() - done,
                                at + static_cast<long long>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError(errno, path_);
    }
    done += static_cast<size_t>(n);
  }
  // Set only after the last byte, so a page whose write failed still counts as missing in Close.
  written_[page] = true;
  return Status::Ok();
}

Status PageFile::Close() {
  for (size_t i = 0; i < written_.size(); ++i) {
    if (!written_[i]) {
      return MakeError(ErrorNumber::kInternalFault,
                       "page " + std::to_string(i) + " was never written");
    }
  }
  // Cleared before close, so the destructor doesn't close the descriptor again, even when close
  // reports an error.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return FileError(errno, path_);
  return Status::Ok();
}

}  // namespace kestrova::fixture
