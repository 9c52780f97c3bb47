#include "text/codepage_tables.h"

#include <cstring>

#include "text/ascii.h"

namespace kestrova {
namespace {

constexpr size_t kBmpSize = 0x10000;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Writes BMP character `c` (not ASCII) as UTF-8 at `at`.
char* PutBmp(char32_t c, char* at) {
  if (c < 0x800) {
    at[0] = static_cast<char>(0xC0 | (c >> 6));
    at[1] = static_cast<char>(0x80 | (c & 0x3F));
    return at + 2;
  }
  at[0] = static_cast<char>(0xE0 | (c >> 12));
  at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  at[2] = static_cast<char>(0x80 | (c & 0x3F));
  return at + 3;
}

// The table in `slot`, made the first time it is needed (by one thread
// when two race to make it).
template <typename Entry>
std::atomic<Entry>* TableIn(std::atomic<std::atomic<Entry>*>& slot) {
  std::atomic<Entry>* table = slot.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  std::atomic<Entry>* made = new std::atomic<Entry>[kBmpSize]();
  if (slot.compare_exchange_strong(table, made, std::memory_order_acq_rel))
    return made;
  delete[] made;
  return table;
}

}  // namespace

Cp932Tables::Cp932Tables(Platform platform) : platform_(platform) {}

Cp932Tables::~Cp932Tables() {
  delete[] encoded_.load();
  delete[] decoded_.load();
}

uint16_t Cp932Tables::AskEncode(char32_t c) {
  uint16_t entry = 0;
  if (!platform_.encode(c, &entry)) entry = kEncodeDeclined;
  TableIn(encoded_)[c].store(entry, std::memory_order_relaxed);
  return entry;
}

bool Cp932Tables::Encode(std::string_view utf8, std::string* out) {
  // A character never takes more bytes here than in UTF-8.
  const size_t start_size = out->size();
  out->resize(start_size + utf8.size());
  char* at = out->data() + start_size;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = in + utf8.size();
  const std::atomic<uint16_t>* table = encoded_.load(std::memory_order_acquire);
  while (in < end) {
    const unsigned char b0 = *in;
    char32_t c;
    size_t length;
    if (b0 < 0x80) {
      const size_t run = AsciiPrefixLength(std::string_view(
          reinterpret_cast<const char*>(in), static_cast<size_t>(end - in)));
      std::memcpy(at, in, run);
      at += run;
      in += run;
      continue;
    }
    if ((b0 & 0xF0) == 0xE0 && end - in >= 3 && IsContinuation(in[1]) &&
        IsContinuation(in[2])) {
      // Kana and kanji: the usual case.
      c = ((b0 & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
      length = 3;
    } else if ((b0 & 0xE0) == 0xC0 && end - in >= 2 && IsContinuation(in[1])) {
      c = ((b0 & 0x1Fu) << 6) | (in[1] & 0x3Fu);
      if (c < 0x80) break;
      length = 2;
    } else {
      break;  // four bytes (beyond the BMP) or invalid
    }
    uint16_t entry = table ? table[c].load(std::memory_order_relaxed) : 0;
    if (entry == 0) {
      entry = AskEncode(c);
      table = encoded_.load(std::memory_order_acquire);
    }
    if (entry == kEncodeDeclined) break;
    in += length;
    if (entry < 0x100) {
      *at++ = static_cast<char>(entry);
    } else {
      at[0] = static_cast<char>(entry >> 8);
      at[1] = static_cast<char>(entry & 0xFF);
      at += 2;
    }
  }
  if (in != end) {
    out->resize(start_size);
    return false;
  }
  out->resize(static_cast<size_t>(at - out->data()));
  return true;
}

uint32_t Cp932Tables::AskDecode(std::string_view sequence, uint16_t key) {
  char32_t c = 0;
  const uint32_t entry = platform_.decode(sequence, &c) && c >= 0x80 &&
                                 c < 0x10000 && (c < 0xD800 || c > 0xDFFF)
                             ? static_cast<uint32_t>(c)
                             : kDecodeDeclined;
  TableIn(decoded_)[key].store(entry, std::memory_order_relaxed);
  return entry;
}

bool Cp932Tables::Decode(std::string_view bytes, std::string* out) {
  const size_t start_size = out->size();
  // The text is written a piece at a time through a buffer here, so that
  // `out` grows only by what it holds in the end.
  char buffer[256];
  constexpr size_t kRoom = sizeof buffer - 3;  // room for one more character
  char* at = buffer;
  const std::atomic<uint32_t>* table = decoded_.load(std::memory_order_acquire);
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<size_t>(at - buffer) > kRoom) {
      out->append(buffer, at);
      at = buffer;
    }
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      const size_t room = sizeof buffer - static_cast<size_t>(at - buffer);
      const size_t run = AsciiPrefixLength(bytes.substr(i, room));
      std::memcpy(at, bytes.data() + i, run);
      at += run;
      i += run;
      continue;
    }
    size_t length = 1;
    uint16_t key = lead;
    if (IsCp932LeadByte(lead)) {
      if (i + 1 == bytes.size()) {
        out->resize(start_size);
        return false;
      }
      length = 2;
      key = static_cast<uint16_t>((lead << 8) |
                                  static_cast<uint8_t>(bytes[i + 1]));
    }
    uint32_t entry = table ? table[key].load(std::memory_order_relaxed) : 0;
    if (entry == 0) {
      entry = AskDecode(bytes.substr(i, length), key);
      table = decoded_.load(std::memory_order_acquire);
    }
    if (entry == kDecodeDeclined) {
      out->resize(start_size);
      return false;
    }
    at = PutBmp(entry, at);
    i += length;
  }
  out->append(buffer, at);
  return true;
}

}  // namespace kestrova
