// The Windows calls through which the replacement file writes, flushes and
// moves the book (system_windows.cc). Most of their failures cannot be
// brought about on purpose (a disk that fails to write, a move refused
// after the checks passed), so the tests swap one of them for a fake that
// fails with a chosen error code; the program never changes them.

#ifndef KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_
#define KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_

#include <windows.h>

namespace kestrova {

struct WindowsFileCalls {
  BOOL(WINAPI* write_file)
  (HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::WriteFile;
  BOOL(WINAPI* flush_file_buffers)(HANDLE) = ::FlushFileBuffers;
  BOOL(WINAPI* move_file_ex)(LPCWSTR, LPCWSTR, DWORD) = ::MoveFileExW;
};

// The calls in use: Windows' own unless a test has put a fake in.
WindowsFileCalls& ActiveWindowsFileCalls();

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_
