// The spill file on POSIX systems: made with mkstemp(3) in $TMPDIR (or
// /tmp) and unlinked at once, so that only this process holds it and it
// goes when it is closed, however the process ends.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/query/spill_file.h"

namespace kestrova::query {
namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') return "/tmp";
  // Trailing slashes go, so "/var/tmp//" becomes "/var/tmp", but a lone "/" stays.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An exhausted quota counts as a full disk; other errors share the general number.
Error WriteError(int error_number, const std::string& folder) {
  if (error_number == ENOSPC || error_number == EDQUOT)
    return MakeError(ErrorNumber::kNotEnoughDiskSpace, folder);
  return MakeError(ErrorNumber::kSystemResourceExceeded, folder);
}

// Owns the descriptor; a copy would close it a second time, hence no copying.
class PosixSpill : public SpillFile {
 public:
  PosixSpill(int fd, std::string folder)
      : fd_(fd), folder_(std::move(folder)) {}
  ~PosixSpill() override { ::close(fd_); }
  PosixSpill(const PosixSpill&) = delete;
  PosixSpill& operator=(const PosixSpill&) = delete;

  Status Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return WriteError(errno, folder_);
      // A zero return sets no errno and makes no progress, so it ends the loop as a full disk.
      if (n == 0) return WriteError(ENOSPC, folder_);
      bytes.remove_prefix(static_cast<size_t>(n));
      // Counted per partial write, so size_ still matches the file if a later piece fails.
      size_ += static_cast<uint64_t>(n);
    }
    return Status::Ok();
  }

  Status ReadAt(uint64_t offset, size_t length, char* out) override {
    // Subtracting avoids the overflow that offset + length could have: with size_ 100, offset 90
    // and length 20, 20 > 10 is refused.
    if (offset > size_ || length > size_ - offset)
      return InternalError(
          "作業用ファイルの書いていない所を読もうとしました。");
    size_t done = 0;
    while (done < length) {
      // pread leaves the file position alone, so Append still writes at the end after a read.
      const ssize_t n = ::pread(fd_, out + done, length - done,
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended early; going on would loop forever.
      if (n <= 0)
        return MakeError(ErrorNumber::kSystemResourceExceeded, folder_);
      done += static_cast<size_t>(n);
    }
    return Status::Ok();
  }

 private:
  int fd_;
  std::string folder_;
  uint64_t size_ = 0;
};

}  // namespace

Result<std::unique_ptr<SpillFile>> OpenSpillFile() {
  const std::string folder = TemporaryFolder();
  std::string path = folder + "/kestrova-XXXXXX";
  int fd;
  do {
    // Writes the chosen name over the X's in path, which unlink then needs. O_CLOEXEC keeps the
    // descriptor from programs started by exec.
    fd = ::mkostemp(path.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return WriteError(errno, folder);
  if (::unlink(path.c_str()) != 0) {
    ::close(fd);
    return MakeError(ErrorNumber::kSystemResourceExceeded, folder);
  }
  // Memory may run out before the descriptor has its owner.
  try {
    return std::unique_ptr<SpillFile>(std::make_unique<PosixSpill>(fd, folder));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace kestrova::query
