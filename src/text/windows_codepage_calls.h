// The Windows calls through which code page texts are converted as whole
// texts (codepage_windows.cc). Windows refuses a conversion only in cases
// that cannot be brought about on purpose (Wine converts whatever it is
// given), so the tests swap one of them for a fake that fails with a
// chosen error code; the program never changes them.
//
// The calls count a text in int units, so a longer text is refused before
// any call (an internal error, as a refusal by Windows). The tests lower
// that limit to reach the refusal with a text of a few units; the 32-bit
// build could not even hold a text of 2 GiB.

#ifndef KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_
#define KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_

#include <windows.h>

#include <climits>
#include <cstddef>

namespace kestrova {

struct WindowsCodePageCalls {
  int(WINAPI* multi_byte_to_wide_char)(UINT, DWORD, LPCCH, int, LPWSTR,
                                       int) = ::MultiByteToWideChar;
  int(WINAPI* wide_char_to_multi_byte)(UINT, DWORD, LPCWCH, int, LPSTR, int,
                                       LPCCH, LPBOOL) = ::WideCharToMultiByte;
  // The most units (bytes of a code page text, UTF-16 units of a Unicode
  // one) that one call is given.
  size_t max_units = INT_MAX;
};

// The calls in use: Windows' own unless a test has put a fake in.
WindowsCodePageCalls& ActiveWindowsCodePageCalls();

}  // namespace kestrova

#endif  // KESTROVA_TEXT_WINDOWS_CODEPAGE_CALLS_H_
