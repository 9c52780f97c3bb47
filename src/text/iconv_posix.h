// iconv's own code page 932 conversions, one character at a time: what
// the conversions of codepage_posix.cc stand on, and what the build asks
// once to make the table the program carries (cp932_table_main.cc).

#ifndef KESTROVA_TEXT_ICONV_POSIX_H_
#define KESTROVA_TEXT_ICONV_POSIX_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova {

// One iconv descriptor, reset before each use and closed with its owner.
class IconvConverter {
 public:
  IconvConverter(const std::string& to, const std::string& from);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  bool ok() const;
  // Why iconv_open failed (its errno).
  int open_error() const { return open_error_; }

  // Converts as much of `in` as it can, appending to `out`. Returns the
  // number of input bytes consumed; stops at the first invalid or
  // incomplete sequence.
  size_t Convert(std::string_view in, std::string& out);

 private:
  void* cd_;
  int open_error_;
};

// The process's iconv descriptors, opened when first needed and kept for
// the rest of the process; an open that failed is tried again the next
// time. A descriptor keeps state while it converts, so each is used under
// the one lock. (Kept per process, not per thread: a thread_local with a
// destructor makes the C library register that destructor on first use,
// and a registration that finds no memory ends the process.)
struct IconvDescriptors {
  std::mutex lock;
  std::unique_ptr<IconvConverter> to_utf8;  // from code page 932
  std::unique_ptr<IconvConverter> to_932;
  int other_page = -1;
  std::unique_ptr<IconvConverter> other_to_utf8;  // from other_page
};

IconvDescriptors& TheIconvDescriptors();

// Opens a descriptor into `converter` unless it is open. Fails with 7
// when memory ran out, and with unknown(code_page) otherwise.
Status OpenIconvConverter(std::unique_ptr<IconvConverter>* converter,
                          const char* to, const std::string& from,
                          Error (*unknown)(int code_page), int code_page);

// Both descriptors of code page 932, which the two calls below use.
Status OpenIconv932();

// iconv's answer for one BMP character: its bytes (one byte, or
// lead << 8 | trail), or '?' when it has none. Always true.
bool IconvEncode932(char32_t c, uint16_t* bytes);

// iconv's answer for one sequence; false when it is invalid.
bool IconvDecode932(std::string_view sequence, char32_t* c);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_ICONV_POSIX_H_
