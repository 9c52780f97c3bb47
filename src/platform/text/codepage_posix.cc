// Code page conversion with iconv.

#include <errno.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/utf.inc"

namespace kestrova {
namespace {

// One iconv descriptor, reset before each use and closed with its owner.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can, appending to `out`. Returns the
  // number of input bytes consumed; stops at the first invalid or
  // incomplete sequence.
  size_t Convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof(buffer);
      const size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    // Flush any shift state.
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    iconv(cd_, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    return in.size() - src_left;
  }

 private:
  iconv_t cd_;
};

// Both code pages map the ASCII bytes to themselves, so a text of ASCII
// alone needs no converter.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string IconvName(int code_page) {
  return "CP" + std::to_string(code_page);
}

// Code page 932 met one character at a time: what iconv makes of each
// character (or byte pair) is asked once, the first time it is met, and
// kept in a table. The code page has no shift states, so a text converts
// to the same bytes character by character as in one call.
class Cp932Tables {
 public:
  static Cp932Tables& Get() {
    thread_local Cp932Tables tables;
    return tables;
  }

  bool ok() const { return to_utf8_.ok() && to_932_.ok(); }

  // Writes the code page 932 form of BMP character `c` (not ASCII), or
  // '?' when it has none, at `at` (room for two bytes); returns the end.
  char* Encode(char32_t c, char* at) {
    if (encoded_.empty()) encoded_.assign(0x10000, kUnknown);
    uint16_t& entry = encoded_[c];
    if (entry == kUnknown) {
      std::string utf8;
      AppendUtf8(utf8, c);
      std::string bytes;
      const size_t used = to_932_.Convert(utf8, bytes);
      entry =
          used == utf8.size() && (bytes.size() == 1 || bytes.size() == 2)
              ? static_cast<uint16_t>(
                    bytes.size() == 1 ? static_cast<uint8_t>(bytes[0])
                                      : (static_cast<uint8_t>(bytes[0]) << 8) |
                                            static_cast<uint8_t>(bytes[1]))
              : kNone;
    }
    if (entry == kNone) {
      *at++ = '?';
    } else if (entry < 0x100) {
      *at++ = static_cast<char>(entry);
    } else {
      *at++ = static_cast<char>(entry >> 8);
      *at++ = static_cast<char>(entry & 0xFF);
    }
    return at;
  }

  // Decodes the character at `i` of `bytes` (not ASCII), appending it to
  // `out` and moving `i` past it; an invalid or incomplete sequence gives
  // U+FFFD and moves one byte.
  void Decode(std::string_view bytes, size_t& i, std::string& out) {
    if (decoded_.empty()) decoded_.assign(0x10000, kUnknown32);
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    const bool pair = IsLeadByte(lead) && i + 1 < bytes.size();
    const uint16_t key =
        pair ? static_cast<uint16_t>((lead << 8) |
                                     static_cast<uint8_t>(bytes[i + 1]))
             : lead;
    uint32_t& entry = decoded_[key];
    if (entry == kUnknown32) {
      const std::string_view sequence = bytes.substr(i, pair ? 2 : 1);
      std::string utf8;
      const size_t used = to_utf8_.Convert(sequence, utf8);
      size_t at = 0;
      entry = used == sequence.size() && !utf8.empty()
                  ? static_cast<uint32_t>(NextUtf8(utf8, at))
                  : kInvalid;
      if (at != utf8.size()) entry = kInvalid;
    }
    if (entry == kInvalid || (IsLeadByte(lead) && !pair)) {
      AppendUtf8(out, 0xFFFD);
      ++i;
      return;
    }
    AppendUtf8(out, entry);
    i += pair ? 2 : 1;
  }

 private:
  static constexpr uint16_t kUnknown = 0;
  static constexpr uint16_t kNone = 1;  // no character encodes to 0x01
  static constexpr uint32_t kUnknown32 = 0xFFFFFFFF;
  static constexpr uint32_t kInvalid = 0xFFFFFFFE;

  static bool IsLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  }

  Cp932Tables() : to_utf8_("UTF-8", "CP932"), to_932_("CP932", "UTF-8") {}

  Converter to_utf8_;
  Converter to_932_;
  std::vector<uint16_t> encoded_;  // by BMP character
  std::vector<uint32_t> decoded_;  // by byte, or lead << 8 | trail
};

}  // namespace

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  if (IsAscii(bytes) && (code_page == 932 || code_page == 1252)) {
    return std::string(bytes);
  }
  if (code_page == 932 && Cp932Tables::Get().ok()) {
    Cp932Tables& tables = Cp932Tables::Get();
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size();) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        out += bytes[i++];
      } else {
        tables.Decode(bytes, i, out);
      }
    }
    return out;
  }
  // Descriptors are cached per thread and per code page: opening one costs
  // far more than converting a short text.
  thread_local int cached_page = -1;
  thread_local std::unique_ptr<Converter> cached;
  if (cached_page != code_page) {
    auto converter = std::make_unique<Converter>("UTF-8", IconvName(code_page));
    if (!converter->ok()) {
      return MakeError(
          ErrorNumber::kUnrecognizedFormat, {},
          "コード ページ " + std::to_string(code_page) + " は使用できません。");
    }
    cached = std::move(converter);
    cached_page = code_page;
  }
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const size_t used = cached->Convert(bytes, out);
    bytes.remove_prefix(used);
    if (bytes.empty()) break;
    const unsigned char bad = static_cast<unsigned char>(bytes[0]);
    if (code_page == 1252 && bad >= 0x80 && bad <= 0x9F) {
      // Windows maps the five unassigned bytes of 1252 to the C1 controls.
      AppendUtf8(out, bad);
    } else {
      AppendUtf8(out, 0xFFFD);
    }
    bytes.remove_prefix(1);
  }
  return out;
}

Result<std::string> EncodeCodePage932(std::string_view utf8) {
  std::string out;
  KESTROVA_RETURN_IF_ERROR(AppendCodePage932(utf8, &out));
  return out;
}

Status AppendCodePage932(std::string_view utf8, std::string* out) {
  if (IsAscii(utf8)) {
    out->append(utf8);
    return Status::Ok();
  }
  Cp932Tables& tables = Cp932Tables::Get();
  if (!tables.ok()) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "iconv にコード ページ 932 がありません。");
  }
  // A character never takes more bytes in code page 932 than in UTF-8.
  const size_t start_size = out->size();
  out->resize(start_size + utf8.size());
  char* at = out->data() + start_size;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      *at++ = utf8[i++];
      continue;
    }
    // Three-byte sequences (kana, kanji, full-width forms) are read here;
    // anything else goes through the general reader.
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    if ((b0 & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      const unsigned char b1 = static_cast<unsigned char>(utf8[i + 1]);
      const unsigned char b2 = static_cast<unsigned char>(utf8[i + 2]);
      const char32_t c =
          ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0x800 &&
          (c < 0xD800 || c > 0xDFFF) && c != 0xFFFD) {
        at = tables.Encode(c, at);
        i += 3;
        continue;
      }
    }
    const size_t start = i;
    const char32_t c = NextUtf8(utf8, i);
    if (c == 0xFFFD && utf8.substr(start, i - start) != "\xEF\xBF\xBD") {
      out->resize(start_size);
      return MakeError(ErrorNumber::kInternalFault, {},
                       "UTF-8 として正しくない文字列です。");
    }
    if (c < 0x10000) {
      at = tables.Encode(c, at);
    } else {
      *at++ = '?';  // code page 932 has nothing beyond the BMP
    }
  }
  out->resize(static_cast<size_t>(at - out->data()));
  return Status::Ok();
}

}  // namespace kestrova
