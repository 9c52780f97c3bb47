// Code page conversion with the Windows NLS functions.

#include <windows.h>

#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf.inc"

namespace kestrova {

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  if (!IsValidCodePage(static_cast<UINT>(code_page))) {
    return MakeError(ErrorNumber::kUnrecognizedFormat,
                     "code page " + std::to_string(code_page));
  }
  if (bytes.empty()) return std::string();
  const int wide_len = MultiByteToWideChar(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(),
                      static_cast<int>(bytes.size()), wide.data(), wide_len);
  return Utf16ToUtf8(std::u16string_view(
      reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

Result<std::string> EncodeCodePage932(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) {
    return MakeError(ErrorNumber::kInternalFault, "invalid UTF-8 text");
  }
  if (utf8.empty()) return std::string();
  const std::u16string wide = Utf8ToUtf16(utf8);
  const wchar_t* src = reinterpret_cast<const wchar_t*>(wide.data());
  const int len = WideCharToMultiByte(
      932, 0, src, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(932, 0, src, static_cast<int>(wide.size()), out.data(),
                      len, nullptr, nullptr);
  return out;
}

Status AppendCodePage932(std::string_view utf8, std::string* out) {
  KESTROVA_ASSIGN_OR_RETURN(std::string bytes, EncodeCodePage932(utf8));
  out->append(bytes);
  return Status::Ok();
}

}  // namespace kestrova
