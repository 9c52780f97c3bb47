// The file seam on Windows: CreateFileW with sharing for readers and
// writers (Access keeps its files open for writing), and ReadFile at an
// offset. A read that Windows refuses because another process holds a
// byte-range lock over it (Jet locks the pages it writes) meets a writer
// at work: the file is changing, and the run is made again after a pause
// (3197), as for any change seen while it was read.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "engine/jet/page_file.h"
#include "engine/jet/windows_read_calls.h"
#include "text/wide.h"

namespace kestrova::jet {

WindowsReadCalls& ActiveWindowsReadCalls() {
  static WindowsReadCalls calls;
  return calls;
}

namespace {

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Error OpenError(DWORD error, const std::wstring& wide_path,
                const std::string& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return MakeError(ErrorNumber::kDatabaseFileNotFound, path);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return MakeError(ErrorNumber::kInvalidPath, path);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return MakeError(ErrorNumber::kFileInUse, path);
    case ERROR_ACCESS_DENIED:
      // Opening a folder as a file is refused as access denied.
      if (IsFolder(wide_path))
        return MakeError(ErrorNumber::kInvalidPath, path);
      return MakeError(ErrorNumber::kExclusiveOrNoPermission, path);
    default:
      return MakeError(ErrorNumber::kDiskOrNetwork, path);
  }
}

class WindowsFile : public FileSource {
 public:
  WindowsFile(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  uint64_t size() const override { return size_; }
  bool MayChange() const override { return true; }

  Result<uint64_t> SizeNow() override {
    LARGE_INTEGER now;
    if (!GetFileSizeEx(handle_, &now))
      return MakeError(ErrorNumber::kDiskOrNetwork);
    return static_cast<uint64_t>(now.QuadPart);
  }

  Status ReadAt(uint64_t offset, size_t length, uint8_t* out) override {
    size_t done = 0;
    while (done < length) {
      OVERLAPPED at = {};
      const uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const DWORD want =
          static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
      DWORD got = 0;
      if (!ActiveWindowsReadCalls().read_file(handle_, out + done, want, &got,
                                              &at)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION) {
          return MakeError(ErrorNumber::kDataChanged, {},
                           "ほかのプログラムがデータベース ファイルの一部を"
                           "ロックして書き込んでいます。");
        }
        return MakeError(ErrorNumber::kDiskOrNetwork);
      }
      if (got == 0)
        return MakeError(ErrorNumber::kDiskOrNetwork, {},
                         "ファイルが途中で終わっています。");
      done += got;
    }
    return Status::Ok();
  }

 private:
  HANDLE handle_;
  uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<FileSource>> OpenSharedFile(const std::string& path) {
  KESTROVA_RETURN_IF_ERROR(RefuseUnopenablePath(path));
  const std::wstring wide = Utf8ToWide(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return OpenError(GetLastError(), wide, path);
  if (GetFileType(handle) !=
      FILE_TYPE_DISK) {  // a device or a pipe, not a file
    CloseHandle(handle);
    return MakeError(ErrorNumber::kInvalidPath, path);
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return OpenError(error, wide, path);
  }
  // Memory may run out before the handle has its owner.
  try {
    return std::unique_ptr<FileSource>(std::make_unique<WindowsFile>(
        handle, static_cast<uint64_t>(size.QuadPart)));
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
}

}  // namespace kestrova::jet
