// The file seam on POSIX systems: open(2), fstat(2) and pread(2).

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/jet/page_file.h"

namespace kestrova::jet {
namespace {

// Turns an errno value into the Jet error for the path; a value not listed counts as a disk or
// network error.
Error OpenError(int error_number, const std::string& path) {
  switch (error_number) {
    case ENOENT:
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
  // The object owns the descriptor; a copy would close it a second time.
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  uint64_t size() const override { return size_; }

  // pread may return fewer bytes than asked, so this loops until `length` bytes are in. An
  // interrupted call is retried from the same place. Zero bytes means the end came early, for
  // instance because the file shrank after its size was taken.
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
  // c_str() would end at the NUL, so "a.mdb", NUL, "x" would open a.mdb instead.
  if (path.find('\0') != std::string::npos) {
    return MakeError(ErrorNumber::kInvalidPath, {},
                     "ファイル名に NUL 文字が含まれています。");
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenError(errno, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error_number = errno;
    ::close(fd);
    return OpenError(error_number, path);
  }
  // Opening a directory for reading succeeds, so it is turned away here as an invalid path; EIO
  // sends other non-regular files to OpenError's default case.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return OpenError(S_ISDIR(info.st_mode) ? EISDIR : EIO, path);
  }
  // From here PosixFile closes the descriptor; the size stays as it was at opening.
  return std::unique_ptr<FileSource>(
      std::make_unique<PosixFile>(fd, static_cast<uint64_t>(info.st_size)));
}

}  // namespace kestrova::jet
