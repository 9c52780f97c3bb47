// iconv's descriptors and its answers for one character of code page 932.

#include "text/iconv_posix.h"

#include <errno.h>
#include <iconv.h>

#include "text/utf8.h"

namespace kestrova {
namespace {

// Wraps iconv descriptors and keeps one shared pair, UTF-8 to code page 932 and back, for the
// whole process. OpenIconv932 must have succeeded before IconvEncode932 or IconvDecode932 runs,
// since both use the pair without checking it. They hold the lock only around Convert, because a
// descriptor carries state from call to call.
iconv_t Descriptor(void* cd) { return static_cast<iconv_t>(cd); }

Error Missing932(int) {
  return MakeError(ErrorNumber::kInternalFault, {},
                   "iconv にコード ページ 932 がありません。");
}

}  // namespace

// ok() reads cd_, so cd_ has to be initialized before open_error_.
IconvConverter::IconvConverter(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())),
      open_error_(ok() ? 0 : errno) {}

IconvConverter::~IconvConverter() {
  if (ok()) iconv_close(Descriptor(cd_));
}

// iconv_open reports failure as -1, not as null.
bool IconvConverter::ok() const {
  return Descriptor(cd_) != reinterpret_cast<iconv_t>(-1);
}

// Appends to out and returns how many input bytes were consumed; less than in.size() means iconv
// stopped at a bad or incomplete sequence.
size_t IconvConverter::Convert(std::string_view in, std::string& out) {
  iconv_t cd = Descriptor(cd_);
  // Back to the initial state, so that a conversion broken off earlier cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buffer[4096];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // E2BIG only means the buffer is full: it has just been emptied into out, and the loop goes on
    // from src.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  // Flush any shift state.
  char* dst = buffer;
  size_t dst_left = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, dst - buffer);
  return in.size() - src_left;
}

IconvDescriptors& TheIconvDescriptors() {
  static IconvDescriptors descriptors;
  return descriptors;
}

Status OpenIconvConverter(std::unique_ptr<IconvConverter>* converter,
                          const char* to, const std::string& from,
                          Error (*unknown)(int code_page), int code_page) {
  if (*converter != nullptr) return Status::Ok();
  auto opened = std::make_unique<IconvConverter>(to, from);
  if (!opened->ok()) {
    // Lack of memory is told apart from an encoding iconv does not know, which the caller words
    // through unknown.
    if (opened->open_error() == ENOMEM)
      return MakeError(ErrorNumber::kOutOfMemory);
    return unknown(code_page);
  }
  *converter = std::move(opened);
  return Status::Ok();
}

// If the second open fails, the first converter stays, and a later call opens only the missing
// one.
Status OpenIconv932() {
  IconvDescriptors& d = TheIconvDescriptors();
  std::lock_guard<std::mutex> held(d.lock);
  if (d.to_utf8 != nullptr && d.to_932 != nullptr) return Status::Ok();
  KESTROVA_RETURN_IF_ERROR(
      OpenIconvConverter(&d.to_utf8, "UTF-8", "CP932", Missing932, 932));
  return OpenIconvConverter(&d.to_932, "CP932", "UTF-8", Missing932, 932);
}

// Returns true even without a mapping, for which the answer is '?'. Two bytes are packed lead byte
// first: あ gives 0x82 0xA0, hence 0x82A0. The uint8_t casts prevent sign extension.
bool IconvEncode932(char32_t c, uint16_t* bytes) {
  std::string utf8;
  AppendUtf8(utf8, c);
  std::string out;
  IconvDescriptors& d = TheIconvDescriptors();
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

// False unless the whole sequence is consumed and yields exactly one character; *c may already be
// written when a second one follows.
bool IconvDecode932(std::string_view sequence, char32_t* c) {
  std::string utf8;
  IconvDescriptors& d = TheIconvDescriptors();
  std::unique_lock<std::mutex> held(d.lock);
  const size_t used = d.to_utf8->Convert(sequence, utf8);
  held.unlock();
  if (used != sequence.size() || utf8.empty()) return false;
  size_t at = 0;
  *c = NextUtf8(utf8, at);
  return at == utf8.size();
}

}  // namespace kestrova
