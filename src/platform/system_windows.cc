// System on Windows, with the wide (UTF-16) Win32 functions.
//
// Previous instance: a named mutex "Local\<program name>" in the user's
// session, created by the first call and never closed, so that the name is
// held until the process ends.
//
// Ordinary file present: GetFileAttributesW, which matches names as the
// file system does (without regard to case) and takes no wildcards.
//
// Replacement: the new file is written as "<target>.tmp" beside the target
// and moved onto it with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH), which on one volume swaps the name in one step.
// A file left at "<target>.tmp" by an earlier run is stripped of its
// read-only, hidden and system attributes and deleted before the new one
// is created (CREATE_NEW), so that the new book never inherits them. A
// folder that refuses the file (access denied, a write-protected drive) is
// reported as the folder, the current directory by its full path.

#include <windows.h>

#include <string>

#include "platform/gathered_writes.h"
#include "platform/system.h"
#include "platform/temporary_name.h"
#include "platform/windows_file_calls.h"
#include "text/wide.h"

namespace kestrova {
namespace {

// The file-error number for a Win32 error code. `otherwise` is the number
// for a code with no better match: 75 when opening, 57 when writing.
Error FileError(DWORD code, std::string_view name, ErrorNumber otherwise) {
  ErrorNumber number = otherwise;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      number = ErrorNumber::kFileNotFound;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_ACCESS_DENIED:
      number = ErrorNumber::kPathFileAccess;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      number = ErrorNumber::kPermissionDenied;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      number = ErrorNumber::kDiskFull;
      break;
    default:
      break;
  }
  return MakeError(number, name);
}

// 3000 for a platform call that failed where the run needs its answer:
// what could not be done, and the Windows error code.
Error PlatformFault(std::string_view what, DWORD code) {
  return MakeError(
      ErrorNumber::kInternalFault, {},
      std::string(what) + " (Windows のエラー " + std::to_string(code) + ")。");
}

// Whether a failure to make or delete a file is its folder's: access to
// the folder denied, or a drive that cannot be written.
bool FolderRefusesWrites(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

// The folder of `target` as the user knows it (`separator` is where its
// name begins, less one, or npos): the current directory by its full path
// for a bare name.
std::string FolderOf(const std::string& target, size_t separator) {
  if (separator == std::string::npos) {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
      const DWORD n =
          GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
      if (n == 0) return ".";
      if (n < path.size()) {
        path.resize(n);
        return WideToUtf8(path);
      }
      path.resize(n);
    }
  }
  if (target[separator] == ':') return target.substr(0, separator + 1);
  if (separator == 0) return target.substr(0, 1);
  return target.substr(0, separator);
}

class WindowsReplacementFile final : public ReplacementFile {
 public:
  // Made before the file is created, so that nothing needs memory
  // between its making and its owner: whatever fails after, the owner's
  // end closes and removes it.
  WindowsReplacementFile(std::string target, std::wstring target_w,
                         std::wstring temporary_w)
      : target_(std::move(target)),
        target_w_(std::move(target_w)),
        temporary_w_(std::move(temporary_w)) {}

  ~WindowsReplacementFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (created_ && !committed_) DeleteFileW(temporary_w_.c_str());
  }

  // The file just created at the temporary name, opened for writing.
  void TakeCreated(HANDLE file) {
    file_ = file;
    created_ = true;
  }

  Status Append(std::string_view bytes) override {
    if (file_ == INVALID_HANDLE_VALUE) {
      return MakeError(ErrorNumber::kDeviceIo, target_);
    }
    const WindowsFileCalls& calls = ActiveWindowsFileCalls();
    while (!bytes.empty()) {
      const DWORD part = static_cast<DWORD>(
          bytes.size() < calls.max_write ? bytes.size() : calls.max_write);
      DWORD written = 0;
      if (!calls.write_file(file_, bytes.data(), part, &written, nullptr)) {
        return FileError(GetLastError(), target_, ErrorNumber::kDeviceIo);
      }
      // A write that succeeds without taking a byte would be asked again
      // for ever.
      if (written == 0) return MakeError(ErrorNumber::kDeviceIo, target_);
      bytes.remove_prefix(written);
    }
    return Status::Ok();
  }

  Status Commit() override {
    if (file_ == INVALID_HANDLE_VALUE) {
      return MakeError(ErrorNumber::kDeviceIo, target_);
    }
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!ActiveWindowsFileCalls().flush_file_buffers(file)) {
      const DWORD code = GetLastError();
      CloseHandle(file);
      return FileError(code, target_, ErrorNumber::kDeviceIo);
    }
    if (!CloseHandle(file)) {
      return FileError(GetLastError(), target_, ErrorNumber::kDeviceIo);
    }
    if (!ActiveWindowsFileCalls().move_file_ex(
            temporary_w_.c_str(), target_w_.c_str(),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return FileError(GetLastError(), target_, ErrorNumber::kPathFileAccess);
    }
    committed_ = true;
    return Status::Ok();
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool created_ = false;
  bool committed_ = false;
  std::string target_;
  std::wstring target_w_;
  std::wstring temporary_w_;
};

class WindowsSystem final : public System {
 public:
  explicit WindowsSystem(std::string_view program_name)
      : program_name_(program_name) {}

  // The instance mutex is deliberately not closed here: it must stay
  // claimed until the process has ended.

  void ShowMessageBox(std::string_view text, std::string_view title,
                      int icon_flag) override {
    MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(),
                MB_OK | static_cast<UINT>(icon_flag));
  }

