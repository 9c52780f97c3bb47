// The Windows call through which a database file is read
// (page_file_windows.cc). Its failures cannot be brought about on purpose
// (Wine does not refuse a read over a range that another process has
// locked, as Windows does), so the tests swap it for a fake that answers
// as they choose; the program never changes it.

#ifndef KESTROVA_ENGINE_JET_WINDOWS_READ_CALLS_H_
#define KESTROVA_ENGINE_JET_WINDOWS_READ_CALLS_H_

#include <windows.h>

namespace kestrova::jet {

struct WindowsReadCalls {
  BOOL(WINAPI* read_file)
  (HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::ReadFile;
};

// The call in use: Windows' own unless a test has put a fake in.
WindowsReadCalls& ActiveWindowsReadCalls();

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_WINDOWS_READ_CALLS_H_
