// UTF-8, the program's own text: one encoder and one decoder for every
// reader of it (the code page conversions, the Jet4 text of a database).

#ifndef KESTROVA_TEXT_UTF8_H_
#define KESTROVA_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// Writes the code point `c` as UTF-8 at `at`, which has room for four
// bytes; returns the end.
inline char* PutUtf8(char32_t c, char* at) {
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (c >> 12));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (c >> 18));
    *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

// Written in place at the end of `out` (no copy from a buffer, which GCC
// at -O3 takes for a possibly overlapping one).
inline void AppendUtf8(std::string& out, char32_t c) {
  const size_t size = out.size();
  out.resize(size + 4);
  char* const end = PutUtf8(c, out.data() + size);
  out.resize(static_cast<size_t>(end - out.data()));
}

// Reads one code point at `i`, advancing it; U+FFFD for a bad sequence
// (an overlong form, a surrogate, or a value above U+10FFFF).
char32_t NextUtf8(std::string_view s, size_t& i);

// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_UTF8_H_
