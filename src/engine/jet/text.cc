#include "engine/jet/text.h"

#include <cstring>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/utf8.h"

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

// Stored UTF-16 turned into UTF-8, into `out`: a surrogate pair becomes
// one character, a lone surrogate U+FFFD. `units` yields at most `most`
// units (Next() gives each, and false at the end); each takes three bytes
// of UTF-8 at most, a pair four for its two. `out` is sized for the most
// first, which reuses its memory when it has enough, and then cut.
template <typename Units>
void Utf16UnitsToUtf8(Units units, size_t most, std::string* out) {
  out->resize(most * 3);
  char* const start = out->data();
  char* at = start;
  Utf16Decoder decoder;
  char16_t u;
  while (units.Next(&u)) at = decoder.Put(u, at);
  at = decoder.Finish(at);
  out->resize(static_cast<size_t>(at - start));
}

// Plain UCS-2; a trailing odd byte is not a character and is dropped.
class Ucs2Units {
 public:
  explicit Ucs2Units(std::string_view chars) : chars_(chars) {}
  bool Next(char16_t* u) {
    if (i_ + 1 >= chars_.size()) return false;
    *u = Unit(chars_, i_);
    i_ += 2;
    return true;
  }

 private:
  std::string_view chars_;
  size_t i_ = 0;
};

// The compressed form (after its FF FE mark): runs of one-byte characters
// and of UCS-2 characters, each 0x00 byte switching between them; half a
// character at the end is dropped.
class CompressedUnits {
 public:
  explicit CompressedUnits(std::string_view chars) : chars_(chars) {}
  bool Next(char16_t* u) {
    while (i_ < chars_.size()) {
      const uint8_t byte = Byte(chars_, i_);
      if (byte == kRunSwitch) {
        compressed_ = !compressed_;
        ++i_;
      } else if (compressed_) {
        *u = byte;
        ++i_;
        return true;
      } else if (i_ + 1 < chars_.size()) {
        *u = Unit(chars_, i_);
        i_ += 2;
        return true;
      } else {
        i_ = chars_.size();
      }
    }
    return false;
  }

 private:
  std::string_view chars_;
  size_t i_ = 0;
  bool compressed_ = true;
};

void Ucs2ToUtf8(ByteView bytes, std::string* out) {
  const std::string_view chars = bytes.chars();
  Utf16UnitsToUtf8(Ucs2Units(chars), chars.size() / 2, out);
}

// Whether `chars` holds no 0x00 byte and none above 0x7F, eight bytes at a
// time: a byte is 0x00 when subtracting one borrows into its top bit.
bool IsOneAsciiRun(std::string_view chars) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kTops = 0x8080808080808080;
  size_t i = 0;
  uint64_t found = 0;
  for (; i + 8 <= chars.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, chars.data() + i, sizeof word);
    found |= word | ((word - kOnes) & ~word);
  }
  found &= kTops;
  for (; i < chars.size(); ++i) {
    const uint8_t c = Byte(chars, i);
    found |= c == 0 || c >= 0x80;
  }
  return found == 0;
}

void CompressedToUtf8(ByteView bytes, std::string* out) {
  // One run of ASCII, the common case, is its own UTF-8.
  const std::string_view chars = bytes.chars();
  if (IsOneAsciiRun(chars)) {
    out->assign(chars);
    return;
  }
  Utf16UnitsToUtf8(CompressedUnits(chars), chars.size(), out);
}

// The Windows ANSI code pages, each a superset of ASCII: a value that is
// all ASCII needs no conversion in any of them.
bool IsAnsiCodePage(int code_page) {
  return code_page == 874 || code_page == 932 || code_page == 936 ||
         code_page == 949 || code_page == 950 ||
         (code_page >= 1250 && code_page <= 1258);
}

bool IsCompressed(ByteView bytes) {
  return bytes.size() >= 2 && *bytes.U8(0) == kCompressedMark0 &&
         *bytes.U8(1) == kCompressedMark1;
}

}  // namespace

Status DecodeText(TextEncoding encoding, int code_page, ByteView bytes,
                  std::string* text) {
  if (encoding == TextEncoding::kCodePage) {
    if (IsAnsiCodePage(code_page) && IsAscii(bytes.chars())) {
      text->assign(bytes.chars());
      return Status::Ok();
    }
    return DecodeCodePageInto(code_page, bytes.chars(), text);
  }
  if (IsCompressed(bytes)) {
    CompressedToUtf8(*bytes.From(2), text);
  } else {
    Ucs2ToUtf8(bytes, text);
  }
  return Status::Ok();
}

Result<std::string> DecodeName(TextEncoding encoding, int code_page,
                               ByteView bytes) {
  if (encoding == TextEncoding::kCodePage)
    return DecodeCodePage(code_page, bytes.chars());
  std::string name;
  Ucs2ToUtf8(bytes, &name);
  return name;
}

}  // namespace kestrova::jet
