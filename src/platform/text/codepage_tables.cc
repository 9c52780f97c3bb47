/*
 * Converts between UTF-8 and code page 932, asking the platform about a character the first time
 * it is met and keeping the answer, refusals included, in a table. An entry of 0 means "not asked
 * yet". Encode and Decode are all or nothing: when they return false, out is cut back to the
 * length it came with. ASCII runs are copied directly and touch neither table.
 */
#include "platform/text/codepage_tables.h"

#include <cstring>

#include "platform/text/ascii.h"

namespace kestrova {
namespace {

constexpr size_t kBmpSize = 0x10000;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Appends BMP character `c` (not ASCII) as UTF-8.
void AppendBmp(char32_t c, std::string* out) {
  if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
  } else {
    // 営, U+55B6, gives E5 here, then 96 and B6.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    return out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

}  // namespace

Cp932Tables::Cp932Tables(Platform platform) : platform_(platform) {}

bool Cp932Tables::EncodeCharacter(char32_t c, char*& at) {
  // The trailing () zeroes the table, which marks its entries as not asked. The index is
  // unchecked, so c must be below kBmpSize; the two- and three-byte forms read by Encode cannot
  // exceed that.
  if (!encoded_) encoded_.reset(new uint16_t[kBmpSize]());
  uint16_t entry = encoded_[c];
  if (entry == 0) {
    if (!platform_.encode(c, &entry)) entry = kEncodeDeclined;
    encoded_[c] = entry;
  }
  if (entry == kEncodeDeclined) return false;
  // A pair is held lead byte first: 0x8963 is written as 0x89, then 0x63.
  if (entry < 0x100) {
    *at++ = static_cast<char>(entry);
  } else {
    *at++ = static_cast<char>(entry >> 8);
    *at++ = static_cast<char>(entry & 0xFF);
  }
  return true;
}

bool Cp932Tables::Encode(std::string_view utf8, std::string* out) {
  // A character never takes more bytes here than in UTF-8.
  const size_t start_size = out->size();
  // The text is written through a raw pointer into out, so out must not be resized again until the
  // end. The utf8 view must not point into out, as this resize may move its buffer.
  out->resize(start_size + utf8.size());
  char* at = out->data() + start_size;
  bool done = true;
  for (size_t i = 0; i < utf8.size() && done;) {
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      const size_t run = AsciiPrefixLength(utf8.substr(i));
      std::memcpy(at, utf8.data() + i, run);
      at += run;
      i += run;
    } else if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
               IsContinuation(static_cast<unsigned char>(utf8[i + 1]))) {
      const char32_t c = ((b0 & 0x1Fu) << 6) |
                         (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      // The lower bound refuses overlong forms: C1 81 would give 0x41, a plain "A".
      done = c >= 0x80 && EncodeCharacter(c, at);
      i += 2;
    } else if ((b0 & 0xF0) == 0xE0 && i + 2 < utf8.size() &&
               IsContinuation(static_cast<unsigned char>(utf8[i + 1])) &&
               IsContinuation(static_cast<unsigned char>(utf8[i + 2]))) {
      const char32_t c =
          ((b0 & 0x0Fu) << 12) |
          ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      // Overlong forms and surrogates are stopped before the table or the platform sees them.
      done = c >= 0x800 && (c < 0xD800 || c > 0xDFFF) && EncodeCharacter(c, at);
      i += 3;
    } else {
      done = false;  // four bytes (beyond the BMP) or invalid
    }
  }
  if (!done) {
    out->resize(start_size);
    return false;
  }
  out->resize(static_cast<size_t>(at - out->data()));
  return true;
}

bool Cp932Tables::Decode(std::string_view bytes, std::string* out) {
  const size_t start_size = out->size();
  // This is a guess, not a bound: a half-width katakana byte becomes three UTF-8 bytes, and out
  // then grows by itself.
  out->reserve(start_size + bytes.size() * 2);
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      const size_t run = AsciiPrefixLength(bytes.substr(i));
      out->append(bytes.substr(i, run));
      i += run;
      continue;
    }
    size_t length = 1;
    if (IsCp932LeadByte(lead)) {
      // A lead byte at the very end has no trail byte, and reading one would run past the text.
      if (i + 1 == bytes.size()) {
        out->resize(start_size);
        return false;
      }
      length = 2;
    }
    if (!decoded_) decoded_.reset(new uint32_t[kBmpSize]());
    // Single bytes have keys below 0x100 and pairs have keys from 0x8000 up, so the two share one
    // table without meeting.
    const uint16_t key =
        length == 1 ? lead
                    : static_cast<uint16_t>((lead << 8) |
                                            static_cast<uint8_t>(bytes[i + 1]));
    uint32_t entry = decoded_[key];
    if (entry == 0) {
      char32_t c = 0;
      // Only non-ASCII BMP characters are kept, as AppendBmp requires; this also keeps 0 free for
      // "not asked yet".
      entry = platform_.decode(bytes.substr(i, length), &c) && c >= 0x80 &&
                      c < 0x10000 && (c < 0xD800 || c > 0xDFFF)
                  ? static_cast<uint32_t>(c)
                  : kDecodeDeclined;
      decoded_[key] = entry;
    }
    if (entry == kDecodeDeclined) {
      out->resize(start_size);
      return false;
    }
    AppendBmp(entry, out);
    i += length;
  }
  return true;
}

}  // namespace kestrova
