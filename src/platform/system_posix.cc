// System on POSIX: what the native build and its tests need.
//
// POSIX has no message boxes and no drives: a box is written to standard
// error, and changing the drive does nothing. "Held open by another
// program" is an exclusive flock() on the file, which is as close as POSIX
// comes to a Windows sharing violation. A file is hidden when its name
// begins with a dot, and read-only when no one has write permission on it
// (checked on the mode bits, so that it holds for root too). A replacement
// removes whatever an earlier run left at its temporary name and creates
// the file anew (O_EXCL, never through a link), and flushes the folder
// after the rename.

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

#include "platform/gathered_writes.h"
#include "platform/system.h"
#include "platform/temporary_name.h"
#include "text/ascii.h"

namespace kestrova {
namespace {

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

// Whether a failure to remove or make a name in a folder is the folder's:
// no write permission on it, or a file system mounted read only.
bool FolderRefusesWrites(int err) { return err == EACCES || err == EROFS; }

// The folder as the user knows it: the current directory by its full
// path, any other as it was given.
std::string ShownFolder(const std::string& folder) {
  if (folder != ".") return folder;
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return folder;
  path.resize(std::strlen(path.c_str()));
  return path;
}

// The replacement is made inside its folder, opened once: the temporary
// file is created, renamed and removed relative to it, and the folder
// itself is flushed after the rename, so that the new name is on disk too.
class PosixReplacementFile final : public ReplacementFile {
 public:
  // Made before the folder is opened and the file created, so that
  // nothing needs memory between their making and their owner: whatever
  // fails after, the owner's end closes both and removes the file.
  PosixReplacementFile(std::string target, std::string name,
                       std::string temporary)
      : target_(std::move(target)),
        name_(std::move(name)),
        temporary_(std::move(temporary)) {}

  ~PosixReplacementFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !committed_) ::unlinkat(folder_fd_, temporary_.c_str(), 0);
    if (folder_fd_ >= 0) ::close(folder_fd_);
  }

  // The folder the file is made in, opened; kept until the end.
  void TakeFolder(int folder_fd) { folder_fd_ = folder_fd; }
  // The file just created at the temporary name, opened for writing.
  void TakeCreated(int fd) {
    fd_ = fd;
    created_ = true;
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
    if (::renameat(folder_fd_, temporary_.c_str(), folder_fd_, name_.c_str()) !=
        0) {
      return FileError(errno, target_);
    }
    committed_ = true;
    // The new book stands under its name from here on; a folder that
    // cannot be flushed leaves that name's durability in doubt, which is
    // reported. File systems that cannot flush a folder say EINVAL.
    if (::fsync(folder_fd_) != 0 && errno != EINVAL) {
      return WriteError(errno, target_);
    }
    return Status::Ok();
  }

 private:
  int folder_fd_ = -1;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
  std::string target_;     // as the caller named it, for errors
  std::string name_;       // its last component, in the folder
  std::string temporary_;  // the temporary file's name, in the folder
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
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                            : target.substr(0, slash);
    std::string name =
        slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      return MakeError(ErrorNumber::kPathFileAccess, target);
    }
    KESTROVA_RETURN_IF_ERROR(ProbeTarget(target));
    std::string temporary = TemporaryNameFor(name);
    const std::string shown_temporary =
        slash == std::string::npos ? temporary : folder + "/" + temporary;
    auto file = std::make_unique<PosixReplacementFile>(target, name, temporary);
    const int folder_fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return FileError(errno, target);
    file->TakeFolder(folder_fd);
    // A temporary file left by an earlier run goes first, whatever its
    // mode, so that the new file is made afresh and takes nothing of it.
    // Anything that unlink() cannot remove (a directory) ends the run
    // here, before anything is written.
    // A folder in which no name can be removed or made is told of as the
    // folder: it is what the user must fix. The temporary name is shown
    // only where what stands there is in the way.
    if (::unlinkat(folder_fd, temporary.c_str(), 0) != 0 && errno != ENOENT) {
      const int err = errno;
      if (FolderRefusesWrites(err))
        return FolderNotWritable(ShownFolder(folder));
      return FileError(err, shown_temporary);
    }
    const int fd =
        ::openat(folder_fd, temporary.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      if (FolderRefusesWrites(err))
        return FolderNotWritable(ShownFolder(folder));
      if (err == EEXIST || err == ELOOP) return FileError(err, shown_temporary);
      return FileError(err, target);
    }
    file->TakeCreated(fd);
    return GatherWrites(std::move(file));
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
