// The spill file on Windows: a file of a unique name in GetTempPathW's
// folder, opened with no sharing and FILE_FLAG_DELETE_ON_CLOSE, so that
// nobody else can open it and the system deletes it when its handle
// closes, however the process ends.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "engine/query/spill_file.h"
#include "text/wide.h"

namespace kestrova::query {
namespace {

Error WriteError(DWORD error, const std::string& folder) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return MakeError(ErrorNumber::kNotEnoughDiskSpace, folder);
  return MakeError(ErrorNumber::kSystemResourceExceeded, folder);
}

class WindowsSpill : public SpillFile {
 public:
  WindowsSpill(HANDLE handle, std::string folder)
      : handle_(handle), folder_(std::move(folder)) {}
  ~WindowsSpill() override { CloseHandle(handle_); }
  WindowsSpill(const WindowsSpill&) = delete;
  WindowsSpill& operator=(const WindowsSpill&) = delete;

  Status Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk =
          static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(size_);
      at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &written, &at))
        return WriteError(GetLastError(), folder_);
      if (written == 0) return WriteError(ERROR_DISK_FULL, folder_);
      bytes.remove_prefix(written);
      size_ += written;
    }
    return Status::Ok();
  }

  Status ReadAt(uint64_t offset, size_t length, char* out) override {
    if (offset > size_ || length > size_ - offset)
      return InternalError(
          "作業用ファイルの書いていない所を読もうとしました。");
    size_t done = 0;
    while (done < length) {
      const DWORD chunk =
          static_cast<DWORD>(std::min<size_t>(length - done, DWORD{1} << 30));
      const uint64_t where = offset + done;
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(where);
      at.OffsetHigh = static_cast<DWORD>(where >> 32);
      DWORD read = 0;
      if (!ReadFile(handle_, out + done, chunk, &read, &at) || read == 0)
        return MakeError(ErrorNumber::kSystemResourceExceeded, folder_);
      done += read;
    }
    return Status::Ok();
  }

 private:
  HANDLE handle_;
  std::string folder_;
  uint64_t size_ = 0;
};

}  // namespace

Result<std::unique_ptr<SpillFile>> OpenSpillFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH)
    return MakeError(ErrorNumber::kSystemResourceExceeded, "%TEMP%");
  std::wstring wide_folder(folder, length);
  const std::string named = WideToUtf8(wide_folder);
  wchar_t path[MAX_PATH + 1];
  // GetTempFileNameW makes the file (so the name is ours); it is then
  // opened again to be deleted on close, and the first handle is not kept.
  if (GetTempFileNameW(wide_folder.c_str(), L"kes", 0, path) == 0)
    return WriteError(GetLastError(), named);
  HANDLE handle = CreateFileW(
      path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileW(path);
    return WriteError(error, named);
  }
  // Memory may run out before the handle has its owner; closing it
  // deletes the file.
  try {
    return std::unique_ptr<SpillFile>(
        std::make_unique<WindowsSpill>(handle, named));
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
}

}  // namespace kestrova::query
