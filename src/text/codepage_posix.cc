// Code page conversion with iconv.

#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <memory>
#include <mutex>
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
      : cd_(iconv_open(to.c_str(), from.c_str())),
        open_error_(ok() ? 0 : errno) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Why iconv_open failed (its errno).
  int open_error() const { return open_error_; }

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
  int open_error_;
};

// iconv's name of Windows code page `code_page`.
std::string IconvName(int code_page) {
  return "CP" + std::to_string(code_page);
}

// The process's iconv descriptors, opened when first needed and kept for
// the rest of the process; an open that failed is tried again the next
// time. A descriptor keeps state while it converts, so each is used under
// the one lock. (Kept per process, not per thread: a thread_local with a
// destructor makes the C library register that destructor on first use,
// and a registration that finds no memory ends the process.)
struct Descriptors {
  std::mutex lock;
  std::unique_ptr<Converter> to_utf8;  // from code page 932
  std::unique_ptr<Converter> to_932;
  int other_page = -1;
  std::unique_ptr<Converter> other_to_utf8;  // from other_page
};

Descriptors& TheDescriptors() {
  static Descriptors descriptors;
  return descriptors;
}

// Opens a descriptor into `converter` unless it is open; the failure of
// iconv_open as the run reports it (7 when memory ran out); any other
// failure is `unknown`'s error.
template <typename UnknownError>
Status OpenConverter(std::unique_ptr<Converter>* converter, const char* to,
                     const std::string& from, UnknownError unknown) {
  if (*converter != nullptr) return Status::Ok();
  auto opened = std::make_unique<Converter>(to, from);
  if (!opened->ok()) {
    if (opened->open_error() == ENOMEM)
      return MakeError(ErrorNumber::kOutOfMemory);
    return unknown();
  }
  *converter = std::move(opened);
  return Status::Ok();
}

// Both descriptors of code page 932, which the tables' questions use.
Status Open932() {
  Descriptors& d = TheDescriptors();
  std::lock_guard<std::mutex> held(d.lock);
  const auto missing = [] {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "iconv にコード ページ 932 がありません。");
  };
  KESTROVA_RETURN_IF_ERROR(
      OpenConverter(&d.to_utf8, "UTF-8", "CP932", missing));
  return OpenConverter(&d.to_932, "CP932", "UTF-8", missing);
}

// iconv's answer for one character: its bytes, or '?' when it has none.
bool EncodeOne(char32_t c, uint16_t* bytes) {
  std::string utf8;
  AppendUtf8(utf8, c);
  std::string out;
  Descriptors& d = TheDescriptors();
  std::unique_lock<std::mutex> held(d.lock);
  const size_t used = d.to_932->Convert(utf8, out);
  held.unlock();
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
  Descriptors& d = TheDescriptors();
  std::unique_lock<std::mutex> held(d.lock);
  const size_t used = d.to_utf8->Convert(sequence, utf8);
  held.unlock();
  if (used != sequence.size() || utf8.empty()) return false;
  size_t at = 0;
  *c = NextUtf8(utf8, at);
  return at == utf8.size();
}

// One table for the process (threads may share it: codepage_tables.h);
// its questions need Open932() to have succeeded.
Cp932Tables& Tables932() {
  static Cp932Tables tables(Cp932Tables::Platform{EncodeOne, DecodeOne});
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
  if (code_page == 932) {
    KESTROVA_RETURN_IF_ERROR(Open932());
    text->clear();
    if (!Tables932().Decode(bytes, text)) DecodeEachSequence(bytes, text);
    return Status::Ok();
  }
  // A descriptor is kept for the last other code page: opening one costs
  // far more than converting a short text.
  Descriptors& d = TheDescriptors();
  std::lock_guard<std::mutex> held(d.lock);
  if (d.other_page != code_page) {
    d.other_to_utf8.reset();
    d.other_page = -1;
    KESTROVA_RETURN_IF_ERROR(OpenConverter(
        &d.other_to_utf8, "UTF-8", IconvName(code_page), [code_page] {
          return MakeError(ErrorNumber::kUnrecognizedFormat, {},
                           "コード ページ " + std::to_string(code_page) +
                               " は使用できません。");
        }));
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
  KESTROVA_RETURN_IF_ERROR(Open932());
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
