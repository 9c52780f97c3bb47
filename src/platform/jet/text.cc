#include "platform/jet/text.h"

#include "platform/text/codepage.h"

namespace kestrova::jet {
namespace {

constexpr uint8_t kCompressedMark0 = 0xFF;
constexpr uint8_t kCompressedMark1 = 0xFE;
constexpr uint8_t kRunSwitch = 0x00;

uint8_t Byte(std::string_view chars, size_t i) {
  return static_cast<uint8_t>(chars[i]);
}

char16_t Unit(std::string_view chars, size_t i) {
  return static_cast<char16_t>(Byte(chars, i) | (Byte(chars, i + 1) << 8));
}

// A trailing odd byte of UCS-2 is not a character and is dropped.
std::string Ucs2ToUtf8(ByteView bytes) {
  const std::string_view chars = bytes.chars();
  std::u16string units(chars.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = Unit(chars, 2 * i);
  return Utf16ToUtf8(units);
}

std::string CompressedToUtf8(ByteView bytes) {
  const std::string_view chars = bytes.chars();
  std::u16string units(chars.size(), u'\0');
  size_t count = 0;
  bool compressed = true;
  size_t i = 0;
  while (i < chars.size()) {
    const uint8_t byte = Byte(chars, i);
    if (byte == kRunSwitch) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      units[count++] = byte;
      ++i;
    } else if (i + 1 < chars.size()) {
      units[count++] = Unit(chars, i);
      i += 2;
    } else {
      break;  // half a character at the end
    }
  }
  units.resize(count);
  return Utf16ToUtf8(units);
}

// The Windows ANSI code pages, each a superset of ASCII: a value that is
// all ASCII needs no conversion in any of them.
bool IsAnsiCodePage(int code_page) {
  return code_page == 874 || code_page == 932 || code_page == 936 ||
         code_page == 949 || code_page == 950 ||
         (code_page >= 1250 && code_page <= 1258);
}

bool IsAscii(std::string_view chars) {
  for (char c : chars) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsCompressed(ByteView bytes) {
  return bytes.size() >= 2 && *bytes.U8(0) == kCompressedMark0 &&
         *bytes.U8(1) == kCompressedMark1;
}

}  // namespace

Result<std::string> DecodeText(TextEncoding encoding, int code_page,
                               ByteView bytes) {
  if (encoding == TextEncoding::kCodePage) {
    if (IsAnsiCodePage(code_page) && IsAscii(bytes.chars()))
      return bytes.ToString();
    return DecodeCodePage(code_page, bytes.chars());
  }
  if (IsCompressed(bytes)) return CompressedToUtf8(*bytes.From(2));
  return Ucs2ToUtf8(bytes);
}

Result<std::string> DecodeName(TextEncoding encoding, int code_page,
                               ByteView bytes) {
  if (encoding == TextEncoding::kCodePage)
    return DecodeCodePage(code_page, bytes.chars());
  return Ucs2ToUtf8(bytes);
}

}  // namespace kestrova::jet
