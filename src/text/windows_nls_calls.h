// The Windows call through which the collator makes its sort keys and
// composes half-width katakana (collation_windows.cc). Windows refuses it
// only in cases that cannot be brought about on purpose (lack of memory
// among them), so the tests swap it for a fake that fails with a chosen
// error code; the program never changes it.

#ifndef KESTROVA_TEXT_WINDOWS_NLS_CALLS_H_
#define KESTROVA_TEXT_WINDOWS_NLS_CALLS_H_

#include <windows.h>

namespace kestrova {

struct WindowsNlsCalls {
  int(WINAPI* lc_map_string_ex)(LPCWSTR, DWORD, LPCWSTR, int, LPWSTR, int,
                                LPNLSVERSIONINFO, LPVOID,
                                LPARAM) = ::LCMapStringEx;
};

// The call in use: Windows' own unless a test has put a fake in.
WindowsNlsCalls& ActiveWindowsNlsCalls();

}  // namespace kestrova

#endif  // KESTROVA_TEXT_WINDOWS_NLS_CALLS_H_
