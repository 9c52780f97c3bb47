/*
 * Converts whole texts between UTF-8 and code page 932 by looking up one table entry per
 * character, copying runs of ASCII straight across. Entries come from the preset when there is
 * one; otherwise a zero entry sends the character to the platform, and the answer is stored for
 * later calls. Both directions are all or nothing: one declined character undoes what the call
 * appended and returns false, so the caller can convert the text another way.
 */
#include "text/codepage_tables.h"

#include <cstring>

#include "text/ascii.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

constexpr size_t kBmpSize = 0x10000;

// The table in `slot`, made the first time it is needed (by one thread
// when two race to make it).
template <typename Entry>
std::atomic<Entry>* TableIn(std::atomic<std::atomic<Entry>*>& slot) {
  std::atomic<Entry>* table = slot.load(std::memory_order_acquire);
  // The acquire load pairs with the exchange below: a thread that sees the pointer also sees the
  // zeroed entries behind it.
  if (table != nullptr) return table;
  // The trailing () zeroes the entries, and zero means "not asked yet".
  std::atomic<Entry>* made = new std::atomic<Entry>[kBmpSize]();
  if (slot.compare_exchange_strong(table, made, std::memory_order_acq_rel))
    return made;
  // Another thread won the race; the failed exchange has put its table in `table`.
  delete[] made;
  return table;
}

}  // namespace

Cp932Tables::~Cp932Tables() {
  delete[] encoded_.load();
  delete[] decoded_.load();
}

uint16_t Cp932Tables::EncodeEntry(const Platform& platform, char32_t c) {
  uint16_t entry = 0;
  if (!platform.encode(c, &entry)) entry = kEncodeDeclined;
  return entry;
}

uint32_t Cp932Tables::DecodeEntry(const Platform& platform,
                                  std::string_view sequence) {
  char32_t c = 0;
  // Surrogates have no UTF-8 form, and the lower bound keeps 0 from being stored as an answer.
  return platform.decode(sequence, &c) && c >= 0x80 && c < 0x10000 &&
                 (c < 0xD800 || c > 0xDFFF)
             ? static_cast<uint32_t>(c)
             : kDecodeDeclined;
}

uint16_t Cp932Tables::AskEncode(char32_t c) {
  const uint16_t entry = EncodeEntry(platform_, c);
  TableIn(encoded_)[c].store(entry, std::memory_order_relaxed);
  return entry;
}

bool Cp932Tables::Encode(std::string_view utf8, std::string* out) {
  // A character never takes more bytes here than in UTF-8.
  const size_t start_size = out->size();
  out->resize(start_size + utf8.size());
  char* at = out->data() + start_size;
  const std::atomic<uint16_t>* table = encoded_.load(std::memory_order_acquire);
  size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      const size_t run = AsciiPrefixLength(utf8.substr(i));
      std::memcpy(at, utf8.data() + i, run);
      at += run;
      i += run;
      continue;
    }
    size_t next = i;
    char32_t c;
    // Four bytes (beyond the BMP) or invalid: declined.
    if (!ReadUtf8(utf8, next, c) || c >= 0x10000) break;
    uint16_t entry;
    if (preset_ != nullptr) {
      entry = PresetEncoded(c);
    } else {
      entry = table ? table[c].load(std::memory_order_relaxed) : 0;
      if (entry == 0) {
        entry = AskEncode(c);
        // The first ask makes the table, so a null pointer loaded earlier is stale here.
        table = encoded_.load(std::memory_order_acquire);
      }
    }
    if (entry == kEncodeDeclined) break;
    // Moves on only once the character is accepted, so that any break leaves `i` short of the end,
    // which is the test for failure below.
    i = next;
    if (entry < 0x100) {
      *at++ = static_cast<char>(entry);
    } else {
      // U+3042 has the entry 0x82A0 and is written as 0x82, 0xA0: two bytes for three of UTF-8.
      at[0] = static_cast<char>(entry >> 8);
      at[1] = static_cast<char>(entry & 0xFF);
      at += 2;
    }
  }
  if (i != utf8.size()) {
    out->resize(start_size);
    return false;
  }
  out->resize(static_cast<size_t>(at - out->data()));
  return true;
}

uint32_t Cp932Tables::AskDecode(std::string_view sequence, uint16_t key) {
  const uint32_t entry = DecodeEntry(platform_, sequence);
  TableIn(decoded_)[key].store(entry, std::memory_order_relaxed);
  return entry;
}

bool Cp932Tables::Decode(std::string_view bytes, std::string* out) {
  const size_t start_size = out->size();
  // The text is written a piece at a time through a buffer here, so that
  // `out` grows only by what it holds in the end.
  char buffer[256];
  // A BMP character takes at most three bytes of UTF-8, so up to 253 of the 256 may be filled
  // before a flush.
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
        // Earlier pieces may already have been flushed to `out`, so declining has to cut it back.
        out->resize(start_size);
        return false;
      }
      length = 2;
      // Pairs give keys from 0x8100 up, so they never meet the single-byte keys below 0x100.
      key = static_cast<uint16_t>((lead << 8) |
                                  static_cast<uint8_t>(bytes[i + 1]));
    }
    uint32_t entry;
    if (preset_ != nullptr) {
      entry = PresetDecoded(key);
    } else {
      entry = table ? table[key].load(std::memory_order_relaxed) : 0;
      if (entry == 0) {
        entry = AskDecode(bytes.substr(i, length), key);
        table = decoded_.load(std::memory_order_acquire);
      }
    }
    if (entry == kDecodeDeclined) {
      out->resize(start_size);
      return false;
    }
    at = PutUtf8(entry, at);
    i += length;
  }
  out->append(buffer, at);
  return true;
}

}  // namespace kestrova
