// System on POSIX: what the native build and its tests need.
//
// POSIX has no message boxes and no drives: a box is written to standard
// error, and changing the drive does nothing. "Held open by another
// program" is an exclusive flock() on the file, which is as close as POSIX
// comes to a Windows sharing violation. A file is hidden when its name
// begins with a dot, and read-only when no one has write permission on it
// (checked on the mode bits, so that it holds for root too).

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/gathered_writes.h"
#include "platform/system/system.h"

namespace kestrova {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

Error FileError(int err, std::string_view name) {
  ErrorNumber number = ErrorNumber::kPathFileAccess;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      number = ErrorNumber::kFileNotFound;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      number = ErrorNumber::kDiskFull;
      break;
    case EWOULDBLOCK:
    case ETXTBSY:
      number = ErrorNumber::kPermissionDenied;
      break;
    case EIO:
      number = ErrorNumber::kDeviceIo;
      break;
    default:  // EACCES, EPERM, EROFS, EISDIR, ENAMETOOLONG, ...
      number = ErrorNumber::kPathFileAccess;
      break;
  }
  return MakeError(number, name);
}

// A write that fails with nothing more specific is a device error.
Error WriteError(int err, std::string_view name) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
    return MakeError(ErrorNumber::kDiskFull, name);
  }
  return MakeError(ErrorNumber::kDeviceIo, name);
}

// 3000 for a platform call that failed where the run needs its answer:
// what could not be done, and the error code the system gave.
Error PlatformFault(std::string_view what, int err) {
  return MakeError(
      ErrorNumber::kInternalFault, {},
      std::string(what) + " (エラー番号 " + std::to_string(err) + ")。");
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class PosixReplacementFile final : public ReplacementFile {
 public:
  PosixReplacementFile(int fd, std::string target, std::string temporary)
      : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}

  ~PosixReplacementFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
  }

  Status Append(std::string_view bytes) override {
    if (fd_ < 0) return MakeError(ErrorNumber::kDeviceIo, target_);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return WriteError(errno, target_);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Status::Ok();
  }

  Status Commit() override {
    if (fd_ < 0) return MakeError(ErrorNumber::kDeviceIo, target_);
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      return WriteError(err, target_);
    }
    if (::close(fd) != 0) return WriteError(errno, target_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return FileError(errno, target_);
    }
    committed_ = true;
    return Status::Ok();
  }

 private:
  int fd_;
  bool committed_ = false;
  std::string target_;
  std::string temporary_;
};

class PosixSystem final : public System {
 public:
  explicit PosixSystem(std::string_view program_name)
      : program_name_(program_name) {}

  ~PosixSystem() override {
    if (instance_fd_ >= 0) ::close(instance_fd_);
  }

  void ShowMessageBox(std::string_view text, std::string_view title,
                      int icon_flag) override {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()),
                 title.data(), static_cast<int>(text.size()), text.data());
  }

  // The name is claimed with an exclusive lock on a file in the runtime
  // directory; the lock goes when the process ends, however it ends.
  Result<bool> PreviousInstanceRunning() override {
    if (instance_fd_ >= 0) return false;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    path += "/" + program_name_ + "-" + std::to_string(::getuid()) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Nowhere to claim the name: the run cannot know it is alone.
    if (fd < 0) return PlatformFault("二重起動を確認できません", errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return true;
      return PlatformFault("二重起動を確認できません", err);
    }
    instance_fd_ = fd;
    return false;
  }

  Result<std::string> ExecutablePath() override {
    std::string path(256, '\0');
    for (;;) {
      const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
      if (n < 0) {
        return PlatformFault("このプログラムのパスを取得できません", errno);
      }
      if (static_cast<size_t>(n) < path.size()) {
        path.resize(static_cast<size_t>(n));
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  Status ChangeDrive(std::string_view folder) override { return Status::Ok(); }

  Status ChangeDirectory(std::string_view folder) override {
    const std::string path(folder);
    if (::chdir(path.c_str()) != 0) return FileError(errno, path);
    return Status::Ok();
  }

  bool OrdinaryFilePresent(std::string_view bare_name) override {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return false;
    bool present = false;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name.starts_with('.') || !EqualIgnoringAsciiCase(name, bare_name)) {
        continue;
      }
      struct stat st;
      if (::stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode)) {
        present = true;
        break;
      }
    }
    ::closedir(dir);
    return present;
  }

  Result<std::unique_ptr<ReplacementFile>> CreateReplacement(
      std::string_view bare_name) override {
    std::string target(bare_name);
    KESTROVA_RETURN_IF_ERROR(ProbeTarget(target));
    std::string temporary = target + std::string(kTemporarySuffix);
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return FileError(errno, target);
    return GatherWrites(std::make_unique<PosixReplacementFile>(
        fd, std::move(target), std::move(temporary)));
  }

  [[noreturn]] void EndProcess(int exit_status) override {
    std::fflush(nullptr);
    std::_Exit(exit_status);
  }

 private:
  // Would renaming onto `target` be refused? Looks at the file without
  // changing it.
  static Status ProbeTarget(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return Status::Ok();
      return FileError(errno, target);
    }
    if (!S_ISREG(st.st_mode)) {
      return MakeError(ErrorNumber::kPathFileAccess, target);
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return MakeError(ErrorNumber::kPathFileAccess, target);
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError(errno, target);
    const bool held =
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also drops our own probing lock
    if (held) return MakeError(ErrorNumber::kPermissionDenied, target);
    return Status::Ok();
  }

  std::string program_name_;
  int instance_fd_ = -1;
};

}  // namespace

std::unique_ptr<System> NewPlatformSystem(std::string_view program_name) {
  return std::make_unique<PosixSystem>(program_name);
}

}  // namespace kestrova
