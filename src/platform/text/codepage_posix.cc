// Code page conversion with iconv.

#include <errno.h>
#include <iconv.h>

#include <memory>
#include <string>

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

}  // namespace

Result<std::string> DecodeCodePage(int code_page, std::string_view bytes) {
  if (IsAscii(bytes) && (code_page == 932 || code_page == 1252)) {
    return std::string(bytes);
  }
  // Descriptors are cached per thread and per code page: opening one costs
  // far more than converting a short text.
  thread_local int cached_page = -1;
  thread_local std::unique_ptr<Converter> cached;
  if (cached_page != code_page) {
    auto converter = std::make_unique<Converter>("UTF-8", IconvName(code_page));
    if (!converter->ok()) {
      return MakeError(ErrorNumber::kUnrecognizedFormat,
                       "code page " + std::to_string(code_page));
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
  if (IsAscii(utf8)) return std::string(utf8);
  if (!IsValidUtf8(utf8)) {
    return MakeError(ErrorNumber::kReserved, "invalid UTF-8 text");
  }
  thread_local Converter converter("CP932", "UTF-8");
  if (!converter.ok()) {
    return MakeError(ErrorNumber::kReserved, "iconv has no CP932");
  }
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const size_t used = converter.Convert(utf8, out);
    utf8.remove_prefix(used);
    if (utf8.empty()) break;
    // Skip the one character that has no CP932 form.
    size_t i = 0;
    NextUtf8(utf8, i);
    out += '?';
    utf8.remove_prefix(i);
  }
  return out;
}

}  // namespace kestrova
