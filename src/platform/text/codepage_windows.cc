// Code page conversion with the Windows NLS functions.

#include <windows.h>

#include <limits>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf.inc"

namespace kestrova {
namespace {

// A conversion that Windows refused, with the code page and the error
// code it gave: 3000, for the text would otherwise be lost without a word.
Error ConversionFault(int code_page, DWORD code) {
  return MakeError(ErrorNumber::kInternalFault, {},
                   "コード ページ " + std::to_string(code_page) +
                       " の文字列を変換できません (Windows のエラー " +
                       std::to_string(code) + ")。");
}

// The functions take an int count of units.
bool FitsInInt(size_t size) {
  // A larger size could turn negative in the cast, and these functions take a length of -1 to mean
  // that the text ends at a NUL.
  return size <= static_cast<size_t>(std::numeric_limits<int>::max());
}

}  // namespace

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  if (!IsValidCodePage(static_cast<UINT>(code_page))) {
    return MakeError(
        ErrorNumber::kUnrecognizedFormat, {},
        "コード ページ " + std::to_string(code_page) + " は使用できません。");
  }
  // The Windows call treats a length of 0 as an error, so an empty text must be answered before
  // it.
  if (bytes.empty()) return std::string();
  if (!FitsInInt(bytes.size()))
    return ConversionFault(code_page, ERROR_INSUFFICIENT_BUFFER);
  // The first call only counts the UTF-16 units and the second fills a buffer of that size. The
  // length is passed explicitly, so no terminator is counted. With flags of 0, invalid bytes do
  // not make the call fail.
  const int wide_len = MultiByteToWideChar(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (wide_len <= 0) return ConversionFault(code_page, GetLastError());
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  const int written = MultiByteToWideChar(code_page, 0, bytes.data(),
                                          static_cast<int>(bytes.size()),
                                          wide.data(), wide_len);
  if (written != wide_len) return ConversionFault(code_page, GetLastError());
  // wchar_t is 16 bits wide on Windows, so the buffer can be viewed as UTF-16 units.
  return Utf16ToUtf8(std::u16string_view(
      reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

Result<std::string> EncodeCodePage932(std::string_view utf8) {
  // Malformed text is refused as a whole here, before the conversion to UTF-16.
  if (!IsValidUtf8(utf8)) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "UTF-8 として正しくない文字列です。");
  }
  if (utf8.empty()) return std::string();
  const std::u16string wide = Utf8ToUtf16(utf8);
  if (!FitsInInt(wide.size()))
    return ConversionFault(932, ERROR_INSUFFICIENT_BUFFER);
  const wchar_t* src = reinterpret_cast<const wchar_t*>(wide.data());
  // The last two arguments are null, so a character that code page 932 lacks is replaced by a
  // substitute and the call still succeeds without reporting it.
  const int len = WideCharToMultiByte(
      932, 0, src, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return ConversionFault(932, GetLastError());
  std::string out(static_cast<size_t>(len), '\0');
  const int written =
      WideCharToMultiByte(932, 0, src, static_cast<int>(wide.size()),
                          out.data(), len, nullptr, nullptr);
  if (written != len) return ConversionFault(932, GetLastError());
  return out;
}

Status AppendCodePage932(std::string_view utf8, std::string* out) {
  // The bytes are made in a string of their own, so a failure returns before out is changed.
  KESTROVA_ASSIGN_OR_RETURN(std::string bytes, EncodeCodePage932(utf8));
  out->append(bytes);
  return Status::Ok();
}

}  // namespace kestrova
