// The Windows calls through which code page texts are converted as whole
// texts (codepage_windows.cc). Windows refuses a conversion only in cases
// that cannot be brought about on purpose (Wine converts whatever it is
// given), so the tests swap one of them for a fake that fails with a
// chosen error code; the program never changes them.

#ifndef KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_
#define KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_

#include <windows.h>

namespace kestrova {

struct WindowsCodePageCalls {
  int(WINAPI* multi_byte_to_wide_char)(UINT, DWORD, LPCCH, int, LPWSTR,
                                       int) = ::MultiByteToWideChar;
  int(WINAPI* wide_char_to_multi_byte)(UINT, DWORD, LPCWCH, int, LPSTR, int,
                                       LPCCH, LPBOOL) = ::WideCharToMultiByte;
};

// The calls in use: Windows' own unless a test has put a fake in.
WindowsCodePageCalls& ActiveWindowsCodePageCalls();

}  // namespace kestrova

#endif  // KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_
