// kestrova_codepage_check: the program's code page 932 conversions, which
// keep Windows' answer for each character in a table and take ASCII as it
// is, against Windows asked about each whole text in one call, over many
// generated texts; and the decoding of the same bytes in code page 1252.
//
//   kestrova_codepage_check [TEXTS]
//
// Prints one line per difference (at most 20) and "checked N texts";
// exits 1 when any differs, else 0.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", c);
    out += buffer;
  }
  return out;
}

// The UTF-8 of `wide` through Windows (U+FFFD for an unpaired surrogate).
std::string Utf8Of(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                         static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), length, nullptr, nullptr);
  return out;
}

std::string EncodeWhole(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length =
      WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring DecodeWhole(int code_page, const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int length = MultiByteToWideChar(
      code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(),
                      static_cast<int>(bytes.size()), out.data(), length);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int texts = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::mt19937 random(1932);
  // Characters of every kind: ASCII, Latin-1 (best-fit forms), symbols,
  // kana and kanji, the private use area, the half-width and full-width
  // forms, the replacement character, and surrogate pairs.
  const wchar_t ranges[][2] = {
      {0x01, 0x80},     {0x80, 0x250},    {0x2000, 0x2700}, {0x3000, 0x3100},
      {0x4E00, 0x9FFF}, {0xE000, 0xE800}, {0xF900, 0xFB00}, {0xFF00, 0xFFFE}};
  int differences = 0;
  for (int n = 0; n < texts; ++n) {
    std::wstring wide;
    // One text in ten long, so that texts are converted in several pieces.
    const int length = static_cast<int>(random() % (n % 10 == 0 ? 300 : 12));
    for (int k = 0; k < length; ++k) {
      if (random() % 6 == 0) {  // a run of ASCII, as addresses are
        for (int run = static_cast<int>(random() % 40); run > 0; --run)
          wide += static_cast<wchar_t>(0x01 + random() % 0x7F);
        continue;
      }
      if (random() % 40 == 0) {
        wide += static_cast<wchar_t>(0xD83D);  // U+1F600
        wide += static_cast<wchar_t>(0xDE00);
        continue;
      }
      const auto& range = ranges[random() % std::size(ranges)];
      wide += static_cast<wchar_t>(range[0] + random() % (range[1] - range[0]));
    }
    const std::string utf8 = Utf8Of(wide);
    auto encoded = kestrova::EncodeCodePage932(utf8);
    const std::string expected = EncodeWhole(wide);
    if (!encoded.ok() || *encoded != expected) {
      if (++differences <= 20) {
        std::printf("encode %s: %s, Windows %s\n", Hex(utf8).c_str(),
                    encoded.ok() ? Hex(*encoded).c_str() : "failed",
                    Hex(expected).c_str());
      }
    }
    // Bytes of every kind: the text's own, and random bytes with lead
    // bytes valid and invalid, and one at the end.
    std::string bytes = expected;
    const int extra = static_cast<int>(random() % 8);
    for (int k = 0; k < extra; ++k) {
      bytes.insert(bytes.begin() + random() % (bytes.size() + 1),
                   static_cast<char>(0x80 + random() % 0x80));
    }
    // The same bytes as a Western database's text, too.
    for (int code_page : {932, 1252}) {
      auto decoded = kestrova::DecodeCodePage(code_page, bytes);
      const std::string decoded_expected =
          Utf8Of(DecodeWhole(code_page, bytes));
      if (!decoded.ok() || *decoded != decoded_expected) {
        if (++differences <= 20) {
          std::printf("decode %d %s: %s, Windows %s\n", code_page,
                      Hex(bytes).c_str(),
                      decoded.ok() ? Hex(*decoded).c_str() : "failed",
                      Hex(decoded_expected).c_str());
        }
      }
    }
  }
  std::printf("checked %d texts, %d differences\n", texts, differences);
  return differences == 0 ? 0 : 1;
}