  Result<bool> PreviousInstanceRunning() override {
    if (instance_mutex_ != nullptr) return false;
    const std::wstring name = L"Local\\" + Utf8ToWide(program_name_);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD code = GetLastError();
    if (mutex == nullptr) {
      // A mutex of that name that we may not open belongs to another
      // instance running under other rights. Any other failure (the name
      // taken by an object of another kind, no resources) leaves the
      // question open, and the run must not go on as if it were alone.
      if (code == ERROR_ACCESS_DENIED) return true;
      return PlatformFault("二重起動を確認できません", code);
    }
    if (code == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return true;
    }
    instance_mutex_ = mutex;
    return false;
  }

  Result<std::string> ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ActiveWindowsFileCalls().get_module_file_name(
          nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) {
        return PlatformFault("このプログラムのパスを取得できません",
                             GetLastError());
      }
      if (n < path.size()) {
        path.resize(n);
        return WideToUtf8(path);
      }
      path.resize(path.size() * 2);
    }
  }

  // The current directory of a drive is kept by Windows per drive;
  // setting the current directory to "X:" alone makes X the current drive
  // and returns to the directory last used on it.
  Status ChangeDrive(std::string_view folder) override {
    if (folder.size() < 2 || folder[1] != ':') return Status::Ok();
    const std::wstring drive = Utf8ToWide(folder.substr(0, 2));
    if (!SetCurrentDirectoryW(drive.c_str())) {
      return FileError(GetLastError(), folder.substr(0, 2),
                       ErrorNumber::kPathFileAccess);
    }
    return Status::Ok();
  }

  Status ChangeDirectory(std::string_view folder) override {
    if (!SetCurrentDirectoryW(Utf8ToWide(folder).c_str())) {
      return FileError(GetLastError(), folder, ErrorNumber::kPathFileAccess);
    }
    return Status::Ok();
  }

  bool OrdinaryFilePresent(std::string_view bare_name) override {
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(bare_name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                          FILE_ATTRIBUTE_SYSTEM)) == 0;
  }

  Result<std::unique_ptr<ReplacementFile>> CreateReplacement(
      std::string_view bare_name) override {
    std::string target(bare_name);
    std::wstring target_w = Utf8ToWide(target);
    const size_t separator = target.find_last_of("\\/:");
    const std::string folder = FolderOf(target, separator);
    KESTROVA_RETURN_IF_ERROR(ProbeTarget(target, target_w, folder));
    const size_t name_at = separator == std::string::npos ? 0 : separator + 1;
    const std::string temporary =
        target.substr(0, name_at) + TemporaryNameFor(target.substr(name_at));
    std::wstring temporary_w = Utf8ToWide(temporary);
    KESTROVA_RETURN_IF_ERROR(RemoveLeftover(temporary, temporary_w, folder));
    auto replacement =
        std::make_unique<WindowsReplacementFile>(target, target_w, temporary_w);
    const HANDLE file =
        CreateFileW(temporary_w.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (FolderRefusesWrites(code)) return FolderNotWritable(folder);
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
        return FileError(code, temporary, ErrorNumber::kPathFileAccess);
      }
      return FileError(code, target, ErrorNumber::kPathFileAccess);
    }
    replacement->TakeCreated(file);
    return GatherWrites(std::move(replacement));
  }

  [[noreturn]] void EndProcess(int exit_status) override {
    ExitProcess(static_cast<UINT>(exit_status));
  }

 private:
  // Would moving a file onto `target` be refused? The target is opened
  // for writing and deletion, sharing everything, and closed again: this
  // fails exactly when another program holds it open without letting
  // others write or delete it, and changes nothing.
  static Status ProbeTarget(const std::string& target,
                            const std::wstring& target_w,
                            const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(target_w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Status::Ok();
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
        0) {
      return MakeError(ErrorNumber::kPathFileAccess, target);
    }
    const HANDLE probe =
        CreateFileW(target_w.c_str(), GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return Status::Ok();
      // A drive that cannot be written refuses the book and any file
      // beside it alike: the folder is what to fix.
      if (code == ERROR_WRITE_PROTECT) return FolderNotWritable(folder);
      return FileError(code, target, ErrorNumber::kPathFileAccess);
    }
    CloseHandle(probe);
    return Status::Ok();
  }

  // Deletes what an earlier run left at the temporary name, whatever its
  // attributes. A directory there, or a file held open, is an error that
  // names it; a folder in which nothing can be deleted names the folder.
  static Status RemoveLeftover(const std::string& temporary,
                               const std::wstring& temporary_w,
                               const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(temporary_w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        return Status::Ok();  // a missing folder fails the create instead
      }
      if (FolderRefusesWrites(code)) return FolderNotWritable(folder);
      return FileError(code, temporary, ErrorNumber::kPathFileAccess);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return MakeError(ErrorNumber::kPathFileAccess, temporary);
    }
    constexpr DWORD kInTheWay =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((attributes & kInTheWay) != 0 &&
        !SetFileAttributesW(temporary_w.c_str(), FILE_ATTRIBUTE_NORMAL)) {
      const DWORD code = GetLastError();
      if (FolderRefusesWrites(code)) return FolderNotWritable(folder);
      return FileError(code, temporary, ErrorNumber::kPathFileAccess);
    }
    if (!DeleteFileW(temporary_w.c_str())) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return Status::Ok();
      if (FolderRefusesWrites(code)) return FolderNotWritable(folder);
      return FileError(code, temporary, ErrorNumber::kPathFileAccess);
    }
    return Status::Ok();
  }

  std::string program_name_;
  HANDLE instance_mutex_ = nullptr;
};

}  // namespace

WindowsFileCalls& ActiveWindowsFileCalls() {
  static WindowsFileCalls calls;
  return calls;
}

std::unique_ptr<System> NewPlatformSystem(std::string_view program_name) {
  return std::make_unique<WindowsSystem>(program_name);
}

}  // namespace kestrova
