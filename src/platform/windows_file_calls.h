// The Windows calls through which the replacement file writes, flushes and
// moves the book, and through which the program finds its own path
// (system_windows.cc). Their failures cannot be brought about on purpose
// (a disk that fails to write, a move refused after the checks passed, a
// module name Windows cannot give), so the tests swap one of them for a
// fake that answers as they choose; the program never changes them.
//
// A write takes a DWORD count of bytes, so a longer text is written in
// parts of at most max_write bytes; the tests lower it to see the parts
// without a text of 4 GiB.

#ifndef KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_
#define KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_

#include <windows.h>

#include <cstddef>

namespace kestrova {

struct WindowsFileCalls {
  BOOL(WINAPI* write_file)
  (HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::WriteFile;
  BOOL(WINAPI* flush_file_buffers)(HANDLE) = ::FlushFileBuffers;
  BOOL(WINAPI* move_file_ex)(LPCWSTR, LPCWSTR, DWORD) = ::MoveFileExW;
  DWORD(WINAPI* get_module_file_name)
  (HMODULE, LPWSTR, DWORD) = ::GetModuleFileNameW;
  size_t max_write = size_t{1} << 30;  // the most bytes one write is given
};

// The calls in use: Windows' own unless a test has put a fake in.
WindowsFileCalls& ActiveWindowsFileCalls();

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_WINDOWS_FILE_CALLS_H_
