// ASCII tests and letter case, whatever the C library's locale: only the
// 26 letters A-Z and a-z change case, so every byte of a multibyte
// character (UTF-8 or code page 932) is left as it is.

#ifndef KESTROVA_PLATFORM_TEXT_ASCII_H_
#define KESTROVA_PLATFORM_TEXT_ASCII_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

inline bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_TEXT_ASCII_H_
