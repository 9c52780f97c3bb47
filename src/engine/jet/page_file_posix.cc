// The file seam on POSIX systems: open(2), fstat(2) and pread(2).

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/jet/page_file.h"

namespace kestrova::jet {
namespace {

// Whether the folder that would hold `path` is there, so that a missing
// folder is told from a missing file, as Windows tells them.
bool FolderExists(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return true;
  const std::string folder = cut == 0 ? "/" : path.substr(0, cut);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Error OpenError(int error_number, const std::string& path) {
  switch (error_number) {
    case ENOENT:
      if (!FolderExists(path))
        return MakeError(ErrorNumber::kInvalidPath, path);
      return MakeError(ErrorNumber::kDatabaseFileNotFound, path);
    case EACCES:
    case EPERM:
      return MakeError(ErrorNumber::kExclusiveOrNoPermission, path);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
      return MakeError(ErrorNumber::kInvalidPath, path);
    case ETXTBSY:
    case EBUSY:
      return MakeError(ErrorNumber::kFileInUse, path);
    default:
      return MakeError(ErrorNumber::kDiskOrNetwork, path);
  }
}

class PosixFile : public FileSource {
 public:
  PosixFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  uint64_t size() const override { return size_; }
  bool MayChange() const override { return true; }

  Result<uint64_t> SizeNow() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return MakeError(ErrorNumber::kDiskOrNetwork);
    return static_cast<uint64_t>(info.st_size);
  }

  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, out + done, length - done,
                          static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return MakeError(ErrorNumber::kDiskOrNetwork);
      if (n == 0)
        return MakeError(ErrorNumber::kDiskOrNetwork, {},
                         "ファイルが途中で終わっています。");
      done += static_cast<size_t>(n);
    }
    return Status::Ok();
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<FileSource>> OpenSharedFile(const std::string& path) {
  KESTROVA_RETURN_IF_ERROR(RefuseUnopenablePath(path));
  // Only a regular file can hold a database. Anything else is refused
  // before it is opened, since opening a FIFO blocks until a writer comes
  // and opening a device may act on it; O_NONBLOCK and the fstat() below
  // cover a file swapped in between.
  struct stat named;
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return MakeError(ErrorNumber::kInvalidPath, path);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenError(errno, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    return OpenError(error_number, path);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return MakeError(ErrorNumber::kInvalidPath, path);
  }
  // Memory may run out before the descriptor has its owner.
  try {
    return std::unique_ptr<FileSource>(
        std::make_unique<PosixFile>(fd, static_cast<uint64_t>(info.st_size)));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace kestrova::jet
