// Code page 932 one character at a time, on both platforms.
//
// A text converts to the same bytes character by character as in one
// call, for code page 932 has no shift states. So the platform is asked
// what it makes of each distinct character (or byte pair) once, the first
// time it is met, and the answer is kept in a table: a book of a million
// lines asks for a few thousand characters. Whatever does not fit one
// entry of the table (a character beyond the BMP, invalid UTF-8, a lead
// byte that ends the text, an answer of the platform that is not one
// character) makes the table decline the whole text, and the caller then
// converts it its own way, as it would without the table.
//
// A platform whose answers are known before the program runs (iconv's, on
// POSIX: the build asks iconv about every entry once) hands the tables
// over complete, as a Preset, and nothing is asked or made while the
// program runs.

#ifndef KESTROVA_TEXT_CODEPAGE_TABLES_H_
#define KESTROVA_TEXT_CODEPAGE_TABLES_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// The lead bytes of a two-byte sequence of code page 932.
inline bool IsCp932LeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The sequence a decoded entry's key stands for (a byte of 0x80 or more,
// or lead << 8 | trail), as Platform::decode takes it; empty for a key
// the tables never look up: a lead byte alone (it declines the text), or
// two bytes whose first is no lead byte.
inline std::string Cp932SequenceOfKey(uint32_t key) {
  if (key < 0x80 || key > 0xFFFF) return {};
  if (key < 0x100) {
    if (IsCp932LeadByte(static_cast<uint8_t>(key))) return {};
    return std::string(1, static_cast<char>(key));
  }
  if (!IsCp932LeadByte(static_cast<uint8_t>(key >> 8))) return {};
  return {static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
}

class Cp932Tables {
 public:
  // What the platform makes of one character; false when the answer does
  // not fit one entry.
  struct Platform {
    // The bytes of BMP character `c` (not ASCII, not a surrogate): one
    // byte, or lead << 8 | trail.
    bool (*encode)(char32_t c, uint16_t* bytes);
    // The one BMP character that `sequence` (a byte of 0x80 or more that
    // is no lead byte, or a lead byte and the byte after it) decodes to.
    bool (*decode)(std::string_view sequence, char32_t* c);
  };

  // Every entry made beforehand, each exactly as the tables would keep the
  // platform's answer (EncodeEntry, DecodeEntry).
  struct Preset {
    const uint16_t* encoded;  // 0x10000 entries, by BMP character
    // 0x10000 entries, by byte or lead << 8 | trail: the BMP character, or
    // 0 where the tables decline (no kept character is below 0x80).
    const uint16_t* decoded;
  };

  // The entry the tables keep for BMP character `c` (not ASCII): the
  // platform's bytes, or kEncodeDeclined.
  static uint16_t EncodeEntry(const Platform& platform, char32_t c);
  // The entry kept for `sequence` (as Platform::decode takes it): the
  // character, or kDecodeDeclined.
  static uint32_t DecodeEntry(const Platform& platform,
                              std::string_view sequence);

  static constexpr uint16_t kEncodeDeclined = 0xFFFF;  // no lead byte 0xFF
  static constexpr uint32_t kDecodeDeclined = 0xFFFFFFFF;

  // Constant: a table at namespace scope is made before any code runs,
  // with no guard around its first use.
  constexpr explicit Cp932Tables(Platform platform) : platform_(platform) {}
  // Over a complete preset: no platform is asked.
  constexpr explicit Cp932Tables(const Preset* preset)
      : platform_{nullptr, nullptr}, preset_(preset) {}
  ~Cp932Tables();

  Cp932Tables(const Cp932Tables&) = delete;
  Cp932Tables& operator=(const Cp932Tables&) = delete;

  // Appends the code page 932 form of `utf8` to `out`; false, with `out`
  // as it was, when the table declines the text.
  bool Encode(std::string_view utf8, std::string* out);

  // Appends the UTF-8 form of code page 932 `bytes` to `out`; false, with
  // `out` as it was, when the table declines the text.
  bool Decode(std::string_view bytes, std::string* out);

 private:
  // Entries of both tables: 0 is not asked yet (a character the platform
  // gives as 0 is asked again, which is slower but right). Threads may
  // share one table: two that ask for the same character at once both
  // store the platform's one answer, so each entry is only loaded and
  // stored whole (relaxed atomics, plain moves on x86).

  // The entry of `c` from the platform, kept for the next time.
  [[gnu::noinline]] uint16_t AskEncode(char32_t c);
  // The same for `sequence`, whose entry is `key`.
  [[gnu::noinline]] uint32_t AskDecode(std::string_view sequence, uint16_t key);

  // The entry of `c` or `key` from the preset.
  uint16_t PresetEncoded(char32_t c) const { return preset_->encoded[c]; }
  uint32_t PresetDecoded(uint16_t key) const {
    const uint16_t c = preset_->decoded[key];
    return c == 0 ? kDecodeDeclined : c;
  }

  Platform platform_;
  const Preset* preset_ = nullptr;
  // Made the first time an entry is asked for.
  std::atomic<std::atomic<uint16_t>*> encoded_{nullptr};  // by BMP character
  std::atomic<std::atomic<uint32_t>*> decoded_{
      nullptr};  // by byte, or lead << 8 | trail
};

}  // namespace kestrova

#endif  // KESTROVA_TEXT_CODEPAGE_TABLES_H_
