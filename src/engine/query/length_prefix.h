// The length before a byte string in the query layer's own records (the
// row batches' copies, the spilled runs of a key column): seven bits a
// byte, least significant first, the high bit set on every byte but the
// last.

#ifndef KESTROVA_ENGINE_QUERY_LENGTH_PREFIX_H_
#define KESTROVA_ENGINE_QUERY_LENGTH_PREFIX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::query {

inline void AppendLength(size_t length, std::string* out) {
  while (length >= 0x80) {
    out->push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out->push_back(static_cast<char>(length));
}

// Reads a length at `*at` of `bytes`, moving past it; false past the end.
inline bool ReadLength(std::string_view bytes, size_t* at, size_t* length) {
  *length = 0;
  for (int shift = 0; *at < bytes.size() && shift < 64; shift += 7) {
    const uint8_t byte = static_cast<uint8_t>(bytes[(*at)++]);
    *length |= size_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_LENGTH_PREFIX_H_
