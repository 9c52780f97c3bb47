// UTF-8, the program's own text, and UTF-16, the text of Jet4 databases
// and of the Windows API: one encoder and one decoder of each for every
// reader of them (the code page conversions and their tables, the Jet4
// text of a database, the wide strings). The steps that hot loops take one
// character at a time are inline here.

#ifndef KESTROVA_TEXT_UTF8_H_
#define KESTROVA_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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

inline bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The whole of ReadUtf8 below, for the sequences its quick steps leave.
bool ReadUtf8Sequence(std::string_view s, size_t& i, char32_t& c);

// Reads the character at `i` of `s` (i < s.size()) into `c`, advancing `i`
// past it. False for a bad sequence (a byte that starts none, one cut
// short, an overlong form, a surrogate, a value above U+10FFFF), with `i`
// past the bytes read of it: the first byte, and the continuation bytes
// that follow it as far as the sequence goes. The code page loops read
// every character through it: ASCII, then the three bytes of kana and
// kanji, then two bytes, are read here in line.
inline bool ReadUtf8(std::string_view s, size_t& i, char32_t& c) {
  const auto byte = [&s](size_t at) {
    return static_cast<unsigned char>(s[at]);
  };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xF0) == 0xE0 && s.size() - i >= 3 &&
      IsUtf8Continuation(byte(i + 1)) && IsUtf8Continuation(byte(i + 2))) {
    c = ((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) |
        (byte(i + 2) & 0x3Fu);
    i += 3;
    return c >= 0x800 && !IsSurrogate(c);
  }
  if ((b0 & 0xE0) == 0xC0 && s.size() - i >= 2 &&
      IsUtf8Continuation(byte(i + 1))) {
    c = ((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
    i += 2;
    return c >= 0x80;
  }
  return ReadUtf8Sequence(s, i, c);
}

// The same, U+FFFD for a bad sequence.
inline char32_t NextUtf8(std::string_view s, size_t& i) {
  char32_t c;
  return ReadUtf8(s, i, c) ? c : kReplacementCharacter;
}

// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// UTF-16 units turned into UTF-8 one at a time: a surrogate pair becomes
// one character, a lone surrogate U+FFFD. Over a text a unit writes three
// bytes at most, a pair four for its two; one call of Put writes six at
// most (the U+FFFD of a high surrogate left alone, then the unit).
class Utf16Decoder {
 public:
  // Writes what unit `u` completes at `at`; returns the end.
  char* Put(char16_t u, char* at) {
    if (high_ != 0) {
      const char32_t high = high_;
      high_ = 0;
      if (IsLowSurrogate(u))
        return PutUtf8(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00), at);
      at = PutUtf8(kReplacementCharacter, at);
    }
    if (IsHighSurrogate(u)) {
      high_ = u;
      return at;
    }
    return PutUtf8(IsLowSurrogate(u) ? kReplacementCharacter : u, at);
  }
  // Writes the U+FFFD of a high surrogate left at the end; returns the end.
  char* Finish(char* at) {
    if (high_ == 0) return at;
    high_ = 0;
    return PutUtf8(kReplacementCharacter, at);
  }

 private:
  char16_t high_ = 0;  // a high surrogate waiting for its low one
};

// UTF-16 <-> UTF-8, for the wide Windows APIs (wide.h, the code page
// conversions on Windows, mdbdump's command line) and the Jet4 text that
// the fixture writer stores; the reader's Jet4 text goes through
// Utf16Decoder itself. Unpaired surrogates, and invalid UTF-8, become
// U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_UTF8_H_
