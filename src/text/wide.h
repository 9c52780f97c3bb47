// UTF-8 <-> the wide strings of the Windows API. For the Windows files
// only: wchar_t is a UTF-16 unit there (and 32 bits wide elsewhere).

#ifndef KESTROVA_TEXT_WIDE_H_
#define KESTROVA_TEXT_WIDE_H_

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace kestrova {

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "wide strings are UTF-16 on Windows only");

inline std::wstring Utf8ToWide(std::string_view utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

inline std::string WideToUtf8(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace kestrova

#endif  // KESTROVA_TEXT_WIDE_H_
