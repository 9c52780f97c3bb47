// Code page conversion with the Windows NLS functions.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/codepage_tables.h"
#include "text/utf8.h"
#include "text/windows_codepage_calls.h"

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

// Whether one call may be given `units` units: the calls take an int
// count of them.
bool FitsOneCall(size_t units) {
  return units <= ActiveWindowsCodePageCalls().max_units;
}

// A whole text in one call: the form the tables below stand in for.
Result<std::string> DecodeWhole(int code_page, std::string_view bytes) {
  if (bytes.empty()) return std::string();
  if (!FitsOneCall(bytes.size()))
    return ConversionFault(code_page, ERROR_INSUFFICIENT_BUFFER);
  const int wide_len = ActiveWindowsCodePageCalls().multi_byte_to_wide_char(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (wide_len <= 0) return ConversionFault(code_page, GetLastError());
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  const int written = ActiveWindowsCodePageCalls().multi_byte_to_wide_char(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
      wide_len);
  if (written != wide_len) return ConversionFault(code_page, GetLastError());
  return Utf16ToUtf8(std::u16string_view(
      reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

Result<std::string> EncodeWhole(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "UTF-8 として正しくない文字列です。");
  }
  if (utf8.empty()) return std::string();
  const std::u16string wide = Utf8ToUtf16(utf8);
  if (!FitsOneCall(wide.size()))
    return ConversionFault(932, ERROR_INSUFFICIENT_BUFFER);
  const wchar_t* src = reinterpret_cast<const wchar_t*>(wide.data());
  const int len = ActiveWindowsCodePageCalls().wide_char_to_multi_byte(
      932, 0, src, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return ConversionFault(932, GetLastError());
  std::string out(static_cast<size_t>(len), '\0');
  const int written = ActiveWindowsCodePageCalls().wide_char_to_multi_byte(
      932, 0, src, static_cast<int>(wide.size()), out.data(), len, nullptr,
      nullptr);
  if (written != len) return ConversionFault(932, GetLastError());
  return out;
}

// Windows' answer for one character.
bool EncodeOne(char32_t c, uint16_t* bytes) {
  const wchar_t wide = static_cast<wchar_t>(c);
  char out[4] = {};
  const int length =
      WideCharToMultiByte(932, 0, &wide, 1, out, sizeof out, nullptr, nullptr);
  if (length == 1) {
    *bytes = static_cast<uint8_t>(out[0]);
    return true;
  }
  if (length == 2 && out[0] != 0) {
    *bytes = static_cast<uint16_t>((static_cast<uint8_t>(out[0]) << 8) |
                                   static_cast<uint8_t>(out[1]));
    return true;
  }
  return false;
}

// Windows' answer for one sequence, when Windows reads it as one: a lead
// byte and its trail byte, or one byte that is no lead byte.
bool DecodeOne(std::string_view sequence, char32_t* c) {
  const bool lead = IsDBCSLeadByteEx(932, static_cast<BYTE>(sequence[0]));
  if (lead != (sequence.size() == 2)) return false;
  wchar_t out[4] = {};
  const int length = MultiByteToWideChar(
      932, 0, sequence.data(), static_cast<int>(sequence.size()), out, 4);
  if (length != 1) return false;
  *c = static_cast<char32_t>(static_cast<uint16_t>(out[0]));
  return true;
}

// One table for the whole process: Windows gives every thread the same
// answers, and a thread_local here would cost a lookup in the C runtime's
// emulated thread storage for every value. It is constant-initialised at
// namespace scope rather than a static inside a function: the C++
// runtime's guard around the first use of such a static takes a lock of
// the threads library, whose first use sets up the thread's record (an
// event and a duplicated thread handle, calls to the kernel's server
// under Wine) in a program that never starts a thread.
constinit Cp932Tables tables932(Cp932Tables::Platform{EncodeOne, DecodeOne});

Cp932Tables& Tables932() { return tables932; }

// Whether Windows has `code_page`. A database has one code page, so the
// last one found is kept rather than asked again for every value.
bool HasCodePage(int code_page) {
  static std::atomic<int> known{-1};
  if (code_page == known.load(std::memory_order_relaxed)) return true;
  if (!IsValidCodePage(static_cast<UINT>(code_page))) return false;
  known.store(code_page, std::memory_order_relaxed);
  return true;
}

}  // namespace

WindowsCodePageCalls& ActiveWindowsCodePageCalls() {
  static WindowsCodePageCalls calls;
  return calls;
}

Status DecodeCodePageInto(int code_page, std::string_view bytes,
                          std::string* text) {
  if (!HasCodePage(code_page)) {
    return MakeError(
        ErrorNumber::kUnrecognizedFormat, {},
        "コード ページ " + std::to_string(code_page) + " は使用できません。");
  }
  // Both code pages map the ASCII bytes to themselves.
  if ((code_page == 932 || code_page == 1252) && IsAscii(bytes)) {
    text->assign(bytes);
    return Status::Ok();
  }
  if (code_page == 932) {
    text->clear();
    if (Tables932().Decode(bytes, text)) return Status::Ok();
  }
  KESTROVA_ASSIGN_OR_RETURN(*text, DecodeWhole(code_page, bytes));
  return Status::Ok();
}

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  std::string text;
  KESTROVA_RETURN_IF_ERROR(DecodeCodePageInto(code_page, bytes, &text));
  return text;
}

Result<std::string> EncodeCodePage932(std::string_view utf8) {
  std::string out;
  KESTROVA_RETURN_IF_ERROR(AppendCodePage932(utf8, &out));
  return out;
}

Status AppendCodePage932(std::string_view utf8, std::string* out) {
  if (Tables932().Encode(utf8, out)) return Status::Ok();
  KESTROVA_ASSIGN_OR_RETURN(std::string bytes, EncodeWhole(utf8));
  out->append(bytes);
  return Status::Ok();
}

}  // namespace kestrova
