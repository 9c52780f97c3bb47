#include "platform/jet/text.h"

#include "platform/text/codepage.h"

namespace kestrova::jet {
namespace {

constexpr uint8_t kCompressedMark0 = 0xFF;
constexpr uint8_t kCompressedMark1 = 0xFE;
constexpr uint8_t kRunSwitch = 0x00;

// A trailing odd byte of UCS-2 is not a character and is dropped.
std::string Ucs2ToUtf8(ByteView bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(*bytes.U16(i)));
  }
  return Utf16ToUtf8(units);
}

std::string CompressedToUtf8(ByteView bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  bool compressed = true;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t byte = *bytes.U8(i);
    if (byte == kRunSwitch) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      units.push_back(static_cast<char16_t>(byte));
      ++i;
    } else if (i + 1 < bytes.size()) {
      units.push_back(static_cast<char16_t>(*bytes.U16(i)));
      i += 2;
    } else {
      break;  // half a character at the end
    }
  }
  return Utf16ToUtf8(units);
}

bool IsCompressed(ByteView bytes) {
  return bytes.size() >= 2 && *bytes.U8(0) == kCompressedMark0 && *bytes.U8(1) == kCompressedMark1;
}

}  // namespace

Result<std::string> DecodeText(TextEncoding encoding, int code_page, ByteView bytes) {
  if (encoding == TextEncoding::kCodePage) return DecodeCodePage(code_page, bytes.chars());
  if (IsCompressed(bytes)) return CompressedToUtf8(*bytes.From(2));
  return Ucs2ToUtf8(bytes);
}

Result<std::string> DecodeName(TextEncoding encoding, int code_page, ByteView bytes) {
  if (encoding == TextEncoding::kCodePage) return DecodeCodePage(code_page, bytes.chars());
  return Ucs2ToUtf8(bytes);
}

}  // namespace kestrova::jet
