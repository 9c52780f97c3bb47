// Conversion between the program's text (UTF-8 std::string) and the
// Windows code pages of the outside world: the code page of a Jet3
// database (932 Shift_JIS, 1252 Western, ...) and code page 932 of the
// address book.
//
// The conversions are the platform's own: iconv on POSIX (its CP932, not
// SHIFT_JIS, which differs on a handful of characters; for code page 932
// its answers are asked once by the build and carried as tables), and
// MultiByteToWideChar / WideCharToMultiByte on Windows.

#ifndef KESTROVA_TEXT_CODEPAGE_H_
#define KESTROVA_TEXT_CODEPAGE_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova {

// Decodes `bytes` in Windows code page `code_page` into UTF-8. Bytes that
// the code page leaves unassigned decode as Windows decodes them: in code
// page 1252, 0x81, 0x8D, 0x8F, 0x90 and 0x9D become U+0081 ... U+009D; an
// invalid sequence elsewhere becomes U+FFFD. Fails only for a code page
// the platform does not know (3343).
Result<std::string> DecodeCodePage(int code_page, std::string_view bytes);

// The same, into `text` (what it held is replaced; after a failure it
// holds nothing of use). Its memory is kept: ASCII, and code page 932
// text the tables hold, allocate nothing once `text` is long enough.
Status DecodeCodePageInto(int code_page, std::string_view bytes,
                          std::string* text);

// Encodes UTF-8 text into code page 932. A character that code page 932
// cannot represent is written as Windows' default conversion writes it
// (its best-fit character where Windows has one, else '?'); on POSIX it
// is always '?'. Invalid UTF-8 input fails with 3000.
Result<std::string> EncodeCodePage932(std::string_view utf8);

// The same, appended to `out` (which is left as it was on failure).
Status AppendCodePage932(std::string_view utf8, std::string* out);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_CODEPAGE_H_
