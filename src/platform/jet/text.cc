/*
 * Turns stored Jet text into UTF-8. DecodeText sends code page text to DecodeCodePage, or returns
 * it unchanged when it is ASCII in an ANSI code page; other text is UCS-2, either plain or marked
 * as compressed. Both UCS-2 forms feed their units in order to a Utf8Builder, which holds back a
 * high surrogate until the next unit or Finish() settles it. DecodeName differs in that it looks
 * for no compression mark.
 */
#include "platform/jet/text.h"

#include "platform/text/codepage.h"

namespace kestrova::jet {
namespace {

constexpr uint8_t kCompressedMark0 = 0xFF;
constexpr uint8_t kCompressedMark1 = 0xFE;
constexpr uint8_t kRunSwitch = 0x00;

// Without the cast, a signed char such as 0xE4 would widen to a negative number and spoil the
// shifts and comparisons.
uint8_t Byte(std::string_view chars, size_t i) {
  return static_cast<uint8_t>(chars[i]);
}

// Low byte first: 71 5C is U+5C71. The caller makes sure that i + 1 is in range.
char16_t Unit(std::string_view chars, size_t i) {
  return static_cast<char16_t>(Byte(chars, i) | (Byte(chars, i + 1) << 8));
}

// UTF-16 units turned into UTF-8 as they come: a surrogate pair becomes
// one character, a lone surrogate U+FFFD.
class Utf8Builder {
 public:
  // Three bytes a unit is the upper bound: a surrogate pair takes four bytes for its two units.
  explicit Utf8Builder(size_t units) { out_.reserve(units * 3); }

  void Add(char16_t unit) {
    if (high_ != 0) {
      const char16_t high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        Put(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      // The unit that failed to complete the pair is still handled below, and may itself begin a
      // new pair.
      Put(0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      Put(0xFFFD);
    } else {
      Put(unit);
    }
  }

  // Ends the builder's use, as the text is moved out.
  std::string Finish() {
    if (high_ != 0) Put(0xFFFD);
    high_ = 0;
    return std::move(out_);
  }

 private:
  void Put(char32_t c) {
    if (c < 0x80) {
      out_.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)),
                             static_cast<char>(0x80 | (c & 0x3F))};
      out_.append(bytes, 2);
    } else if (c < 0x10000) {
      const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)),
                             static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (c & 0x3F))};
      out_.append(bytes, 3);
    } else {
      const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)),
                             static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                             static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (c & 0x3F))};
      out_.append(bytes, 4);
    }
  }

  std::string out_;
  char16_t high_ = 0;
};

// A trailing odd byte of UCS-2 is not a character and is dropped.
std::string Ucs2ToUtf8(ByteView bytes) {
  const std::string_view chars = bytes.chars();
  Utf8Builder out(chars.size() / 2);
  for (size_t i = 0; i + 1 < chars.size(); i += 2) out.Add(Unit(chars, i));
  return out.Finish();
}

std::string CompressedToUtf8(ByteView bytes) {
  const std::string_view chars = bytes.chars();
  Utf8Builder out(chars.size());
  bool compressed = true;
  size_t i = 0;
  while (i < chars.size()) {
    // A zero counts as a switch only where a character would start; the high byte in 61 00 is
    // consumed with its low byte. After the mark, 61 00 71 5C 00 62 gives "a", U+5C71, "b".
    const uint8_t byte = Byte(chars, i);
    if (byte == kRunSwitch) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      // The byte is the code point itself, whatever the code page: E4 is U+00E4.
      out.Add(byte);
      ++i;
    } else if (i + 1 < chars.size()) {
      out.Add(Unit(chars, i));
      i += 2;
    } else {
      break;  // half a character at the end
    }
  }
  return out.Finish();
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
  // The size test comes first so that both reads have a byte to return.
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
  // A leading FF FE is therefore kept as the character U+FEFF.
  return Ucs2ToUtf8(bytes);
}

}  // namespace kestrova::jet
