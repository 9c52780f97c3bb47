#include "tools/mdbwrite/page_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cassert>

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

}  // namespace

Result<std::unique_ptr<PageFile>> PageFile::Create(const std::string& path,
                                                   int page_size) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FileError(errno, path);
  return std::unique_ptr<PageFile>(new PageFile(fd, path, page_size));
}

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
  const off_t at = static_cast<off_t>(page) * page_size_;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError(errno, path_);
    }
    done += static_cast<size_t>(n);
  }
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
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return FileError(errno, path_);
  return Status::Ok();
}

}  // namespace kestrova::fixture
