// ASCII tests and letter case, whatever the C library's locale: only the
// 26 letters A-Z and a-z change case, so every byte of a multibyte
// character (UTF-8 or code page 932) is left as it is.

#ifndef KESTROVA_TEXT_ASCII_H_
#define KESTROVA_TEXT_ASCII_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrova {

// The length of the run of ASCII bytes that `bytes` starts with, tested
// eight bytes at a time: the texts of an address list are mostly ASCII.
inline size_t AsciiPrefixLength(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

// The length of the run of printable ASCII (0x20 to 0x7F) that `bytes`
// starts with, tested eight bytes at a time as above.
inline size_t PrintableAsciiPrefixLength(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    // A byte of 0x80 or more keeps its high bit; one below 0x20 borrows
    // into it when 0x20 is taken away. A borrow that runs on into the
    // next byte only follows such a byte, so the word is never passed
    // wrongly; the bytes of a stopped word are tested one at a time.
    if (((word | (word - kSpaces)) & kHighBits) != 0) break;
  }
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c >= 0x80) break;
    ++i;
  }
  return i;
}

inline bool IsAscii(std::string_view bytes) {
  return AsciiPrefixLength(bytes) == bytes.size();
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

#endif  // KESTROVA_TEXT_ASCII_H_
