#include "tools/mdbwrite/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "text/codepage.h"
#include "text/utf8.h"

namespace kestrova::fixture {
namespace {

// Code page 1252, bytes 0x80..0x9F. The five bytes Windows leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of
// the same value, as Windows converts them.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Names the first character of `utf8` that the code page lacks.
Error Unrepresentable(int code_page, char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return MakeError(ErrorNumber::kInternalFault,
                   std::string("character ") + hex + " is not in code page " +
                       std::to_string(code_page));
}

Result<std::string> Encode1252(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    for (size_t i = 0; i < k1252High.size(); ++i) {
      if (k1252High[i] == c) {
        out.push_back(static_cast<char>(0x80 + i));
        found = true;
        break;
      }
    }
    if (!found) return Unrepresentable(1252, c);
  }
  return out;
}

bool FitsOneByte(char16_t c) { return c >= 0x0001 && c <= 0x00FF; }

}  // namespace

Result<std::string> EncodeJet3Text(int code_page, std::string_view utf8) {
  if (code_page == 1252) {
    if (Utf16ToUtf8(Utf8ToUtf16(utf8)) != utf8) {
      return MakeError(ErrorNumber::kInternalFault, "invalid UTF-8 text");
    }
    return Encode1252(utf8);
  }
  if (code_page != 932) {
    return MakeError(ErrorNumber::kInternalFault,
                     "unsupported Jet3 code page " + std::to_string(code_page));
  }
  KESTROVA_ASSIGN_OR_RETURN(std::string bytes, EncodeCodePage932(utf8));
  // The platform writes '?' for a character 932 lacks (and a '?' is never
  // part of a double-byte character); a fixture must not hold a silently
  // changed value.
  const auto question_marks = [](std::string_view s) {
    return std::count(s.begin(), s.end(), '?');
  };
  if (question_marks(bytes) == question_marks(utf8)) return bytes;
  KESTROVA_ASSIGN_OR_RETURN(std::string back, DecodeCodePage(932, bytes));
  if (back == utf8) return bytes;
  // Find the first character that did not come back.
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    const char32_t c = NextUtf8(utf8, i);
    const std::string one(utf8.substr(start, i - start));
    auto encoded = EncodeCodePage932(one);
    auto decoded = encoded.ok() ? DecodeCodePage(932, *encoded) : encoded;
    if (!decoded.ok() || *decoded != one) return Unrepresentable(932, c);
  }
  return Unrepresentable(932, 0xFFFD);
}

std::string EncodeJet4Text(std::u16string_view text, Compression compress) {
  std::string plain;
  plain.reserve(text.size() * 2);
  for (char16_t c : text) {
    plain.push_back(static_cast<char>(c & 0xFF));
    plain.push_back(static_cast<char>(c >> 8));
  }
  if (compress == Compression::kNone) return plain;

  bool all_fit = true;
  for (char16_t c : text) {
    if ((c & 0xFF) == 0) return plain;  // cannot appear in compressed form
    if (!FitsOneByte(c)) all_fit = false;
  }
  if (compress == Compression::kAccess && !all_fit) return plain;

  std::string packed = "\xFF\xFE";
  bool narrow_mode = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (narrow_mode && !FitsOneByte(c)) {
      packed.push_back('\0');
      narrow_mode = false;
    } else if (!narrow_mode && FitsOneByte(c)) {
      // Going back costs a switch byte now and probably another later;
      // it pays only for a run of three or more one-byte characters.
      size_t run = 0;
      while (i + run < text.size() && FitsOneByte(text[i + run])) ++run;
      if (run >= 3 || i + run == text.size()) {
        packed.push_back('\0');
        narrow_mode = true;
      }
    }
    if (narrow_mode) {
      packed.push_back(static_cast<char>(c));
    } else {
      packed.push_back(static_cast<char>(c & 0xFF));
      packed.push_back(static_cast<char>(c >> 8));
    }
  }
  return packed.size() < plain.size() ? packed : plain;
}

}  // namespace kestrova::fixture
