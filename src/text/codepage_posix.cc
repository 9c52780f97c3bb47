// Code page conversion with iconv: code page 932 through tables the
// build made from iconv's answers (cp932_iconv_table.h), every other code
// page through an iconv descriptor.

#include <cstdint>
#include <mutex>
#include <string>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/codepage_tables.h"
#include "text/cp932_iconv_table.h"
#include "text/iconv_posix.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// iconv's name of Windows code page `code_page`.
std::string IconvName(int code_page) {
  return "CP" + std::to_string(code_page);
}

Error UnknownCodePage(int code_page) {
  return MakeError(
      ErrorNumber::kUnrecognizedFormat, {},
      "コード ページ " + std::to_string(code_page) + " は使用できません。");
}

constexpr Cp932Tables::Preset kIconvPreset{kIconvCp932Encoded,
                                           kIconvCp932Decoded};

// One table for the process, complete before the program runs (iconv's
// answers, asked by the build): constant-initialised, with no guard on
// its first use.
constinit Cp932Tables tables932(&kIconvPreset);

// A text the tables declined, one sequence at a time: an invalid or
// incomplete sequence gives U+FFFD and moves one byte.
Status DecodeEachSequence(std::string_view bytes, std::string* out) {
  for (size_t i = 0; i < bytes.size();) {
    const bool pair =
        IsCp932LeadByte(static_cast<uint8_t>(bytes[i])) && i + 1 < bytes.size();
    const size_t length = pair ? 2 : 1;
    char32_t c = 0;
    if (tables932.Decode(bytes.substr(i, length), out)) {
      i += length;
      continue;
    }
    // A sequence the tables do not keep, which only iconv can tell.
    KESTROVA_RETURN_IF_ERROR(OpenIconv932());
    if (IconvDecode932(bytes.substr(i, length), &c)) {
      AppendUtf8(*out, c);  // a character the tables do not keep
      i += length;
    } else {
      AppendUtf8(*out, 0xFFFD);
      ++i;
    }
  }
  return Status::Ok();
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
  if (code_page == 932) {
    text->clear();
    if (tables932.Decode(bytes, text)) return Status::Ok();
    return DecodeEachSequence(bytes, text);
  }
  // A descriptor is kept for the last other code page: opening one costs
  // far more than converting a short text.
  IconvDescriptors& d = TheIconvDescriptors();
  std::lock_guard<std::mutex> held(d.lock);
  if (d.other_page != code_page) {
    d.other_to_utf8.reset();
    d.other_page = -1;
    KESTROVA_RETURN_IF_ERROR(OpenIconvConverter(&d.other_to_utf8, "UTF-8",
                                                IconvName(code_page),
                                                UnknownCodePage, code_page));
    d.other_page = code_page;
  }
  std::string& out = *text;
  out.clear();
  while (!bytes.empty()) {
    const size_t used = d.other_to_utf8->Convert(bytes, out);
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
  if (tables932.Encode(utf8, out)) return Status::Ok();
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
    if (c >= 0x10000 || !tables932.Encode(character, out)) out->push_back('?');
  }
  return Status::Ok();
}

}  // namespace kestrova
