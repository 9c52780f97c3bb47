#include "text/utf8.h"

namespace kestrova {

bool ReadUtf8Sequence(std::string_view s, size_t& i, char32_t& c) {
  const unsigned char b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) {
    c = b0;
    return true;
  }
  int extra;
  char32_t least;  // the least code point of this length: less is overlong
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
    least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
    least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return false;
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (!IsUtf8Continuation(b)) return false;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  return c >= least && c <= 0x10FFFF && !IsSurrogate(c);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (!ReadUtf8(s, i, c)) return false;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  Utf16Decoder decoder;
  // Each unit is written in place at the end, as AppendUtf8 writes: room
  // for the most one unit writes (a lone high surrogate's U+FFFD and the
  // unit after it), then cut to what it wrote.
  constexpr size_t kMostPerUnit = 6;
  for (char16_t u : utf16) {
    const size_t size = out.size();
    out.resize(size + kMostPerUnit);
    char* const end = decoder.Put(u, out.data() + size);
    out.resize(static_cast<size_t>(end - out.data()));
  }
  const size_t size = out.size();
  out.resize(size + kMostPerUnit);
  out.resize(
      static_cast<size_t>(decoder.Finish(out.data() + size) - out.data()));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = NextUtf8(utf8, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace kestrova
