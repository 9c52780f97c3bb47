// Code page conversion with iconv.

#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/codepage_tables.h"
#include "text/utf8.h"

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

// iconv's name of Windows code page `code_page`.
std::string IconvName(int code_page) {
  return "CP" + std::to_string(code_page);
}

// The two descriptors of code page 932, one pair per thread.
struct Cp932Converters {
  Converter to_utf8{"UTF-8", "CP932"};
  Converter to_932{"CP932", "UTF-8"};

  bool ok() const { return to_utf8.ok() && to_932.ok(); }
};

Cp932Converters& Converters932() {
  thread_local Cp932Converters converters;
  return converters;
}

// iconv's answer for one character: its bytes, or '?' when it has none.
bool EncodeOne(char32_t c, uint16_t* bytes) {
  std::string utf8;
  AppendUtf8(utf8, c);
  std::string out;
  const size_t used = Converters932().to_932.Convert(utf8, out);
  if (used == utf8.size() && out.size() == 1) {
    *bytes = static_cast<uint8_t>(out[0]);
  } else if (used == utf8.size() && out.size() == 2) {
    *bytes = static_cast<uint16_t>((static_cast<uint8_t>(out[0]) << 8) |
                                   static_cast<uint8_t>(out[1]));
  } else {
    *bytes = '?';
  }
  return true;
}

// iconv's answer for one sequence; false when it is invalid.
bool DecodeOne(std::string_view sequence, char32_t* c) {
  std::string utf8;
  const size_t used = Converters932().to_utf8.Convert(sequence, utf8);
  if (used != sequence.size() || utf8.empty()) return false;
  size_t at = 0;
  *c = NextUtf8(utf8, at);
  return at == utf8.size();
}

Cp932Tables& Tables932() {
  thread_local Cp932Tables tables(Cp932Tables::Platform{EncodeOne, DecodeOne});
  return tables;
}

// A text the tables declined, one sequence at a time: an invalid or
// incomplete sequence gives U+FFFD and moves one byte.
void DecodeEachSequence(std::string_view bytes, std::string* out) {
  Cp932Tables& tables = Tables932();
  for (size_t i = 0; i < bytes.size();) {
    const bool pair =
        IsCp932LeadByte(static_cast<uint8_t>(bytes[i])) && i + 1 < bytes.size();
    const size_t length = pair ? 2 : 1;
    char32_t c = 0;
    if (tables.Decode(bytes.substr(i, length), out)) {
      i += length;
    } else if (DecodeOne(bytes.substr(i, length), &c)) {
      AppendUtf8(*out, c);  // a character the tables do not keep
      i += length;
    } else {
      AppendUtf8(*out, 0xFFFD);
      ++i;
    }
  }
}

}  // namespace

Status DecodeCodePageInto(int code_page, std::string_view bytes,
                          std::string* text) {
  // Both code pages map the ASCII bytes to themselves, so a text of ASCII
  // alone needs no converter.
  if (IsAscii(bytes) && (code_page == 932 || code_page == 1252)) {
    text->assign(bytes);
    return Status::Ok();
  }
  if (code_page == 932 && Converters932().ok()) {
    text->clear();
    if (!Tables932().Decode(bytes, text)) DecodeEachSequence(bytes, text);
    return Status::Ok();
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
  std::string& out = *text;
  out.clear();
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
  return Status::Ok();
}

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  std::string text;
  KESTROVA_RETURN_IF_ERROR(DecodeCodePageInto(code_page, bytes, &text));
  return text;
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
  if (!Converters932().ok()) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "iconv にコード ページ 932 がありません。");
  }
  Cp932Tables& tables = Tables932();
  if (tables.Encode(utf8, out)) return Status::Ok();
  // One character at a time: invalid UTF-8 fails, and code page 932 has
  // nothing beyond the BMP.
  const size_t start_size = out->size();
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    const char32_t c = NextUtf8(utf8, i);
    const std::string_view character = utf8.substr(start, i - start);
    if (c == 0xFFFD && character != "\xEF\xBF\xBD") {
      out->resize(start_size);
      return MakeError(ErrorNumber::kInternalFault, {},
                       "UTF-8 として正しくない文字列です。");
    }
    if (c >= 0x10000 || !tables.Encode(character, out)) out->push_back('?');
  }
  return Status::Ok();
}

}  // namespace kestrova
